/*
 * Checks the requests and URLs that QuorvexTTS builds, without sending any of them. makeTTS()
 * supplies a provider, bodyOf() turns a request's body back into JSON, and pathSegments() splits a
 * watch URL so that each part can be compared alone. The tests cover bad URLs, text that is not
 * UTF-8, the phone and watch requests, the escaping of text in the path, and the conversion of a
 * rate to a whole number. The escaping is also checked against Python's URL parser, so that test
 * needs /usr/bin/python3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SpeechKit/TextToSpeech/QuorvexTTS.h"
#include "platform/files/testing/Command.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace speechkit {
namespace {

constexpr const char* kEndpoint = "https://speech.example.test/v3/speak";

// The last argument is the value that allowOfflineCaching() gives back.
QuorvexTTS makeTTS(std::string url = kEndpoint) {
  return QuorvexTTS(QuorvexTTS::Configuration(std::move(url), "salt", true));
}

// Tests compare the parsed body, so neither member order nor escaping in the serialized text
// matters to them.
nlohmann::json bodyOf(const platform::net::Request& request) {
  const auto& body = request.httpBody();
  EXPECT_TRUE(body.has_value());
  return nlohmann::json::parse(std::string(body->begin(), body->end()));
}

std::vector<std::string> pathSegments(const platform::net::Url& url) {
  std::vector<std::string> segments;
  std::string_view path = url.path();
  // Starts at 1 to pass over the leading slash. A path that ends in a slash yields a last, empty
  // segment: "/a/" gives "a" and "".
  size_t start = 1;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

TEST(QuorvexTTS, UnparsableUrlFailsEveryBuilder) {
  for (const char* url : {"", "not a url", "https://", "::"}) {
    SCOPED_TRACE(url);
    // Built outside the expectations: the constructor has to accept a bad URL, and only the
    // builders throw.
    const QuorvexTTS tts = makeTTS(url);
    EXPECT_THROW(tts.generateRequest("hi", "en-US", "female", 0.5), OnlineTTSRequestProviderError);
    EXPECT_THROW(tts.generateWatchRequest("hi", "en-US", "female"), OnlineTTSRequestProviderError);
    EXPECT_THROW(tts.generateURLForWatch("hi", "en-US"), OnlineTTSRequestProviderError);
  }
}

TEST(QuorvexTTS, RequestCarriesFourMembersAndTheHeaders) {
  struct Case {
    std::optional<double> speed;
    double sent;
  };
  const QuorvexTTS tts = makeTTS();
  // An absent speed is sent as 0.5, while an explicit 0.0 stays 0.0 and is not taken for a missing
  // one.
  for (const Case& c : {Case{std::nullopt, 0.5}, Case{0.8, 0.8}, Case{0.0, 0.0}}) {
    const auto request = tts.generateRequest("Grüße \"du\"", "de-DE", "male", c.speed);
    EXPECT_EQ(request.url(), kEndpoint);
    EXPECT_EQ(request.httpMethod(), "POST");
    EXPECT_EQ(request.timeoutInterval(), 30);
    EXPECT_EQ(request.valueForHttpHeaderField("Accept"), "audio/mpeg");
    EXPECT_EQ(request.valueForHttpHeaderField("Content-Type"), "application/json");
    const auto body = bodyOf(request);
    EXPECT_EQ(body, (nlohmann::json{{"text", "Grüße \"du\""},
                                    {"dialect", "de-DE"},
                                    {"gender", "male"},
                                    {"speed", c.sent}}));
    // nlohmann compares 0 and 0.0 as equal, so the comparison above would not notice a speed sent
    // as an integer.
    EXPECT_TRUE(body["speed"].is_number_float());

    // The watch request differs only in what it accepts and sends.
    auto watch = tts.generateWatchRequest("Grüße \"du\"", "de-DE", "male", c.speed);
    EXPECT_EQ(watch.valueForHttpHeaderField("Accept"), "audio/aac");
    EXPECT_EQ(watch.valueForHttpHeaderField("Content-Type"), "application/json; charset=utf-8");
    watch.setValue("audio/mpeg", "Accept");
    watch.setValue("application/json", "Content-Type");
    // With the two differing headers overwritten, comparing whole requests covers the URL, method,
    // timeout and body at once.
    EXPECT_EQ(watch, request);
  }
  EXPECT_EQ(tts.name(), "quorvexTTS");
  EXPECT_TRUE(tts.allowOfflineCaching());
}

TEST(QuorvexTTS, NotUtf8IsInvalidParameters) {
  const QuorvexTTS tts = makeTTS();
  // The byte 0xFF never occurs in UTF-8. Below, 0xC3 opens a two-byte sequence that has no second
  // byte.
  EXPECT_THROW(tts.generateRequest("\xff\xfe", "en-US", "female", 0.5),
               OnlineTTSRequestProviderError);
  EXPECT_THROW(tts.generateURLForWatch("\xc3", "en-US"), OnlineTTSRequestProviderError);
}

// The text is always exactly one segment after ".../watch/tts/<dialect>/<speed>/",
// whatever it holds, and decodes back to the trimmed text.
TEST(QuorvexTTS, WatchUrlKeepsTheTextInOneSegment) {
  struct Case {
    const char* text;
    const char* trimmed;
    const char* segment;  // empty: not checked
    const char* digest;   // md5 of the untrimmed text (Python hashlib)
  };
  // The slash and dot rows would change the path's structure if left bare, and "?" or "#" would
  // end it. The last row is wrapped in U+3000 and U+00A0, so trimming has to know more than ASCII
  // white space.
  const Case cases[] = {
      {" a b\n", "a b", "a%20b", "41a59614c07168e0edfef66ff869224a"},
      {"a/../../x", "a/../../x", "a%2F..%2F..%2Fx", nullptr},
      {"..", "..", "%2E%2E", nullptr},
      {".", ".", "%2E", nullptr},
      {"?#%", "?#%", "%3F%23%25", nullptr},
      {"ü/é", "ü/é", "%C3%BC%2F%C3%A9", nullptr},
      {"\xE3\x80\x80wide\xC2\xA0", "wide", "wide", nullptr},
  };
  const QuorvexTTS tts = makeTTS();
  nlohmann::json urls = nlohmann::json::array();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto url = tts.generateURLForWatch(c.text, "en-US");
    urls.push_back(url.text());
    const auto segments = pathSegments(url);
    // A slash that escaped encoding would add a segment, and the indexing below needs all eight.
    ASSERT_EQ(segments.size(), 8u) << url.text();
    EXPECT_EQ(segments[0], "v3");
    EXPECT_EQ(segments[2], "watch");
    EXPECT_EQ(segments[4], "en-US");
    // No rate is passed, and an absent rate normalizes to 0.
    EXPECT_EQ(segments[5], "0");
    EXPECT_EQ(segments[6], c.segment);
    EXPECT_EQ(platform::net::percentDecode(segments[6]), c.trimmed);
    if (c.digest) {
      EXPECT_EQ(segments[7], std::string(c.digest) + ".mp3");
    }
  }

  // Python's own URL splitting sees the same: eight segments, the text
  // alone in the seventh.
  const platform::net::testing::TemporaryFolder folder;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // Python opens it.
  std::ofstream(folder.path() / "urls.json") << urls.dump();
  const auto split = platform::files::testing::runCommand("/usr/bin/python3 " SPEECHKIT_ORACLE_DIR
                                                          "/watch_url_segments.py " +
                                                          (folder.path() / "urls.json").string());
  ASSERT_EQ(split.status, 0);
  const auto python = nlohmann::json::parse(split.output);
  ASSERT_EQ(python.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    ASSERT_EQ(python[i].size(), 8u) << python[i].dump();
    EXPECT_EQ(python[i][6], cases[i].trimmed);
  }
}

TEST(QuorvexTTS, NormalizedSpeed) {
  struct Case {
    std::optional<double> rate;
    int64_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut toward zero, so 2.7 gives 2 and -1.5 gives -1. NaN and the infinities give
  // 0, and finite values beyond the range stop at its ends; casting such doubles directly is
  // undefined in C++.
  const Case cases[] = {
      {std::nullopt, 0},
      {1.0, 1},
      {0.5, 0},
      {2.7, 2},
      {-1.5, -1},
      {std::nan(""), 0},
      {inf, 0},
      {-inf, 0},
      {1e300, std::numeric_limits<int64_t>::max()},
      {-1e300, std::numeric_limits<int64_t>::min()},
  };
  const QuorvexTTS tts = makeTTS();
  for (const Case& c : cases) {
    EXPECT_EQ(tts.normalizedSpeed(c.rate), c.expected) << (c.rate ? *c.rate : -999);
  }
}

TEST(QuorvexTTS, EndpointIsTheSecureSpeechPath) {
  EXPECT_TRUE(QuorvexTTS::QuorvexTTSEndpoint::secure().path().ends_with("/v3/speak"));
  // Comparing addresses shows that each call returns the same object, not an equal copy.
  EXPECT_EQ(&QuorvexTTS::QuorvexTTSEndpoint::secure(), &QuorvexTTS::QuorvexTTSEndpoint::secure());
}

}  // namespace
}  // namespace speechkit
