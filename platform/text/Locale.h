#pragma once

// The user's locale and time zone as the process sees them: ICU's reading
// of LC_ALL, LC_MESSAGES and LANG, and of TZ (or /etc/localtime). Tests
// replace both at once through the one seam, `LocaleEnvironment`.

#include <optional>
#include <string>
#include <string_view>

namespace platform::text {

struct Locale {
  // ICU's form: "en_US", "zh_Hans_CN", "de".
  std::string identifier;
  // "en", "zh"; empty for the root locale.
  std::string language;
  // "US", "CN"; absent when the locale names none.
  std::optional<std::string> region;

  // The locale an identifier names, in ICU's canonical form; "en-US",
  // "en_US" and "en_US.UTF-8" all give "en_US".
  static Locale fromIdentifier(std::string_view identifier);
  // The current locale of the installed environment.
  static Locale current();

  // The symbol between a number's integer and fraction digits in this
  // locale ("." for "en_US", "," for "de_DE"); absent when the locale data
  // give none.
  std::optional<std::string> decimalSeparator() const;

  friend bool operator==(const Locale&, const Locale&) = default;
};

// The identifier of the current time zone ("Europe/Berlin", "PRC", "UTC")
// of the installed environment.
std::string currentTimeZoneIdentifier();

class LocaleEnvironment {
 public:
  virtual ~LocaleEnvironment() = default;
  virtual Locale locale() const = 0;
  virtual std::string timeZoneIdentifier() const = 0;

  // The environment in force: the one a test installed, else the system's.
  static const LocaleEnvironment& current();
  // The process's own. ICU reads the locale once per process; the time zone
  // is read afresh on every call.
  static const LocaleEnvironment& system();
  // Installs `environment` in place of the system's (null puts the system's
  // back). It must outlive its installation. For tests; see
  // platform/text/testing/FixedLocaleEnvironment.h.
  static void install(const LocaleEnvironment* environment);
};

}  // namespace platform::text
