/*
 * Turns a resource descriptor into its interface, class and address plus one canonical spelling.
 * The name is cut at each double colon, the first part gives the interface and its number, and the
 * last part decides the class and so how a middle part is read. Matching ignores case, and the
 * result is built locally, so *out changes only on success.
 */
#include "resource_name.h"

#include <cctype>
#include <vector>

namespace visasim {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A decimal number of at most five digits and at most `maxValue`, nothing else.
bool parseNumber(std::string_view s, int maxValue, int* out) {
  // Five digits reach at most 99999, so the sum cannot overflow an int. Leading zeros count as
  // digits: 00024 is 24, but 000024 is refused.
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v > maxValue) return false;
  *out = v;
  return true;
}

// The parts are views into `s` and live no longer than its text. A trailing separator yields an
// empty last part, and a text without one comes back whole as a single part.
std::vector<std::string_view> splitOnDoubleColon(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find("::", start);
    parts.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 2;
  }
  return parts;
}

}  // namespace

const char* resourceClassName(ResourceClass cls) {
  switch (cls) {
    case ResourceClass::Instr:
      return "INSTR";
    case ResourceClass::Memacc:
      return "MEMACC";
    case ResourceClass::Backplane:
      return "BACKPLANE";
  }
  return "INSTR";
}

bool parseResourceName(std::string_view name, ParsedResource* out) {
  std::vector<std::string_view> parts = splitOnDoubleColon(name);
  if (parts.size() < 2 || parts.size() > 3) return false;

  std::string_view board = parts[0];
  ParsedResource r;
  if (board.size() >= 8 && equalsNoCase(board.substr(0, 8), "GPIB-VXI")) {
    r.interfaceType = VI_INTF_GPIB_VXI;
    board.remove_prefix(8);
  } else if (board.size() >= 3 && equalsNoCase(board.substr(0, 3), "VXI")) {
    r.interfaceType = VI_INTF_VXI;
    board.remove_prefix(3);
  } else {
    return false;
  }
  int number = 0;
  // A missing number means interface 0, so VXI::24 becomes VXI0::24::INSTR. The limit of 65535
  // keeps the cast to ViUInt16 lossless.
  if (!board.empty() && !parseNumber(board, 65535, &number)) return false;
  r.interfaceNumber = static_cast<ViUInt16>(number);

  std::string_view last = parts.back();
  // MEMACC takes no address: with three parts it falls through to the last branch and is refused
  // there.
  if (parts.size() == 2 && equalsNoCase(last, "MEMACC")) {
    r.cls = ResourceClass::Memacc;
  } else if (equalsNoCase(last, "BACKPLANE")) {
    r.cls = ResourceClass::Backplane;
    // Without a middle part the address stays 0, so VXI0::BACKPLANE becomes VXI0::0::BACKPLANE.
    if (parts.size() == 3 && !parseNumber(parts[1], 255, &r.address)) return false;
  } else {
    r.cls = ResourceClass::Instr;
    if (parts.size() == 3 && !equalsNoCase(last, "INSTR")) return false;
    // With two parts, parts[1] is also the last one, so VXI0::INSTR fails here because INSTR is
    // not a number.
    if (!parseNumber(parts[1], 255, &r.address)) return false;
  }

  r.canonical = interfaceName(r.interfaceType, r.interfaceNumber) + "::";
  if (r.cls != ResourceClass::Memacc) r.canonical += std::to_string(r.address) + "::";
  r.canonical += resourceClassName(r.cls);
  *out = std::move(r);
  return true;
}

}  // namespace visasim
