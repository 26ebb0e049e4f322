/*
 * Loads the user's locale only when needed: a check of the environment at start takes LC_CTYPE and
 * LC_MESSAGES together or neither, and LC_CTYPE can still be taken later. A flag makes repeated
 * requests for it cost nothing.
 */
#include "cli/user_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace orvexctl {

namespace {

bool characterLocaleTaken = false;

const char* nonEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// What setlocale(category, "") would read: LC_ALL, the category's own
// variable, LANG.
const char* environmentLocale(const char* categoryVariable) {
  if (const char* all = nonEmpty("LC_ALL")) return all;
  if (const char* own = nonEmpty(categoryVariable)) return own;
  if (const char* lang = nonEmpty("LANG")) return lang;
  return "";
}

}  // namespace

bool messagesDependOnLocale(const char* messagesLocale, const char* language) {
  const char* name = messagesLocale != nullptr ? messagesLocale : "";
  if (name[0] == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0)
    return false;
  // With C.UTF-8, LANGUAGE=de gives true and an empty LANGUAGE false.
  const bool cUtf8 = std::strcmp(name, "C.UTF-8") == 0 || std::strcmp(name, "C.utf8") == 0;
  return !cUtf8 || (language != nullptr && language[0] != '\0');
}

void takeCharacterLocale() {
  if (characterLocaleTaken) return;
  // Set before the attempt, so a locale that cannot be loaded is not tried again; LC_CTYPE then
  // stays unchanged.
  characterLocaleTaken = true;
  std::setlocale(LC_CTYPE, "");
}

void takeUserLocale() {
  if (!messagesDependOnLocale(environmentLocale("LC_MESSAGES"), std::getenv("LANGUAGE"))) return;
  takeCharacterLocale();
  std::setlocale(LC_MESSAGES, "");
}

}  // namespace orvexctl
