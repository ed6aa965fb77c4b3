/*
 * Checks how identifiers are parsed, where decimal separators come from, and how the current
 * locale and time zone follow the environment. One test swaps the environment for a fixed one, and
 * another changes TZ for the process and puts it back at the end.
 */
#include "platform/text/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace platform::text {
namespace {

TEST(Locale, FromIdentifier) {
  struct Case {
    const char* identifier;
    Locale expected;
  };
  // An encoding suffix is dropped and a hyphen becomes an underscore. The empty identifier gives
  // the root locale, without language or region.
  const Case cases[] = {
      {"en_US", {"en_US", "en", "US"}},       {"en-US", {"en_US", "en", "US"}},
      {"zh_CN.UTF-8", {"zh_CN", "zh", "CN"}}, {"zh_Hans_CN", {"zh_Hans_CN", "zh", "CN"}},
      {"de", {"de", "de", std::nullopt}},     {"", {"", "", std::nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Locale::fromIdentifier(c.identifier), c.expected) << c.identifier;
}

TEST(Locale, AnInstalledEnvironmentReplacesLocaleAndTimeZoneTogether) {
  const Locale system = Locale::current();
  const std::string systemZone = currentTimeZoneIdentifier();
  // Compares addresses: the test has to begin with nothing installed, or the later checks would
  // not show a return to the system's environment.
  EXPECT_EQ(&LocaleEnvironment::current(), &LocaleEnvironment::system());
  {
    // Lives only to the end of this block; the checks after it expect the system's values to be
    // back.
    testing::FixedLocaleEnvironment fixed(Locale::fromIdentifier("zh_CN"), "Asia/Shanghai");
    EXPECT_EQ(Locale::current(), (Locale{"zh_CN", "zh", "CN"}));
    EXPECT_EQ(currentTimeZoneIdentifier(), "Asia/Shanghai");
  }
  EXPECT_EQ(Locale::current(), system);
  EXPECT_EQ(currentTimeZoneIdentifier(), systemZone);
}

TEST(Locale, DecimalSeparatorComesFromTheLocaleData) {
  struct Case {
    const char* identifier;
    const char* separator;
  };
  // The Arabic separator takes two bytes in UTF-8, so the result has to be a string and not a
  // char.
  const Case cases[] = {
      {"en_US", "."}, {"de_DE", ","}, {"es", ","}, {"ar_EG", "\u066B"}, {"", "."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Locale::fromIdentifier(c.identifier).decimalSeparator(), c.separator) << c.identifier;
}

// The system's time zone follows TZ from one call to the next.
TEST(Locale, SystemTimeZoneIsReadAfreshFromTz) {
  const char* old = std::getenv("TZ");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  for (const char* zone : {"Asia/Shanghai", "Europe/Berlin", "PRC", "America/New_York"}) {
    ::setenv("TZ", zone, 1);
    // Asks the system's environment directly. "PRC" must come back as written, not replaced by
    // another name for the same zone.
    EXPECT_EQ(LocaleEnvironment::system().timeZoneIdentifier(), zone);
  }
  // A TZ that was unset is removed again rather than set to empty, since the two are different
  // states.
  if (saved) {
    ::setenv("TZ", saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
}

}  // namespace
}  // namespace platform::text
