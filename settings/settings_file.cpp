/*
 * Loads a file of sections and key=value lines into an ordered list in memory, and writes that
 * list back as one whole file. read() checks the opened file, takes in its text and passes each
 * parsed line to set(); value() and text() then look at the list, and write() sends text() to a
 * temporary file that is renamed into place. The list sections_ is the state they share: read()
 * empties it first, and a malformed line empties it again. Failures come back as a return value
 * with a message for the user.
 */
#include "settings/settings_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace orvexsettings {
namespace {

// Carriage return counts as a blank, so a file with CRLF line ends parses like one with plain LF.
// Text of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string lower(std::string text) {
  // tolower() is undefined for negative values, so the lambda takes each byte as unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The error number is a parameter because cleanup such as unlink() may change errno before the
// message is built.
std::string failed(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + strerror(err);
}

// mkdir -p for the folder that holds `path`.
bool makeParents(const std::string& path, std::string* error) {
  // The search starts at 1 to skip the root slash. For /home/u/.config/orvex/orvex.ini it makes
  // /home, /home/u, /home/u/.config and /home/u/.config/orvex; the part after the last slash is
  // the file and is not made.
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    const std::string folder = path.substr(0, at);
    // EEXIST is the usual outcome, since most parents are there already. New folders are open to
    // their owner only.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = failed("cannot make the folder", folder, errno);
      return false;
    }
  }
  return true;
}

// write() may take fewer bytes than asked, so the loop goes on from where the last call stopped.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string settingsFilePath() {
  const char* config = getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as it would make the file depend on the current folder.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/orvex/orvex.ini";
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    // Without a usable HOME, the password database supplies the home folder of the real user.
    const passwd* pw = getpwuid(getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.config/orvex/orvex.ini";
}

std::optional<bool> booleanOf(const std::string& text) {
  const std::string t = lower(trimmed(text));
  if (t == "true" || t == "1" || t == "yes" || t == "on") return true;
  if (t == "false" || t == "0" || t == "no" || t == "off") return false;
  return std::nullopt;
}

// A missing key and an unrecognised word such as "maybe" both leave the journal on; only a
// recognised false value turns it off.
bool journalEnabled(const SettingsFile& settings) {
  const std::optional<std::string> v = settings.value("journal", "enabled");
  if (!v) return true;
  return booleanOf(*v).value_or(true);
}

SettingsFile::Read SettingsFile::read(const std::string& path, std::string* problem) {
  sections_.clear();
  // O_NONBLOCK keeps open() from waiting for a writer when the path is a FIFO, and O_NOCTTY keeps
  // a terminal from becoming the controlling one. What was really opened is checked next.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    *problem = failed("cannot read", path, errno);
    return Read::Refused;
  }
  struct stat st {};
  // The check is made on the descriptor, not the path, so it holds for the very file that is read
  // below even if the path is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *problem = path + " is not a regular file";
    return Read::Refused;
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxSize) {
    close(fd);
    *problem = path + " is larger than 1 MiB";
    return Read::Damaged;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxSize) break;  // grew while it was read
  }
  close(fd);
  if (text.size() > kMaxSize) {
    *problem = path + " is larger than 1 MiB";
    return Read::Damaged;
  }
  if (text.find('\0') != std::string::npos) {
    *problem = path + " holds a NUL byte";
    return Read::Damaged;
  }
  std::string section;
  size_t lineNumber = 0;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = trimmed(text.substr(at, end - at));
    // Steps past the newline. After a last line without one, at becomes text.size() + 1, which
    // also ends the loop.
    at = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The size test refuses "[]", whose name would be empty.
      if (line.back() != ']' || line.size() < 3) {
        sections_.clear();
        *problem = path + ":" + std::to_string(lineNumber) + ": a section heading is not closed";
        return Read::Damaged;
      }
      section = trimmed(line.substr(1, line.size() - 2));
      continue;
    }
    const size_t equals = line.find('=');
    // The line is already trimmed, so an equals sign at 0 means an empty key. Only the first
    // equals sign splits: "a=b=c" gives key "a" and value "b=c".
    if (equals == std::string::npos || equals == 0) {
      sections_.clear();
      *problem = path + ":" + std::to_string(lineNumber) + ": not a key=value line";
      return Read::Damaged;
    }
    std::string value = trimmed(line.substr(equals + 1));
    // One pair of quotes is removed after trimming, so blanks inside the quotes survive. The size
    // test keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    set(section, trimmed(line.substr(0, equals)), value);
  }
  return Read::Read;
}

std::optional<std::string> SettingsFile::value(const std::string& section,
                                               const std::string& key) const {
  for (const Section& s : sections_) {
    if (s.first != section) continue;
    for (const auto& kv : s.second)
      if (kv.first == key) return kv.second;
  }
  return std::nullopt;
}

// Replaces the value where the key exists, so order is kept and a repeated key in a file ends with
// its last value. Sections with the same name are merged into the first.
void SettingsFile::set(const std::string& section, const std::string& key,
                       const std::string& value) {
  std::string kept = value;
  // text() writes one line per key, so a line break left in the value would be read back as a
  // separate line.
  std::replace(kept.begin(), kept.end(), '\n', ' ');
  std::replace(kept.begin(), kept.end(), '\r', ' ');
  for (Section& s : sections_) {
    if (s.first != section) continue;
    for (auto& kv : s.second) {
      if (kv.first == key) {
        kv.second = kept;
        return;
      }
    }
    s.second.emplace_back(key, kept);
    return;
  }
  sections_.push_back({section, {{key, kept}}});
}

std::string SettingsFile::text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!out.empty()) out += '\n';
    if (!s.first.empty()) out += "[" + s.first + "]\n";
    for (const auto& kv : s.second) out += kv.first + "=" + kv.second + "\n";
  }
  return out;
}

bool SettingsFile::write(const std::string& path, std::string* error) const {
  if (path.empty()) {
    *error = "no folder for the settings: neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  if (!makeParents(path, error)) return false;
  // Where the text goes: the file, or the file a link names.
  std::string target = path;
  // lstat() looks at a link itself, so a link can be told apart from the file it names.
  struct stat st {};
  bool existed = lstat(path.c_str(), &st) == 0;
  if (!existed && errno != ENOENT) {
    *error = failed("cannot look at", path, errno);
    return false;
  }
  if (existed && S_ISLNK(st.st_mode)) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      *error = path + " is a link to nothing that exists: not written";
      return false;
    }
    // From here on target and st describe the file behind the link, so the checks and the rename
    // below act on it and the link stays as it is.
    target = resolved;
    free(resolved);
    if (lstat(target.c_str(), &st) != 0) {
      *error = failed("cannot look at", target, errno);
      return false;
    }
  }
  if (existed && (!S_ISREG(st.st_mode) || st.st_uid != geteuid())) {
    *error = (target == path ? path : path + " (a link to " + target + ")") +
             " is not a regular file of this user's: not written";
    return false;
  }
  const size_t slash = target.rfind('/');
  // The temporary file must be in the target's folder, because rename() cannot cross file systems.
  // For /a/orvex.ini the template is /a/.orvex.ini.XXXXXX; with no slash, slash + 1 wraps to 0 and
  // the folder part is empty.
  std::string temporary = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = failed("cannot write a file beside", target, errno);
    return false;
  }
  // A replaced file keeps its permission bits and a new one gets 0600. fsync() comes before the
  // rename so that the name is not moved onto data that has yet to reach the disk.
  const bool done = fchmod(fd, existed ? (st.st_mode & 0777) : 0600) == 0 && writeAll(fd, text()) &&
                    fsync(fd) == 0;
  // Saved now because close() and unlink() may overwrite errno.
  const int err = errno;
  if (close(fd) != 0 || !done) {
    unlink(temporary.c_str());
    *error = failed("cannot write", temporary, done ? errno : err);
    return false;
  }
  // rename() swaps the file in one step, so a reader opening the path finds either the old text or
  // the new, not a part of it.
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const int renameErr = errno;
    unlink(temporary.c_str());
    *error = failed("cannot replace", target, renameErr);
    return false;
  }
  return true;
}

}  // namespace orvexsettings
