/*
 * Registers itself as the installed LocaleEnvironment on construction and installs null on
 * destruction; what was installed before does not come back, so two of these must not overlap.
 */
#pragma once

#include <string>

#include "platform/text/Locale.h"

namespace platform::text::testing {

// A fixed locale and time zone, installed for the lifetime of the object.
class FixedLocaleEnvironment final : public LocaleEnvironment {
 public:
  FixedLocaleEnvironment(Locale locale, std::string timeZoneIdentifier)
      : locale_(std::move(locale)), timeZone_(std::move(timeZoneIdentifier)) {
    LocaleEnvironment::install(this);
  }
  ~FixedLocaleEnvironment() override { LocaleEnvironment::install(nullptr); }
  // The installed pointer is this object's own address, and a copy's destructor would clear it too
  // early.
  FixedLocaleEnvironment(const FixedLocaleEnvironment&) = delete;
  FixedLocaleEnvironment& operator=(const FixedLocaleEnvironment&) = delete;

  Locale locale() const override { return locale_; }
  std::string timeZoneIdentifier() const override { return timeZone_; }

 private:
  Locale locale_;
  std::string timeZone_;
};

}  // namespace platform::text::testing
