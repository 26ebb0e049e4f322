/*
 * Turns one configuration file into a VisaSetting in two stages: the bytes are read whole into
 * memory under a size cap, then cut into lines and checked in order. The first problem at either
 * stage ends the work, and its text goes out in English and Russian through the two error strings.
 * A file that does not exist counts as success and leaves the setting as it came. No state is kept
 * between calls.
 */
#include "visa/visa_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvexvisa {

namespace {

// Dropping '\r' lets a file with CRLF line ends parse like one with plain '\n'; text made of
// blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  const std::string::size_type first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  const std::string::size_type last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// Returns false so that a caller can fill both messages and fail in one statement; neither pointer
// may be null.
bool fail(const std::string& en, const std::string& ru, std::string* error,
          std::string* errorRu) {
  *error = en;
  *errorRu = ru;
  return false;
}

// The whole file, or false with the reason.
bool readWhole(const std::string& file, bool* absent, std::string* text, std::string* error,
               std::string* errorRu) {
  *absent = false;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the file's type
  // can be checked.
  const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    // ENOTDIR means that a folder named in the path is not one, so the file cannot exist there;
    // other errors, such as denied permission, are failures.
    if (errno == ENOENT || errno == ENOTDIR) {
      *absent = true;
      return true;
    }
    const std::string why = std::strerror(errno);
    return fail(file + ": " + why, file + ": не открывается (" + why + ")", error, errorRu);
  }
  struct stat st{};
  bool ok = true;
  // Asked of the open descriptor, not the path, so the file checked is the file read even if the
  // name is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    ok = fail(file + ": cannot be read", file + ": не читается", error, errorRu);
  } else if (!S_ISREG(st.st_mode)) {
    ok = fail(file + ": not a regular file", file + ": не обычный файл", error, errorRu);
  } else if (st.st_size > kVisaConfigFileLimit) {
    const std::string kib = std::to_string(kVisaConfigFileLimit / 1024);
    ok = fail(file + ": larger than " + kib + " KiB", file + ": больше " + kib + " КиБ", error,
              errorRu);
  }
  // Read to the end, but never past the limit: the file may grow meanwhile.
  while (ok) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = fail(file + ": cannot be read", file + ": не читается", error, errorRu);
    } else if (n == 0) {
      break;
    } else {
      text->append(buffer, static_cast<size_t>(n));
      // Tested after each append, so at most one buffer goes over the limit; exactly 65536 bytes
      // still pass.
      if (static_cast<long>(text->size()) > kVisaConfigFileLimit) {
        const std::string kib = std::to_string(kVisaConfigFileLimit / 1024);
        ok = fail(file + ": larger than " + kib + " KiB", file + ": больше " + kib + " КиБ",
                  error, errorRu);
      }
    }
  }
  // Failures after the open set ok instead of returning, so that they all reach this close.
  close(fd);
  return ok;
}

// The value after '=': quotes are taken off a quoted value, and what follows
// the closing quote must be blank.
bool unquoted(const std::string& raw, std::string* value, std::string* why, std::string* whyRu) {
  *value = trimmed(raw);
  if (value->empty() || ((*value)[0] != '"' && (*value)[0] != '\'')) return true;
  const char quote = (*value)[0];
  // For "a b" in double quotes the size is 5 and close is 4, so the value is the 3 characters from
  // index 1. There are no escapes: the next quote of the same kind ends the value.
  const std::string::size_type close = value->find(quote, 1);
  if (close == std::string::npos) {
    *why = std::string("the quote ") + quote + " is not closed";
    *whyRu = std::string("кавычка ") + quote + " не закрыта";
    return false;
  }
  if (close + 1 != value->size()) {
    *why = "text after the closing quote";
    *whyRu = "текст после закрывающей кавычки";
    return false;
  }
  *value = value->substr(1, close - 1);
  return true;
}

}  // namespace

bool readVisaSetting(const std::string& file, VisaSetting* setting, std::string* error,
                     std::string* errorRu) {
  bool absent = false;
  std::string text;
  if (!readWhole(file, &absent, &text, error, errorRu)) return false;
  if (absent) return true;
  // Editors on other systems put a byte-order mark before the first line.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string section;
  int number = 0;
  std::string::size_type at = 0;
  while (at < text.size()) {
    std::string::size_type end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string raw = text.substr(at, end - at);
    // After a last line without '\n' this lies past the size, which also ends the loop.
    at = end + 1;
    number++;
    const std::string where = file + ":" + std::to_string(number);
    // A NUL would cut the line short wherever it is read as a C string.
    if (raw.find('\0') != std::string::npos)
      return fail(where + ": a NUL byte in the line", where + ": байт NUL в строке", error,
                  errorRu);
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line;
      continue;
    }
    const std::string::size_type equals = line.find('=');
    // Comes before the section test, so a line without '=' is refused in other sections too.
    if (equals == std::string::npos)
      return fail(where + ": expected key = value", where + ": ожидается ключ = значение", error,
                  errorRu);
    if (!section.empty() && section != "[General]") continue;
    // visa is the one setting the file has: any other key is a typing error
    // ("vias = sim") that would otherwise leave the choice silently unmade.
    const std::string key = trimmed(line.substr(0, equals));
    if (key != "visa")
      return fail(where + ": unknown setting '" + key + "' (the one setting is visa)",
                  where + ": неизвестная настройка «" + key + "» (есть только visa)", error,
                  errorRu);
    // The setting must arrive with present false, or the first visa line would count as a second.
    if (setting->present)
      return fail(where + ": visa is set a second time (first on line " +
                      std::to_string(setting->line) + ")",
                  where + ": visa задана второй раз (первый раз в строке " +
                      std::to_string(setting->line) + ")",
                  error, errorRu);
    std::string value, why, whyRu;
    // Only the first '=' splits the line, so a value may contain more of them.
    if (!unquoted(line.substr(equals + 1), &value, &why, &whyRu))
      return fail(where + ": " + why, where + ": " + whyRu, error, errorRu);
    setting->present = true;
    setting->value = value;
    setting->line = number;
  }
  return true;
}

}  // namespace orvexvisa
