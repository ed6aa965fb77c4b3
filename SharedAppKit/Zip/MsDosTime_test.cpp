/*
 * Checks the conversion to DOS words and back, first on chosen edge cases, then on 10000 instants
 * whose words were recorded in the fixtures' manifest. `at` builds the instants and `word` packs
 * the expected dates by separate arithmetic.
 */
#include "SharedAppKit/Zip/MsDosTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "SharedAppKit/Zip/testing/ZipTesting.h"

namespace sharedappkit {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

Date at(std::chrono::year_month_day day, std::chrono::seconds time = 0s) {
  return Date(sys_days(day) + time);
}

// Does no clamping, so the table has to name the already clamped year.
std::uint16_t word(int year, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>(day + month * 32 + (year - 1980) * 512);
}

TEST(MsDosTime, Words) {
  using std::chrono::year;
  struct Case {
    const char* name;
    Date date;
    std::uint16_t dateWord;
    std::uint16_t timeWord;
  };
  // 13:45:31 gives 13 * 2048 + 45 * 32 + 15 = 28079, as 31 / 2 drops the odd second. Clamping
  // changes only the year, so 1975-06-15 becomes 1980-06-15.
  const Case cases[] = {
      {"past 2099", at(year(2100) / 3 / 1), word(2099, 3, 1), 0},
      {"1970", at(year(1970) / 1 / 1), word(1980, 1, 1), 0},
      {"1975 keeps month and day", at(year(1975) / 6 / 15), word(1980, 6, 15), 0},
      {"odd second", at(year(2021) / 3 / 4, 13h + 45min + 31s), word(2021, 3, 4), 28079},
      {"fraction dropped", at(year(2021) / 3 / 4, 1s) + 999ms, word(2021, 3, 4), 0},
      {"last instant", at(year(2099) / 12 / 31, 23h + 59min + 59s), word(2099, 12, 31),
       23 * 2048 + 59 * 32 + 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(msdosDate(c.date), c.dateWord);
    EXPECT_EQ(msdosTime(c.date), c.timeWord);
  }
}

TEST(MsDosTime, WordsToDates) {
  using std::chrono::year;
  EXPECT_EQ(dateFromMsdos(word(2021, 3, 4), 28079), at(year(2021) / 3 / 4, 13h + 45min + 30s));
  // Zero fields are normalised: month 0 is December before, day 0 the last
  // day of the month before.
  EXPECT_EQ(dateFromMsdos(0, 0), at(year(1979) / 11 / 30));
  EXPECT_EQ(dateFromMsdos(word(2021, 3, 0), 0), at(year(2021) / 2 / 28));
}

TEST(MsDosTime, RandomInstantsMatchPythonAndRoundTrip) {
  nlohmann::json manifest;
  std::ifstream(testing::fixtures() / "manifest.json") >> manifest;
  const auto& cases = manifest["msdos"];
  // Without this, an empty list would let the loop pass with nothing checked.
  ASSERT_EQ(cases.size(), 10000u);
  for (const auto& c : cases) {
    const Date date{std::chrono::seconds(c[0].get<std::int64_t>())};
    const auto dateWord = msdosDate(date);
    const auto timeWord = msdosTime(date);
    ASSERT_EQ(dateWord, c[1].get<std::uint16_t>()) << c[0];
    ASSERT_EQ(timeWord, c[2].get<std::uint16_t>()) << c[0];
    const auto back = dateFromMsdos(dateWord, timeWord);
    // Packing only ever rounds down, so the date that comes back is never later and lies less than
    // two seconds earlier.
    ASSERT_LE(back, date);
    ASSERT_LT(date - back, 2s) << c[0];
  }
}

}  // namespace
}  // namespace sharedappkit
