/*
 * Tests the list helpers and both forms of chunk: the template for maps, and the JSON overload
 * that comes from Dictionary.h. The chunk cases check the sizes of the parts and also that the
 * parts together give back the input.
 */
#include "FoundationKit/Utilities/Collections.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "FoundationKit/Utilities/Dictionary.h"

namespace foundationkit {
namespace {

TEST(Collections, MatchUniqueAndObjectOrNil) {
  EXPECT_EQ(match(std::vector<int>{}), std::nullopt);
  // A single element still matches, with an empty tail; only an empty array gives nothing.
  EXPECT_EQ(match(std::vector<int>{7}), (Match<int>{7, {}}));
  EXPECT_EQ(match(std::vector<int>{7, 8, 9}), (Match<int>{7, {8, 9}}));

  EXPECT_EQ(unique(std::vector<int>{1, 2, 1, 3, 2}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(unique(std::vector<std::string>{"b", "a", "b"}), (std::vector<std::string>{"b", "a"}));

  const std::vector<std::string> array{"x", "y", "z"};
  struct Case {
    std::ptrdiff_t index;
    std::optional<std::string> expected;
  };
  // Covers both sides of each bound, 0 and 2 being the valid ends for three elements. The extreme
  // values make sure that converting the index to an unsigned type never turns it into a valid
  // one.
  for (const auto& c : std::vector<Case>{{-1, std::nullopt},
                                         {0, "x"},
                                         {2, "z"},
                                         {3, std::nullopt},
                                         {PTRDIFF_MIN, std::nullopt},
                                         {PTRDIFF_MAX, std::nullopt}}) {
    EXPECT_EQ(objectOrNil(array, c.index), c.expected) << c.index;
  }
}

using TextMap = std::map<std::string, std::string>;

TextMap fiveEntries() { return {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}}; }

TEST(Collections, ChunkSplitsAPlainMap) {
  struct Case {
    const char* name;
    TextMap input;
    std::ptrdiff_t size;
    std::vector<size_t> chunkSizes;
  };
  // Size 2 over five entries fills a part at "b" and at "d" and leaves "e" for a last part of one.
  // An empty map yields one empty part, hence {0} and not an empty list.
  const Case cases[] = {
      {"size 2 over five", fiveEntries(), 2, {2, 2, 1}},
      {"size 5 over five", fiveEntries(), 5, {5}},
      {"size 9 over five", fiveEntries(), 9, {5}},
      {"size 1 over five", fiveEntries(), 1, {1, 1, 1, 1, 1}},
      {"size 3 over empty", {}, 3, {0}},
      {"size 0 counts as 1", fiveEntries(), 0, {1, 1, 1, 1, 1}},
      {"negative size counts as 1", {{"a", "1"}, {"b", "2"}}, -4, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto chunks = chunk(c.input, c.size);
    std::vector<size_t> sizes;
    TextMap united;
    for (const auto& part : chunks) {
      sizes.push_back(part.size());
      // emplace reports false for a key already there, so an entry placed in two parts fails here;
      // a lost entry fails in the comparison with the input below.
      for (const auto& [key, value] : part) EXPECT_TRUE(united.emplace(key, value).second) << key;
    }
    EXPECT_EQ(sizes, c.chunkSizes);
    EXPECT_EQ(united, c.input);
  }
}

TEST(Collections, ChunkSplitsAJsonObjectInKeyOrder) {
  // Written out of order on purpose: a nlohmann::json object keeps its members sorted by key, so
  // the parts must come out as a-b, c-d and e.
  const nlohmann::json object = {{"e", 5}, {"a", 1}, {"c", {1, 2}}, {"b", nullptr}, {"d", "4"}};
  auto chunks = chunk(object, 2);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0], (nlohmann::json{{"a", 1}, {"b", nullptr}}));
  EXPECT_EQ(chunks[1], (nlohmann::json{{"c", {1, 2}}, {"d", "4"}}));
  EXPECT_EQ(chunks[2], (nlohmann::json{{"e", 5}}));

  EXPECT_EQ(chunk(nlohmann::json::object(), 3),
            (std::vector<nlohmann::json>{nlohmann::json::object()}));
  EXPECT_EQ(chunk(object, 0).size(), 5u);
  // Not an object: nothing to split.
  EXPECT_EQ(chunk(nlohmann::json{1, 2, 3}, 1), (std::vector<nlohmann::json>{{1, 2, 3}}));
}

}  // namespace
}  // namespace foundationkit
