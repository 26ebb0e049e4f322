// Text made safe for one line of a refusal, for the panel compiler and the
// run-time that loads its files alike: what a damaged file holds is shown,
// never obeyed as a line break or a terminal's escape.
#ifndef ORVEX_UI_PANELS_ONE_LINE_TEXT_H
#define ORVEX_UI_PANELS_ONE_LINE_TEXT_H

#include <string>
#include <string_view>

namespace orvexpanels {

// Control characters (line breaks, carriage returns, terminal escapes, C1
// controls, the Unicode line separators) and bytes that are not UTF-8 become
// \xNN; printable UTF-8 stays.
std::string oneLineText(std::string_view text);

}  // namespace orvexpanels

#endif
