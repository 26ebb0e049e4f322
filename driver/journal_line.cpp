/*
 * Builds the JSON text of one journal record. journalLine writes the keys in a fixed order and
 * hands each value to a helper that appends to the same string, so the text grows in one pass.
 * Strings go through utf8Length, which decides whether bytes are copied or replaced; validUtf8
 * applies the same test without JSON quoting. The only state kept between calls is appendTime's
 * per-thread cache of the formatted second.
 */
#include "driver/journal_line.h"

#include <stdio.h>
#include <time.h>

#include <charconv>
#include <cmath>

namespace orvex {
namespace {

// Length of the valid UTF-8 sequence at `s` (at most `left` bytes), 0 when
// there is none.
size_t utf8Length(const unsigned char* s, size_t left) {
  const unsigned char c = s[0];
  size_t n = 0;
  uint32_t min = 0;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop so that a sequence cut off by the end of the text is never read past
  // it.
  if (left < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF, which the lead byte alone does
  // not rule out: E0 80 AF decodes to 0x2F, below the 0x800 minimum for three bytes.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

void appendString(std::string& out, std::string_view text) {
  out += '"';
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = s[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      const size_t n = utf8Length(s + i, text.size() - i);
      if (n == 0) {
        out += kReplacement;
        // Only one byte is skipped, so valid text right after a broken sequence survives: E2 82 41
        // gives two replacements and then "A".
        ++i;
      } else {
        out.append(text.data() + i, n);
        i += n;
      }
    }
  }
  out += '"';
}

void appendInt(std::string& out, long long value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The shortest text that reads back as the same double; a whole number keeps
// its ".0"; NaN and the infinities, which JSON has no number for, are null.
void appendDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const std::string_view text(digits, static_cast<size_t>(end - digits));
  out += text;
  // 5.0 is formatted as "5" and becomes "5.0"; "0.5" and "1e+20" already read as floating point
  // and stay as they are.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// The date and the zone change once a second at most: they are formatted
// then, and reused (each thread keeps its own).
void appendTime(std::string& out, int64_t realtimeNs) {
  thread_local time_t cachedSecond = -1;
  thread_local char date[32];  // "2026-12-18T18:40:01"
  thread_local char zone[8];   // "+03:00"
  const time_t seconds = static_cast<time_t>(realtimeNs / 1000000000);
  if (seconds != cachedSecond) {
    tm local{};
    localtime_r(&seconds, &local);
    strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    char offset[8];
    strftime(offset, sizeof offset, "%z", &local);  // "+0300"
    // Takes "+03" and then "00" from "+0300", putting in the colon that %z leaves out.
    snprintf(zone, sizeof zone, "%.3s:%.2s", offset, offset + 3);
    cachedSecond = seconds;
  }
  // Cut, not rounded, so it can't reach 1000 and disagree with the cached second: 123999999 ns
  // gives 123.
  const int ms = static_cast<int>((realtimeNs % 1000000000) / 1000000);
  out += '"';
  out += date;
  out += '.';
  out += static_cast<char>('0' + ms / 100);
  out += static_cast<char>('0' + ms / 10 % 10);
  out += static_cast<char>('0' + ms % 10);
  out += zone;
  out += '"';
}

}  // namespace

// Quotes and control characters pass through unchanged; escaping is left to appendString.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8Length(s + i, text.size() - i);
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.data() + i, n);
      i += n;
    }
  }
  return out;
}

std::string journalLine(const TlorvexJournalRecord& r) {
  std::string out;
  out.reserve(192);
  out += "{\"time\":";
  appendTime(out, r.realtimeNs);
  out += ",\"resource\":";
  appendString(out, r.resource);
  out += ",\"kind\":";
  appendString(out, r.kind);
  if (r.channelCount > 0) {
    out += ",\"channels\":[";
    for (int i = 0; i < r.channelCount; ++i) {
      if (i > 0) out += ',';
      appendInt(out, r.channels[i]);
    }
    out += ']';
  }
  if (r.timeCount > 0) {
    out += ",\"times\":[";
    for (int i = 0; i < r.timeCount; ++i) {
      if (i > 0) out += ',';
      appendDouble(out, r.times[i]);
    }
    out += ']';
  }
  // Tested by flag rather than by value, so a state of 0 is still written.
  if (r.hasState) {
    out += ",\"state\":";
    appendInt(out, r.state);
  }
  out += ",\"status\":";
  appendInt(out, r.status);
  out += ",\"text\":";
  appendString(out, r.text);
  out += '}';
  return out;
}

}  // namespace orvex
