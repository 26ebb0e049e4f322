/*
 * Parses a typed decimal by hand, judges it against a rule and writes decimals back as text,
 * independent of locale. Values are compared as whole units of the last allowed decimal, which
 * keeps binary rounding out of the verdict on float carriage.
 */
#include "driver/command_time.h"

#include <cmath>

namespace orvextime {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

double power10(int n) {
  double p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// Whether `units` (the value times 10^decimals) survives the trip through a
// 32-bit float and back, rounded to the same decimals.
bool carried(long long units, int decimals) {
  // Floats from 16384 to 32768 lie 1/512 apart. 16777.214 becomes 16777.21484375, which rounds to
  // 16777215 units instead of 16777214, so it is not carried.
  const double scale = power10(decimals);
  const float sent = static_cast<float>(static_cast<double>(units) / scale);
  return std::llround(static_cast<double>(sent) * scale) == units;
}

}  // namespace

Judgement judgeDecimal(std::string_view typed, const DecimalRule& rule) {
  Judgement j;
  std::string_view s = trimmed(typed);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Whole part and fraction as integers of digits, read by hand: no locale.
  long long whole = 0, fraction = 0;
  int wholeDigits = 0, fractionDigits = 0;
  bool separator = false;
  for (char c : s) {
    if (isDigit(c)) {
      if (separator) {
        // Eighteen digits fit a long long. Counting goes on beyond them so that a longer fraction
        // is noticed afterwards.
        if (++fractionDigits <= 18) fraction = fraction * 10 + (c - '0');
      } else {
        if (++wholeDigits > 15) return j;  // beyond any range: not a time
        whole = whole * 10 + (c - '0');
      }
    } else if ((c == ',' || c == '.') && !separator) {
      separator = true;
    } else {
      return j;
    }
  }
  // Refuses empty input, a lone sign or a lone separator, while ",5" and "5," pass.
  if (wholeDigits + fractionDigits == 0) return j;

  // Trailing zeros of the fraction say nothing more.
  int significant = fractionDigits;
  long long digits = fractionDigits <= 18 ? fraction : -1;
  // "1,5000" shrinks from 5000 with four digits to 5 with one, so it passes a three-decimal rule.
  while (significant > 0 && digits >= 0 && digits % 10 == 0) {
    digits /= 10;
    --significant;
  }
  const double magnitude =
      static_cast<double>(whole) +
      (significant > 0 && digits >= 0 ? static_cast<double>(digits) / power10(significant) : 0);
  const double value = negative ? -magnitude : magnitude;
  // Range comes before decimals: under kCommandTime "0,0001" is OutOfRange, not TooManyDecimals.
  if (value < rule.minimum - 1e-12 || value > rule.maximum + 1e-12) {
    j.verdict = Verdict::OutOfRange;
    return j;
  }
  if (significant > rule.decimals || digits < 0) {
    j.verdict = Verdict::TooManyDecimals;
    return j;
  }
  const double scale = power10(rule.decimals);
  const long long units = std::llround(value * scale);
  if (rule.asFloat && !carried(units, rule.decimals)) {
    const long long lowest = std::llround(rule.minimum * scale);
    const long long highest = std::llround(rule.maximum * scale);
    // Searches outwards one unit at a time. For 16777.214 this gives 16777.213 below and 16777.215
    // above.
    long long down = units - 1, up = units + 1;
    while (down > lowest && !carried(down, rule.decimals)) --down;
    while (up < highest && !carried(up, rule.decimals)) ++up;
    j.verdict = Verdict::NotCarried;
    j.below = static_cast<double>(down) / scale;
    j.above = static_cast<double>(up) / scale;
    return j;
  }
  j.verdict = Verdict::Accepted;
  j.value = static_cast<double>(units) / scale;
  return j;
}

std::string decimalText(double value, int decimals, char separator) {
  const int d = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
  const bool negative = value < 0;
  // Rounding the whole number of units lets a carry reach the integer part: 1.9996 with three
  // decimals becomes 2000 units, then "2,000".
  const long long units = std::llround(std::fabs(value) * power10(d));
  const long long scale = std::llround(power10(d));
  std::string text = (negative ? "-" : "") + std::to_string(units / scale);
  if (d > 0) {
    std::string fraction = std::to_string(units % scale);
    text += separator;
    // Restores leading zeros lost in the integer: 5.007 leaves 7, padded to "007".
    text += std::string(static_cast<size_t>(d) - fraction.size(), '0') + fraction;
  }
  return text;
}

}  // namespace orvextime
