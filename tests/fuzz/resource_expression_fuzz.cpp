// The VISA resource expression matcher: the input is an expression, a
// newline and a descriptor. Compiling must succeed or give a reason; matching
// must end, enter each state at most once per descriptor position, and a
// failed pattern matches nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "resource_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string_view expression = input.substr(0, newline);
  const std::string_view descriptor =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  visasim::ResourceExpression pattern;
  std::string error;
  const bool compiled = pattern.compile(expression, &error);
  if (!compiled && error.empty()) std::abort();
  if (compiled && expression.size() > visasim::ResourceExpression::kMaxLength) std::abort();
  size_t entered = 0;
  const bool matched = pattern.matches(descriptor, &entered);
  if (!compiled && matched) std::abort();
  if (entered > (descriptor.size() + 1) * pattern.stateCount()) std::abort();
  return 0;
}
