/*
 * Checks that header fields keep their first-written names and order while values are replaced,
 * joined and removed. Both tests compare the whole sequence as well as single lookups, so a list
 * and an index that drift apart would show.
 */
#include "platform/net/HeaderFields.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

using Fields = std::vector<HeaderFields::Field>;

Fields fieldsOf(const HeaderFields& headers) { return Fields(headers.begin(), headers.end()); }

TEST(HeaderFieldsTest, OrderCaseAndRepeats) {
  HeaderFields headers;
  headers.add("Content-Type", "text/plain");
  headers.add("X-One", "1");
  headers.add("set-cookie", "a=1");
  headers.add("Set-Cookie", "b=2");  // joined, under the name as first written
  // Replaces the value in place: the field stays first and keeps its original spelling.
  headers.set("CONTENT-TYPE", "application/json");
  headers.set("X-Two", "2");
  EXPECT_EQ(fieldsOf(headers), (Fields{{"Content-Type", "application/json"},
                                       {"X-One", "1"},
                                       {"set-cookie", "a=1, b=2"},
                                       {"X-Two", "2"}}));
  EXPECT_EQ(headers.value("x-two"), "2");
  EXPECT_EQ(headers.value("X-Three"), std::nullopt);
  EXPECT_TRUE(headers.contains("SET-COOKIE"));
  // Same letters, different length or characters: other names.
  EXPECT_FALSE(headers.contains("X-On"));
  EXPECT_FALSE(headers.contains("X_One"));
}

TEST(HeaderFieldsTest, RemovingKeepsTheOthersInOrderAndFindable) {
  HeaderFields headers{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}};
  headers.remove("b");
  headers.remove("missing");
  EXPECT_EQ(fieldsOf(headers), (Fields{{"A", "1"}, {"C", "3"}, {"D", "4"}}));
  // C and D moved down a place, so an index left unadjusted would read the wrong position here.
  for (const auto& [name, value] : Fields{{"a", "1"}, {"c", "3"}, {"d", "4"}})
    EXPECT_EQ(headers.value(name), value) << name;
  headers.set("c", "three");
  // A removed name counts as new, so it goes to the end instead of its old second place.
  headers.add("B", "again");
  EXPECT_EQ(fieldsOf(headers), (Fields{{"A", "1"}, {"C", "three"}, {"D", "4"}, {"B", "again"}}));
  EXPECT_EQ(headers, (HeaderFields{{"A", "1"}, {"C", "three"}, {"D", "4"}, {"B", "again"}}));
  EXPECT_NE(headers, (HeaderFields{{"A", "1"}, {"D", "4"}, {"C", "three"}, {"B", "again"}}));
}

}  // namespace
}  // namespace platform::net
