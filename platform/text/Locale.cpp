/*
 * Answers what the current locale and time zone are, and converts ICU locales to the plain Locale
 * struct. The questions about current values go through LocaleEnvironment::current(), which
 * returns the installed environment or, without one, the system's, built on ICU. Named locales and
 * their decimal separators come from ICU directly and do not depend on the environment.
 */
#include "platform/text/Locale.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <atomic>
#include <memory>

namespace platform::text {
namespace {

// A script stays only in the identifier: "zh_Hans_CN" gives language "zh" and region "CN". ICU
// reports a missing country as an empty string, which becomes an absent region.
Locale fromIcu(const icu::Locale& locale) {
  Locale out;
  out.identifier = locale.getName();
  out.language = locale.getLanguage();
  if (const char* country = locale.getCountry(); country != nullptr && *country != '\0') {
    out.region = country;
  }
  return out;
}

class SystemLocaleEnvironment final : public LocaleEnvironment {
 public:
  Locale locale() const override { return fromIcu(icu::Locale::getDefault()); }
  std::string timeZoneIdentifier() const override {
    // detectHostTimeZone looks at TZ and the system's zone on every call,
    // where createDefault would keep the first answer for the process.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    // Stays empty when ICU returns no zone.
    std::string id;
    if (zone) {
      icu::UnicodeString name;
      zone->getID(name).toUTF8String(id);
    }
    return id;
  }
};

// Not owned; null means the system's environment. The atomic covers the exchange of the pointer,
// not the lifetime of the object.
std::atomic<const LocaleEnvironment*> installed{nullptr};

}  // namespace

Locale Locale::fromIdentifier(std::string_view identifier) {
  // A string_view need not end in a null character, which createCanonical requires.
  const std::string id(identifier);
  return fromIcu(icu::Locale::createCanonical(id.c_str()));
}

Locale Locale::current() { return LocaleEnvironment::current().locale(); }

std::optional<std::string> Locale::decimalSeparator() const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(icu::Locale::createCanonical(identifier.c_str()), status);
  // ICU's warnings, such as falling back to default data, are not failures, so such a locale still
  // gets a separator.
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(out);
  if (out.empty()) return std::nullopt;
  return out;
}

std::string currentTimeZoneIdentifier() {
  return LocaleEnvironment::current().timeZoneIdentifier();
}

const LocaleEnvironment& LocaleEnvironment::system() {
  static const SystemLocaleEnvironment environment;
  return environment;
}

const LocaleEnvironment& LocaleEnvironment::current() {
  // Pairs with the release store in install(), so a thread that sees the pointer also sees the
  // finished object behind it.
  if (const LocaleEnvironment* environment = installed.load(std::memory_order_acquire)) {
    return *environment;
  }
  return system();
}

void LocaleEnvironment::install(const LocaleEnvironment* environment) {
  installed.store(environment, std::memory_order_release);
}

}  // namespace platform::text
