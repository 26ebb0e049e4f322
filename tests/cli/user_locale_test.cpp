// Which locales change the system's error texts, so that orvexctl loads the
// user's locale at start only for them.
#include <gtest/gtest.h>

#include "cli/user_locale.h"

namespace {

TEST(CtlUserLocale, OnlyALocaleThatCanChangeTheErrorTextsIsLoadedAtStart) {
  const struct {
    const char* locale;
    const char* language;
    bool depends;
  } cases[] = {
      {"", nullptr, false},       {nullptr, "ru", false},      {"C", nullptr, false},
      {"POSIX", "ru", false},     {"C", "ru", false},          {"C.UTF-8", nullptr, false},
      {"C.utf8", "", false},      {"C.UTF-8", "ru", true},     {"C.utf8", "de:ru", true},
      {"ru_RU.UTF-8", nullptr, true}, {"en_US.UTF-8", nullptr, true}, {"ru_RU.CP1251", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orvexctl::messagesDependOnLocale(c.locale, c.language), c.depends)
        << (c.locale != nullptr ? c.locale : "(none)") << " LANGUAGE="
        << (c.language != nullptr ? c.language : "(unset)");
}

}  // namespace
