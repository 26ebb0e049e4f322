/*
 * Turns a panel setup into JSON text and back, and moves that text to and from disk. Reading goes
 * from readSetupFile, which limits the kind and size of file it takes, to parseSetup, which gets
 * the values from nlohmann::json and then runs ValueLines over the same text for their line
 * numbers. Checker joins the two: it tests the parsed document and looks up the line of a fault by
 * its path. The first fault ends the parse with a Refusal, and the caller's setup is assigned only
 * after the last check. Writing goes from setupText to writeSetupFile, which replaces the target
 * by a rename.
 */
#include "app/setup_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "driver/command_time.h"

namespace orvexsetup {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "orvex-setup";

// Where each value of a JSON text starts, by its path ("channels/3/time"),
// and the first key given twice in one object. The text is known to be JSON.
class ValueLines {
 public:
  // The newline offsets are collected first because the walk calls lineAt for each value it meets.
  explicit ValueLines(const std::string& text) : text_(text) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n') newlines_.push_back(i);
    size_t at = 0;
    value(at, "");
  }
  // A path that was not recorded gives 0, which a Refusal uses for a fault of the file as a whole.
  int line(const std::string& path) const {
    auto it = lines_.find(path);
    return it != lines_.end() ? it->second : 0;
  }
  int lineAt(size_t offset) const {
    return 1 + static_cast<int>(std::lower_bound(newlines_.begin(), newlines_.end(), offset) -
                                newlines_.begin());
  }
  std::string duplicateKey;
  int duplicateLine = 0;

 private:
  void skipSpace(size_t& i) const {
    while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\n' ||
                                text_[i] == '\r'))
      ++i;
  }
  // Expects i on the opening quote and leaves it just past the closing one. An escaped quote does
  // not end the string, because the character after a backslash is taken without being tested.
  std::string string(size_t& i) const {
    std::string out;
    for (++i; i < text_.size() && text_[i] != '"'; ++i) {
      if (text_[i] == '\\') ++i;  // the key is only compared, never decoded
      if (i < text_.size()) out += text_[i];
    }
    ++i;
    return out;
  }
  // Records the start of one value and steps i past it, calling itself for members and elements.
  // The root has the empty path, and its children carry no leading slash: "channels", then
  // "channels/3", then "channels/3/time".
  void value(size_t& i, const std::string& path) {
    skipSpace(i);
    if (i >= text_.size()) return;
    // emplace keeps the first entry, so a path that occurs twice stays at its first line.
    lines_.emplace(path, lineAt(i));
    const std::string prefix = path.empty() ? "" : path + "/";
    if (text_[i] == '{') {
      std::set<std::string> keys;
      for (++i;;) {
        skipSpace(i);
        if (i >= text_.size() || text_[i] == '}') break;
        const size_t keyAt = i;
        const std::string key = string(i);
        // Only the first repeated key is kept, with the line of its second occurrence, since a
        // refusal names one fault.
        if (!keys.insert(key).second && duplicateKey.empty()) {
          duplicateKey = prefix + key;
          duplicateLine = lineAt(keyAt);
        }
        skipSpace(i);
        ++i;  // ':'
        value(i, prefix + key);
        skipSpace(i);
        if (i < text_.size() && text_[i] == ',') ++i;
      }
      ++i;
    } else if (text_[i] == '[') {
      for (int index = 0;; ++index) {
        // Steps over the opening bracket on the first pass and over a comma on later ones. Both
        // breaks leave i on the closing bracket, which the increment after the loop passes.
        ++i;
        skipSpace(i);
        if (i >= text_.size() || text_[i] == ']') break;
        value(i, prefix + std::to_string(index));
        skipSpace(i);
        if (i >= text_.size() || text_[i] != ',') break;
      }
      ++i;
    } else if (text_[i] == '"') {
      string(i);
    } else {
      while (i < text_.size() && !strchr(",]} \t\r\n", text_[i])) ++i;
    }
  }

  // A reference, not a copy: the text given to the constructor must outlive this object.
  const std::string& text_;
  std::vector<size_t> newlines_;
  std::map<std::string, int> lines_;
};

// A time judged by the rule the panel's time fields and orvexctl use; why not
// in *why.
bool parseTime(const std::string& text, double* seconds, std::string* why) {
  // *seconds is written only when the time is accepted, *why only when it is not.
  const orvextime::Judgement j = orvextime::judgeCommandTime(text);
  switch (j.verdict) {
    case orvextime::Verdict::Accepted:
      *seconds = j.value;
      return true;
    case orvextime::Verdict::TooManyDecimals:
      *why = "в «" + text + "» больше трёх знаков после точки: модуль считает целые миллисекунды";
      break;
    // A 32-bit float has 24 significant bits, so from 16384 (2 to the 14th) its neighbours lie
    // 1/512 s apart, about 0.00195 s, which is wider than a millisecond. The message therefore
    // offers the nearest usable times on both sides.
    case orvextime::Verdict::NotCarried:
      *why = "время «" + text + "» не передаётся точно (выше 16384 с — не каждая миллисекунда); "
             "ближайшие, что передаются: " + orvextime::decimalText(j.below, 3, '.') + " и " +
             orvextime::decimalText(j.above, 3, '.');
      break;
    default:
      *why = "время «" + text + "» — не от 0.001 до 16777.215 с";
      break;
  }
  return false;
}

// Each check returns true or fills *refusal through fail, whose constant false lets a caller
// return it directly.
struct Checker {
  const ValueLines& lines;
  Refusal* refusal;
  bool fail(const std::string& path, const std::string& reason) {
    refusal->line = lines.line(path);
    refusal->reason = reason;
    return false;
  }
  // nlohmann::json keeps an object's keys sorted, so of several unknown keys the alphabetically
  // first is named, not the first in the file.
  bool onlyKeys(const json& object, const std::string& path,
                std::initializer_list<const char*> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (std::none_of(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }))
        return fail((path.empty() ? "" : path + "/") + it.key(),
                    "неизвестный ключ «" + it.key() + "»");
    }
    return true;
  }
  // A missing key has no line of its own, so the refusal points to the object that lacks it; a bad
  // value is reported at its own line. JSON numbers are refused, because times are kept as decimal
  // strings.
  bool time(const json& object, const char* key, const std::string& path, double* seconds) {
    const std::string at = path.empty() ? key : path + "/" + key;
    if (!object.contains(key)) return fail(path, std::string("нет ключа «") + key + "»");
    const json& v = object[key];
    if (!v.is_string())
      return fail(at, std::string("«") + key + "» — не строка с временем вида \"1.500\"");
    std::string why;
    if (!parseTime(v.get<std::string>(), seconds, &why)) return fail(at, why);
    return true;
  }
};

}  // namespace

std::string setupTimeText(double seconds) {
  return orvextime::decimalText(seconds, 3, '.');
}

// The keys and value forms here must match what parseSetup accepts, or the program would refuse
// its own files. Channels are written from 1, so index 0 becomes channel 1, and the row of index
// 23 gets no comma.
std::string setupText(const PanelSetup& s) {
  std::string out = "{\n  \"format\": \"" + std::string(kFormat) + "\",\n  \"version\": " +
                    std::to_string(kVersion) + ",\n  \"channels\": [\n";
  for (int i = 0; i < kChannels; ++i) {
    out += "    {\"channel\": " + std::to_string(i + 1) +
           ", \"ticked\": " + (s.ticked[i] ? "true" : "false") + ", \"time\": \"" +
           setupTimeText(s.times[i]) + "\"}" + (i + 1 < kChannels ? ",\n" : "\n");
  }
  out += "  ],\n  \"common_time\": \"" + setupTimeText(s.commonTime) +
         "\",\n  \"manual_switch\": \"" + (s.manualOn ? "on" : "off") + "\"\n}\n";
  return out;
}

bool parseSetup(const std::string& text, PanelSetup* setup, Refusal* refusal) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    size_t at = e.byte > 0 ? e.byte - 1 : 0;
    int line = 1;
    for (size_t i = 0; i < std::min(at, text.size()); ++i)
      if (text[i] == '\n') ++line;
    refusal->line = line;
    refusal->reason = "файл повреждён: здесь текст не по правилам JSON";
    return false;
  }
  // Built only after the parse has succeeded, because the walk relies on well-formed JSON and does
  // no syntax checks of its own.
  const ValueLines lines(text);
  Checker check{lines, refusal};
  // Tested before the other rules, so that some unrelated JSON file is called what it is and not
  // blamed for an unknown or repeated key.
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kFormat)
    return check.fail(doc.is_object() && doc.contains("format") ? "format" : "",
                      "это не файл настройки панели ORVEX-2 (нет \"format\": \"orvex-setup\")");
  // The parsed document holds one value per key and no trace of a repeat, so this has to come from
  // the walk over the text.
  if (!lines.duplicateKey.empty()) {
    refusal->line = lines.duplicateLine;
    refusal->reason = "ключ «" + lines.duplicateKey + "» задан дважды";
    return false;
  }
  if (!doc.contains("version") || !doc["version"].is_number_integer())
    return check.fail(doc.contains("version") ? "version" : "", "нет целой версии формата «version»");
  const auto version = doc["version"].get<long long>();
  // Checked ahead of the key names, so that a file of another version is refused for its version
  // and not for a key this one does not know.
  if (version != kVersion)
    return check.fail("version", "версия формата " + std::to_string(version) +
                                     " не поддерживается (эта программа читает версию " +
                                     std::to_string(kVersion) + ")");
  if (!check.onlyKeys(doc, "", {"format", "version", "channels", "common_time", "manual_switch"}))
    return false;

  // Filled in place of *setup, which thus keeps its old contents if a later row is refused.
  PanelSetup s;
  if (!doc.contains("channels") || !doc["channels"].is_array())
    return check.fail(doc.contains("channels") ? "channels" : "", "нет списка каналов «channels»");
  const json& channels = doc["channels"];
  if (channels.size() != kChannels)
    return check.fail("channels", "в «channels» " + std::to_string(channels.size()) +
                                      " строк, а каналов 24");
  for (int i = 0; i < kChannels; ++i) {
    const std::string path = "channels/" + std::to_string(i);
    const json& row = channels[static_cast<size_t>(i)];
    if (!row.is_object()) return check.fail(path, "строка канала — не объект");
    if (!check.onlyKeys(row, path, {"channel", "ticked", "time"})) return false;
    // Rows must stand in channel order: index 0 has to say channel 1 and index 23 channel 24. A
    // swapped, missing or repeated row is therefore refused and cannot shift times to other
    // channels.
    if (!row.contains("channel") || !row["channel"].is_number_integer() ||
        row["channel"].get<long long>() != i + 1)
      return check.fail(row.contains("channel") ? path + "/channel" : path,
                        "здесь должна быть строка канала " + std::to_string(i + 1));
    if (!row.contains("ticked") || !row["ticked"].is_boolean())
      return check.fail(row.contains("ticked") ? path + "/ticked" : path,
                        "«ticked» — не true и не false");
    s.ticked[static_cast<size_t>(i)] = row["ticked"].get<bool>();
    if (!check.time(row, "time", path, &s.times[static_cast<size_t>(i)])) return false;
  }
  if (!check.time(doc, "common_time", "", &s.commonTime)) return false;
  if (!doc.contains("manual_switch") || !doc["manual_switch"].is_string() ||
      (doc["manual_switch"] != "on" && doc["manual_switch"] != "off"))
    return check.fail(doc.contains("manual_switch") ? "manual_switch" : "",
                      "«manual_switch» — не \"on\" и не \"off\"");
  s.manualOn = doc["manual_switch"] == "on";
  *setup = s;
  return true;
}

bool readSetupFile(const std::string& path, PanelSetup* setup, Refusal* refusal) {
  *refusal = Refusal{};
  // Non-blocking, so that a FIFO put in its place cannot hold the program.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    refusal->reason = std::string("не открывается: ") + strerror(errno);
    return false;
  }
  struct stat st {};
  // Asks the open descriptor and not the path, so the answer holds for the very file that is read
  // below, even if the name is given to another one meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    refusal->reason = "это не обычный файл";
    return false;
  }
  if (st.st_size > kLargestFile) {
    close(fd);
    refusal->reason = "файл больше 64 КиБ — это не файл настройки";
    return false;
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal interrupted the call before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      refusal->reason = std::string("не читается: ") + strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > static_cast<size_t>(kLargestFile)) {  // grew while read
      close(fd);
      refusal->reason = "файл больше 64 КиБ — это не файл настройки";
      return false;
    }
  }
  close(fd);
  return parseSetup(text, setup, refusal);
}

bool writeSetupFile(const std::string& path, const PanelSetup& setup, std::string* reason) {
  const std::string text = setupText(setup);
  // The temporary lies beside the target because rename works only within one file system. mkstemp
  // replaces the six X with a unique ending.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *reason = std::string("не создаётся: ") + strerror(errno);
    return false;
  }
  // mkstemp creates the file readable by its owner alone; this lets other users read the finished
  // setup.
  fchmod(fd, 0644);
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    written += static_cast<size_t>(n);
  }
  const int saved = errno;
  // The data is flushed to disk before the rename, so the old setup is not given up for one that
  // is still partly in memory.
  const bool whole = written == text.size() && fsync(fd) == 0;
  close(fd);
  if (!whole || rename(temporary.c_str(), path.c_str()) != 0) {
    *reason = std::string("не записывается: ") + strerror(whole ? errno : saved);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

// A relative XDG_DATA_HOME is ignored and HOME is used instead. With XDG_DATA_HOME=/data the
// result is /data/orvex; the folder is not created here.
std::string defaultSetupFolder() {
  const char* data = getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/orvex";
  const char* home = getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/orvex";
  return "";
}

}  // namespace orvexsetup
