// What orvexctl takes from the user's locale: the terminal's encoding for the
// texts (LC_CTYPE) and the language of the system's error texts
// (LC_MESSAGES); numbers, times and everything else stay in the C locale.
// Loading a locale costs a process that runs one command a good part of its
// start, so it is loaded only when it changes what is shown.
#ifndef ORVEX_CLI_USER_LOCALE_H
#define ORVEX_CLI_USER_LOCALE_H

namespace orvexctl {

// The locale the environment names for one category: the first of LC_ALL,
// that category's own variable and LANG that is set and not empty ("" none).
// True when setting LC_MESSAGES from it could give error texts other than
// the C locale's: any locale but C and POSIX, and also C.UTF-8 when LANGUAGE
// names languages (gettext heeds LANGUAGE in every locale but C).
bool messagesDependOnLocale(const char* messagesLocale, const char* language);

// At start: when the environment's messages locale could change the error
// texts, LC_MESSAGES is taken at once, and LC_CTYPE with it (the texts are
// given in its encoding). Otherwise both wait for takeCharacterLocale().
void takeUserLocale();

// LC_CTYPE from the environment, once: before the first text that is not
// plain ASCII is put into the terminal's encoding.
void takeCharacterLocale();

}  // namespace orvexctl

#endif
