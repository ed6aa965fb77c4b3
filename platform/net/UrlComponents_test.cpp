/*
 * Checks UrlComponents mostly by comparing whole rebuilt URLs, so that parsing, editing and
 * string() are tested together. The table tests parse afresh for each row, apply one edit and
 * compare the text, and SCOPED_TRACE names the row that failed. The last test calls the
 * percent-encoding functions directly, since the query and path edits rest on them.
 */
#include "platform/net/UrlComponents.h"

#include <gtest/gtest.h>

#include "platform/net/PercentEncoding.h"

namespace platform::net {
namespace {

// Parsing the rebuilt text again and comparing all parts also works for the bare host, whose text
// gains a slash; only that row skips the comparison of texts. The other rows cover escapes, an
// item without "=", a port, an IPv6 literal, user info and a ".." that must stay.
TEST(UrlComponents, ParsesAndRebuildsUnchanged) {
  for (const char* text : {
           "https://api.example.com",
           "https://api.example.com/v3/texts?key=a%2Bb&x",
           "http://127.0.0.1:8080/echo/a%20b?q=1#frag",
           "http://[::1]:9/x",
           "https://user:pw@h.example/p/../q",
       }) {
    SCOPED_TRACE(text);
    auto components = UrlComponents::parse(text);
    ASSERT_TRUE(components);
    auto rebuilt = components->string();
    ASSERT_TRUE(rebuilt);
    // The parser writes an empty path as "/"; everything else comes back as is.
    EXPECT_EQ(UrlComponents::parse(*rebuilt), components);
    if (std::string(text) != "https://api.example.com") {
      EXPECT_EQ(*rebuilt, text);
    }
  }
  // The parser is not told to guess or default a scheme, so a text without one fails.
  EXPECT_FALSE(UrlComponents::parse("no scheme here"));
  EXPECT_FALSE(UrlComponents::parse(""));
  EXPECT_FALSE(UrlComponents::parse("/relative/path"));
}

TEST(UrlComponents, PartsOfAUrl) {
  auto c = UrlComponents::parse("https://h.example:8443/a/b?x=1&y#f");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->scheme(), "https");
  EXPECT_EQ(c->host(), "h.example");
  EXPECT_EQ(c->port(), 8443);
  EXPECT_EQ(c->percentEncodedPath(), "/a/b");
  EXPECT_EQ(c->percentEncodedQuery(), "x=1&y");
  EXPECT_EQ(c->fragment(), "f");
  // The item "y" has no "=", so its value must be absent, not an empty string.
  EXPECT_EQ(c->queryItems(), (std::vector<QueryItem>{{"x", "1"}, {"y", std::nullopt}}));
  // No "?" at all gives an absent list, which differs from the empty list of an empty query.
  EXPECT_EQ(UrlComponents::parse("https://h.example/")->queryItems(), std::nullopt);
}

// The expected texts fix the encoded form as well as the order: "/?:@" stays readable in a query,
// while "ü" becomes its two UTF-8 bytes, "%C3%BC".
TEST(UrlComponents, AppendingQueryItems) {
  struct Case {
    const char* url;
    std::vector<QueryItem> items;
    const char* expected;
  };
  const Case cases[] = {
      {"https://h/p", {{"test_run", "3"}}, "https://h/p?test_run=3"},
      {"https://h/p?key=abc", {{"test_run", "3"}}, "https://h/p?key=abc&test_run=3"},
      // Appending never replaces an item of the same name.
      {"https://h/p?a=1", {{"a", "1"}, {"a", "2"}}, "https://h/p?a=1&a=1&a=2"},
      // "+" must not read as a blank; "&" and "=" must not split the item.
      {"https://h/p", {{"q", "a+b c&d=e"}}, "https://h/p?q=a%2Bb%20c%26d%3De"},
      {"https://h/p", {{"flag", std::nullopt}, {"ü", "/?:@"}}, "https://h/p?flag&%C3%BC=/?:@"},
      // The fragment stays behind the query.
      {"https://h/p#top", {{"a", "b"}}, "https://h/p?a=b#top"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto components = UrlComponents::parse(c.url);
    ASSERT_TRUE(components);
    components->appending(c.items);
    EXPECT_EQ(components->string(), c.expected);
  }
  // The decoded items read back as appended.
  auto components = UrlComponents::parse("https://h/p?key=abc");
  // This uses the overload for a single item; the table went through the one for a list.
  components->appending(QueryItem{"q", "a+b c&d=e"});
  EXPECT_EQ(components->queryItems(), (std::vector<QueryItem>{{"key", "abc"}, {"q", "a+b c&d=e"}}));
}

// The first row has no path in its text, but the parser supplies "/", so "v3" joins without
// another slash. In the row with a query the component still lands before the "?", because the
// path is held apart from it.
TEST(UrlComponents, AppendingPathComponentInsertsOneSlash) {
  struct Case {
    const char* url;
    const char* component;
    const char* expected;
  };
  const Case cases[] = {
      {"https://h", "v3", "https://h/v3"},
      {"https://h/api", "texts/translate", "https://h/api/texts/translate"},
      {"https://h/api/", "texts", "https://h/api/texts"},
      {"https://h/api", "/v3", "https://h/api/v3"},
      {"https://h/api/", "/v3", "https://h/api/v3"},
      {"https://h/api?key=1", "a/b", "https://h/api/a/b?key=1"},
      {"https://h/api", "a b?c#d", "https://h/api/a%20b%3Fc%23d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    auto components = UrlComponents::parse(c.url);
    ASSERT_TRUE(components);
    components->appendingPathComponent(c.component);
    EXPECT_EQ(components->string(), c.expected);
  }
}

// The unreserved set escapes "/" and "+" too, unlike the set used for paths, which keeps "/".
TEST(PercentEncoding, RoundTripsAndRejectsBrokenEscapes) {
  const std::string text = "a b+c/d%e\xC3\xBC~";
  const std::string encoded = percentEncode(text, CharacterSet::unreserved());
  EXPECT_EQ(encoded, "a%20b%2Bc%2Fd%25e%C3%BC~");
  EXPECT_EQ(percentDecode(encoded), text);
  // Decoding leaves "+" alone; it is not read as a blank, as form decoding would.
  EXPECT_EQ(percentDecode("a+b"), "a+b");
  // Wrong digits, one digit and no digits after "%" all give an absent result, on which
  // queryItems() falls back to the text as written.
  EXPECT_EQ(percentDecode("%zz"), std::nullopt);
  EXPECT_EQ(percentDecode("%4"), std::nullopt);
  EXPECT_EQ(percentDecode("100%"), std::nullopt);
}

}  // namespace
}  // namespace platform::net
