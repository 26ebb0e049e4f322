// Reading a VXI system from a YAML description file.
#ifndef ORVEX_SIM_SYSTEM_DESCRIPTION_H
#define ORVEX_SIM_SYSTEM_DESCRIPTION_H

#include <cstddef>
#include <string>

#include "vxi_system.h"

namespace visasim {

// The largest description read; a file beyond it is refused before it is parsed.
constexpr size_t kMaxDescriptionBytes = size_t{16} << 20;

// Reads the file at `path` into *out. Only a regular file is read, and opening
// never blocks. On failure *out is untouched and *error holds one line
// "<path>:<line>: <what is wrong>". *content, when given, gets the bytes the
// system was built from.
bool loadSystemDescription(const std::string& path, VxiSystem* out, std::string* error,
                           std::string* content = nullptr);

// The same from text already in memory; `name` stands for the file in messages.
bool parseSystemDescription(const std::string& text, const std::string& name, VxiSystem* out,
                            std::string* error);

}  // namespace visasim

#endif
