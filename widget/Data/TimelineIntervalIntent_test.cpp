/*
 * Checks the interval setting from raw value to refresh time, and the equality of the widget
 * entries. Tables of cases cover the accepted raw values and JSON texts, including ones that must
 * be refused. The refresh tests build their times in UTC through `utc`, so results do not depend
 * on the machine's zone, and one of them switches the process to Berlin time to cross both clock
 * changes.
 */
#include "widget/Data/TimelineIntervalIntent.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/files/testing/ScopedEnvironment.h"
#include "widget/Data/WidgetEntries.h"

namespace widget {
namespace {

using WallTime = platform::dispatch::Clock::WallTime;
using platform::widgets::EnumResolutionResult;
using platform::widgets::UserActivity;

// struct tm counts years from 1900 and months from 0, so March 2027 is stored as 127 and 2. timegm
// reads the fields as UTC whatever TZ says; mktime would apply the local zone and shift the
// expected values.
WallTime utc(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return std::chrono::system_clock::from_time_t(timegm(&parts));
}

TimelineIntervalIntent intentWith(IntervalEnum interval) {
  TimelineIntervalIntent intent;
  intent.setInterval(interval);
  return intent;
}

// The refused values sit beside the cases (-1, 1, 14, 61) or match one only in their low 32 bits.
TEST(IntervalEnumTest, AcceptsExactlyTheMinutesOfItsCases) {
  const struct {
    int64_t raw;
    std::optional<IntervalEnum> expected;
  } cases[] = {
      {0, IntervalEnum::unknown},
      {15, IntervalEnum::fifteenMinutes},
      {30, IntervalEnum::thirtyMinutes},
      {45, IntervalEnum::fortyFiveMinutes},
      {60, IntervalEnum::sixtyMinutes},
      {1, std::nullopt},
      {14, std::nullopt},
      {61, std::nullopt},
      {-1, std::nullopt},
      {4294967311, std::nullopt},  // 15 + 2^32
  };
  for (const auto& c : cases) EXPECT_EQ(fromRaw<IntervalEnum>(c.raw), c.expected) << c.raw;
}

TEST(IntervalEnumTest, ResponseCodesAreZeroToSix) {
  // Goes one step past each end, so -1 and 7 must be refused while 0 and 6 are still accepted.
  for (int64_t raw = -1; raw <= 7; ++raw) {
    const auto code = fromRaw<TimelineIntervalIntentResponseCode>(raw);
    EXPECT_EQ(code.has_value(), raw >= 0 && raw <= 6) << raw;
    if (code) {
      EXPECT_EQ(static_cast<int64_t>(*code), raw);
    }
  }
}

TEST(TimelineIntervalIntentTest, DecodesTheHostsConfiguration) {
  // A missing interval and an explicit 0 both give `unknown`. The refused texts cover numbers
  // without a case, a string, a fraction, an array, an unclosed object and empty input.
  const struct {
    const char* json;
    std::optional<IntervalEnum> expected;  // absent: the host refuses the configuration
  } cases[] = {
      {R"({"interval": 45})", IntervalEnum::fortyFiveMinutes},
      {R"({"interval": 0})", IntervalEnum::unknown},
      {R"({})", IntervalEnum::unknown},
      {R"({"interval": 46})", std::nullopt},
      {R"({"interval": -15})", std::nullopt},
      {R"({"interval": "45"})", std::nullopt},
      {R"({"interval": 45.5})", std::nullopt},
      {R"([45])", std::nullopt},
      {R"({"interval": 45)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto intent = TimelineIntervalIntent::decode(c.json);
    // Presence is asserted first, so `*c.expected` below is read only when it holds a value.
    ASSERT_EQ(intent.has_value(), c.expected.has_value()) << c.json;
    if (intent) {
      EXPECT_EQ(intent->interval(), *c.expected) << c.json;
    }
  }
}

TEST(TimelineIntervalIntentTest, ResponsesAndResolutions) {
  EXPECT_EQ(TimelineIntervalIntentResponse().code(),
            TimelineIntervalIntentResponseCode::unspecified);
  EXPECT_EQ(TimelineIntervalIntentResponse().userActivity(), std::nullopt);

  const UserActivity activity{"open-widget", {{"kind", "synonyms"}}};
  const TimelineIntervalIntentResponse made(TimelineIntervalIntentResponseCode::failure, activity);
  EXPECT_EQ(made.code(), TimelineIntervalIntentResponseCode::failure);
  EXPECT_EQ(made.userActivity(), activity);

  // A coded response keeps its activity and reports unspecified.
  const auto decoded = TimelineIntervalIntentResponse::decode(
      R"({"code": 4, "userActivity": {"activityType": "open-widget", "userInfo": {"kind": "synonyms"}}})");
  ASSERT_TRUE(decoded);
  // The coded 4 is the raw value of `success`, so a decoder that took over the code would fail
  // here.
  EXPECT_EQ(decoded->code(), TimelineIntervalIntentResponseCode::unspecified);
  EXPECT_EQ(decoded->userActivity(), activity);
  EXPECT_FALSE(TimelineIntervalIntentResponse::decode("not json"));

  // A resolution carries the interval as its raw minutes, hence 30 here and 60 below.
  const auto success = IntervalEnumResolutionResult::success(IntervalEnum::thirtyMinutes);
  EXPECT_EQ(success.kind(), EnumResolutionResult::Kind::success);
  EXPECT_EQ(success.value(), 30);
  const auto confirm =
      IntervalEnumResolutionResult::confirmationRequired(IntervalEnum::sixtyMinutes);
  EXPECT_EQ(confirm.kind(), EnumResolutionResult::Kind::confirmationRequired);
  EXPECT_EQ(confirm.value(), 60);
}

TEST(NextRefreshDateTest, AddsWholeMinutesAcrossEveryBoundary) {
  // From 23:30, 45 minutes lead to 00:15 and 60 to 00:30 of the next year, so day, month and year
  // all roll over; `unknown` adds 0 and returns the same time.
  const WallTime newYearsEve = utc(2026, 12, 31, 23, 30);
  EXPECT_EQ(nextRefreshDate(newYearsEve, intentWith(IntervalEnum::unknown)), newYearsEve);
  EXPECT_EQ(nextRefreshDate(newYearsEve, intentWith(IntervalEnum::fortyFiveMinutes)),
            utc(2027, 1, 1, 0, 15));
  EXPECT_EQ(nextRefreshDate(newYearsEve, intentWith(IntervalEnum::sixtyMinutes)),
            utc(2027, 1, 1, 0, 30));
  // An intent that was never given an interval behaves like one set to `unknown`.
  EXPECT_EQ(nextRefreshDate(newYearsEve, TimelineIntervalIntent()), newYearsEve);

  // Berlin's clocks jump at 01:00 UTC on both change days; the local clock
  // shows the jump, the refresh still comes 2,700 s later.
  struct ResetZone {
    // Declared before `berlin` and therefore destroyed after it, so this tzset reads TZ as
    // `berlin` leaves it. In the other order the C library would keep Berlin's rules for later
    // tests.
    ~ResetZone() { tzset(); }
  } resetAfterwards;
  platform::files::testing::ScopedEnvironment berlin("TZ", "Europe/Berlin");
  // localtime_r is not required to look at TZ again, so the new zone is loaded explicitly.
  tzset();
  // Both refreshes fall at 01:30 UTC: in March the offset is then two hours, giving 03:30, and in
  // October one hour, giving 02:30.
  const struct {
    WallTime now;
    int localHourAfter;
    int localMinuteAfter;
  } changes[] = {
      {utc(2027, 3, 28, 0, 45), 3, 30},   // 01:45 CET, then 03:30 CEST
      {utc(2027, 10, 31, 0, 45), 2, 30},  // 02:45 CEST, then 02:30 CET
  };
  for (const auto& change : changes) {
    const auto next = nextRefreshDate(change.now, intentWith(IntervalEnum::fortyFiveMinutes));
    ASSERT_TRUE(next);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*next - change.now).count(), 2700);
    const std::time_t t = std::chrono::system_clock::to_time_t(*next);
    std::tm local{};
    localtime_r(&t, &local);
    EXPECT_EQ(local.tm_hour, change.localHourAfter);
    EXPECT_EQ(local.tm_min, change.localMinuteAfter);
  }
}

TEST(NextRefreshDateTest, NoDateWhenTheTimePointWouldOverflow) {
  // Leaves exactly 30 minutes before the last time point: 45 do not fit, 15 do.
  const WallTime end = WallTime::max() - std::chrono::minutes(30);
  EXPECT_EQ(nextRefreshDate(end, intentWith(IntervalEnum::fortyFiveMinutes)), std::nullopt);
  EXPECT_TRUE(nextRefreshDate(end, intentWith(IntervalEnum::fifteenMinutes)));
}

// The defaulted comparison includes the base entry, so a date one second later makes entries
// differ, as does swapping the two spellings.
TEST(WidgetEntriesTest, AreValuesComparedByEveryField) {
  const WallTime now = utc(2027, 1, 1, 12, 0);
  const CommonMistakesWidgetEntry mistake{{now}, {"rhythm", "rythm"}};
  EXPECT_EQ(mistake, (CommonMistakesWidgetEntry{{now}, {"rhythm", "rythm"}}));
  EXPECT_NE(mistake, (CommonMistakesWidgetEntry{{now}, {"rythm", "rhythm"}}));
  EXPECT_NE(mistake,
            (CommonMistakesWidgetEntry{{now + std::chrono::seconds(1)}, {"rhythm", "rythm"}}));
  const SynonymsWidgetEntry synonyms{{now}, {"big", "adj", {0, 3}, {{"big", "large", "adj", 1.0}}}};
  EXPECT_EQ(synonyms,
            (SynonymsWidgetEntry{{now}, {"big", "adj", {0, 3}, {{"big", "large", "adj", 1.0}}}}));
  // Equality reaches into the nested list: the same word without its synonym is another entry.
  EXPECT_NE(synonyms, (SynonymsWidgetEntry{{now}, {"big", "adj", {0, 3}, {}}}));
}

}  // namespace
}  // namespace widget
