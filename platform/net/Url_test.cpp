/*
 * Checks Url::parse() from both sides: texts it must split into parts while keeping the original
 * text, and texts it must refuse by giving no value.
 */
#include "platform/net/Url.h"

#include <gtest/gtest.h>

namespace platform::net {
namespace {

TEST(Url, ParsesAbsoluteUrlsOfAnyScheme) {
  struct Case {
    std::string text;
    std::string scheme;
    std::string host;
    std::optional<uint16_t> port;
    std::string path;
    std::optional<std::string> query;
  };
  // Parts stay escaped as written. The scheme is lowered but the host keeps its case, an absent
  // path becomes "/", and ".." is not resolved.
  const Case cases[] = {
      {"https://api.example.com:8443/v1/check%20it?lang=en&q=%2F#top", "https", "api.example.com",
       8443, "/v1/check%20it", "lang=en&q=%2F"},
      {"HTTP://Example.COM", "http", "Example.COM", std::nullopt, "/", std::nullopt},
      {"scribora-app://open/settings?tab=2", "scribora-app", "open", std::nullopt, "/settings",
       "tab=2"},
      {"file:///tmp/a/../b.txt", "file", "", std::nullopt, "/tmp/a/../b.txt", std::nullopt},
      {"http://[::1]:80/", "http", "[::1]", 80, "/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->text(), c.text);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->query(), c.query);
  }
}

TEST(Url, RejectsTextsThatAreNotAbsoluteUrls) {
  const std::string cases[] = {
      "",
      "example.com/path",
      "a%20b",
      "/relative/path",
      "http://x/a b",
      "http://x:99999/",
      "mailto:someone@example.com",
      std::string("http://x/a\0b", 12),
      "http://x/\n",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::parse(text).has_value());
  }
}

}  // namespace
}  // namespace platform::net
