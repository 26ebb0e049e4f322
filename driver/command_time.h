// The times a command carries, as an operator or a script types them: whole
// milliseconds from 0.001 s to 16777.215 s (the module's 24-bit counter),
// typed with ',' or '.' as the decimal separator whatever the locale. The
// panel passes a time on as a 32-bit float, which above 16384 s cannot hold
// every millisecond, so a time is taken only when that float still says the
// millisecond typed; otherwise the nearest times it can say are named. The
// panel's time fields and orvexctl both judge with this one rule.
#ifndef ORVEX_DRIVER_COMMAND_TIME_H
#define ORVEX_DRIVER_COMMAND_TIME_H

#include <cstdint>
#include <string>
#include <string_view>

namespace orvextime {

// The range of a decimal entry and how it is carried.
struct DecimalRule {
  double minimum;
  double maximum;
  int decimals;  // digits after the separator, at most
  bool asFloat;  // passed on as a 32-bit float: must still say the value at `decimals`
};

// A command's time in seconds.
inline constexpr DecimalRule kCommandTime{0.001, 16777.215, 3, true};

enum class Verdict { Accepted, NotANumber, OutOfRange, TooManyDecimals, NotCarried };

struct Judgement {
  Verdict verdict = Verdict::NotANumber;
  double value = 0;  // accepted: the value typed, exact to `decimals`
  // NotCarried: the nearest values below and above that the float carries.
  double below = 0;
  double above = 0;
};

// Judges `typed` (leading and trailing spaces ignored): an optional sign,
// digits, one ',' or '.', digits. No exponent, no group separators.
Judgement judgeDecimal(std::string_view typed, const DecimalRule& rule);

inline Judgement judgeCommandTime(std::string_view typed) {
  return judgeDecimal(typed, kCommandTime);
}

// `value` with `decimals` digits and `separator`, e.g. "16777,215"; never
// depends on the locale.
std::string decimalText(double value, int decimals, char separator);

}  // namespace orvextime

#endif
