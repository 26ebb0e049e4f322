// The checks a CHM file passes before the CHM library is given it: every
// header, directory chunk and entry, and the compressed section's control
// data and reset table, against each other and against the file's size. The
// library trusts these; a file that fails them is damaged.
#ifndef ORVEX_UI_HELP_CHM_STRUCTURE_H
#define ORVEX_UI_HELP_CHM_STRUCTURE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace orvexui {

// Manuals larger than this are taken for damage, not content.
constexpr std::size_t kMaxChmFileSize = 64u * 1024 * 1024;

// True when the bytes of a whole file hold a sound CHM structure; false with
// *problem (one line, English) naming the first fault found.
bool checkChmStructure(std::string_view file, std::string* problem);

// The same for a file on disk: read (up to the size limit) and checked.
bool checkChmFile(const std::string& path, std::string* problem);

}  // namespace orvexui

#endif
