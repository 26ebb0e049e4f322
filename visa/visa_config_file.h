// The visa setting of one configuration file (orvex.conf): lines
// "key = value", '#' and ';' start comment lines, a value may stand in double
// or single quotes. Only a visa line before any section or in [General] counts;
// another key there is refused as a typing error, other sections are left alone.
// The file is opened without blocking and must be a regular file of a sensible
// size, so a FIFO or a device put in its place cannot stop the program.
#ifndef ORVEX_VISA_VISA_CONFIG_FILE_H
#define ORVEX_VISA_VISA_CONFIG_FILE_H

#include <string>

namespace orvexvisa {

struct VisaSetting {
  bool present = false;  // the file exists and sets visa
  std::string value;
  int line = 0;
};

// false with *error ("FILE: why" or "FILE:LINE: why", one line) and *errorRu
// (the same in Russian) when the file cannot be read or is malformed. A file
// that does not exist sets nothing.
bool readVisaSetting(const std::string& file, VisaSetting* setting, std::string* error,
                     std::string* errorRu);

// Larger than any configuration file a person writes; more is refused.
inline constexpr long kVisaConfigFileLimit = 64 * 1024;

}  // namespace orvexvisa

#endif
