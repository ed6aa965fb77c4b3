/*
 * Runs a table of texts, patterns, locales and zones through parseDate and compares the instants
 * in whole seconds. Rows without a number expect the parse to fail: incomplete or trailing text,
 * fields out of range, a month name from another language, an unknown zone, or a year that Date
 * cannot hold.
 */
#include "platform/text/DateParsing.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

constexpr const char* kIso = "yyyy-MM-dd'T'HH:mm:ssXXXXX";

// Expected instants are seconds since 1970 as `date -u -d <text> +%s` gives them.
TEST(DateParsing, StrictPatternsConsumeTheWholeText) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* locale;
    const char* zone;
    std::optional<int64_t> seconds;
  };
  // The offset in the text decides the instant: +02:00 lies 7200 seconds before the Z row
  // (1614834367 - 7200 = 1614827167), and -05:30 lies 19800 seconds after it.
  const Case cases[] = {
      {"2021-03-04T05:06:07Z", kIso, "en_US_POSIX", "GMT", 1614834367},
      {"2021-03-04T05:06:07+02:00", kIso, "en_US_POSIX", "GMT", 1614827167},
      {"2021-03-04T05:06:07-05:30", kIso, "en_US_POSIX", "GMT", 1614854167},
      {"1969-12-31T23:59:59Z", kIso, "en_US_POSIX", "GMT", -1},
      {"2021-03-04", kIso, "en_US_POSIX", "GMT", std::nullopt},
      {"2021-03-04T05:06:07Z trailing", kIso, "en_US_POSIX", "GMT", std::nullopt},
      {"2021-02-30T05:06:07Z", kIso, "en_US_POSIX", "GMT", std::nullopt},
      {"2021-03-04T25:06:07Z", kIso, "en_US_POSIX", "GMT", std::nullopt},
      {"", kIso, "en_US_POSIX", "GMT", std::nullopt},
      // The zone applies where the text names none (CET is UTC+1 in March).
      {"04.03.2021 05:06", "dd.MM.yyyy HH:mm", "de_DE", "Europe/Berlin", 1614830760},
      {"04.03.2021 05:06", "dd.MM.yyyy HH:mm", "de_DE", "GMT", 1614834360},
      {"4. März 2021", "d. MMMM yyyy", "de_DE", "GMT", 1614816000},
      {"4. March 2021", "d. MMMM yyyy", "de_DE", "GMT", std::nullopt},
      {"2021-03-04T05:06:07Z", kIso, "en_US_POSIX", "Not/AZone", std::nullopt},
      {"3000-01-01T00:00:00Z", kIso, "en_US_POSIX", "GMT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern + " / " + c.zone);
    auto date = parseDate(c.text, c.pattern, c.locale, c.zone);
    if (c.seconds) {
      // ASSERT leaves the test at this point, so an absent date is not dereferenced below; the
      // remaining rows are then not run.
      ASSERT_TRUE(date.has_value());
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count(),
                *c.seconds);
    } else {
      EXPECT_FALSE(date.has_value());
    }
  }
}

}  // namespace
}  // namespace platform::text
