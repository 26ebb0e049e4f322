// Text from outside (a description's bytes, a path) made safe for one line on
// a terminal: control characters, terminal escapes and broken UTF-8 become
// \xNN, so an error line can neither be split nor repaint the screen.
#ifndef ORVEX_SIM_PRINTABLE_TEXT_H
#define ORVEX_SIM_PRINTABLE_TEXT_H

#include <string>
#include <string_view>

namespace visasim {

std::string printableText(std::string_view text);

}  // namespace visasim

#endif
