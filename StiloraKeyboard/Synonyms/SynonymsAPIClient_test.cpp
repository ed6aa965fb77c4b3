/*
 * Runs the client against a local TLS server and checks both what it sends and how it reports each
 * kind of answer. The fixture's handler records every request and replies with `answer`, which
 * tests replace before sending. The `send` helper makes one call and waits for its result,
 * checking that the callback comes once and off the main thread. Separate tests cover failures in
 * which no request reaches the server, the release of a client during a request, and the endpoint
 * built from the configuration.
 */
#include "StiloraKeyboard/Synonyms/SynonymsAPIClient.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "StiloraKeyboard/Synonyms/testing/TextCheckingServer.h"
#include "platform/net/testing/Recorder.h"

namespace stilora {
namespace {

using Client = SynonymsAPIClient;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::Recorder;
using platform::net::testing::ScriptedResponse;
using translationkit::LanguageKey;
using Outcome = platform::Result<Client::Response>;

// Keeps callers from passing a URL and session of their own, so a constructor that allowed it
// would stop the build.
static_assert(!std::is_constructible_v<Client, std::optional<platform::net::Url>,
                                       std::shared_ptr<foundationkit::HttpSession>>,
              "every client talks to the contextual-synonyms endpoint");

// In "The house is big." the word "big" takes the characters 13 to 15, so `start` is 13 and `end`,
// which is exclusive, is 16. These are also the defaults of `send`.
constexpr const char* kGood =
    R"({"dialect":"en","text":"The house is big.","total_time":0.02,"start":13,"end":16,
        "result":[{"token":"large","score":0.9},{"token":"huge","score":0.5}]})";

class SynonymsAPIClientTest : public ::testing::Test {
 protected:
  testing::TextCheckingServer fake;
  Recorder<ReceivedRequest> received;
  ScriptedResponse answer{200, kGood};

  void SetUp() override {
    // The handler reads `answer` anew for each request, so a test can change it between two sends
    // without registering another handler.
    fake.server().handle("/contextual_synonyms/v1", [this](const ReceivedRequest& request) {
      received.record(request);
      return answer;
    });
  }

  // Sends once and waits for the one callback, which must come off main.
  Outcome send(Client& client, const std::string& text = "The house is big.", int64_t start = 13,
               int64_t end = 16, LanguageKey language = LanguageKey::en) {
    // The callback holds a reference to this local recorder, so `send` must not return before the
    // callback has run. The extra 50 ms wait gives a wrongly repeated callback time to show up.
    Recorder<Outcome> outcomes;
    client.synonyms(text, start, end, language, [&](Outcome outcome) { outcomes.record(outcome); });
    EXPECT_TRUE(outcomes.waitForCount(1));
    EXPECT_FALSE(outcomes.waitForCount(2, std::chrono::milliseconds(50)));
    EXPECT_FALSE(outcomes.entries().at(0).onMain);
    return outcomes.entries().at(0).value;
  }
};

TEST_F(SynonymsAPIClientTest, RequestShape) {
  const foundationkit::DeviceInfo device = foundationkit::testing::testDeviceInfo();
  Client client(device, fake.trusting());
  struct Case {
    std::string text;
    int64_t start, end;
    LanguageKey language;
    const char* dialect;
  };
  // Positions count characters, not bytes: "groß" runs from 13 to 17, although its "ß" takes two
  // bytes in UTF-8 and a byte count would end at 18.
  const Case cases[] = {
      {"The house is big.", 13, 16, LanguageKey::en, "en"},
      {"Big house.", 0, 3, LanguageKey::en, "en"},  // a word at the start is sent with 0
      {"Das Haus ist gro\u00df.", 13, 17, LanguageKey::de, "de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // `received` keeps growing over the cases, so the test compares with the count before this
    // send.
    const size_t before = received.count();
    const Outcome outcome = send(client, c.text, c.start, c.end, c.language);
    // The message after << is evaluated only when the check fails, so failureError() is not called
    // on a success.
    EXPECT_TRUE(outcome.isSuccess()) << outcome.failureError().message();
    ASSERT_EQ(received.count(), before + 1);
    const ReceivedRequest request = received.entries().back().value;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/contextual_synonyms/v1");
    EXPECT_EQ(request.query, std::string("key=") + testing::TextCheckingServer::kEncodedKey);
    // Comparing parsed JSON ignores the order of the keys but still notices a missing or an
    // additional one.
    EXPECT_EQ(nlohmann::json::parse(request.body),
              (nlohmann::json{
                  {"dialect", c.dialect}, {"text", c.text}, {"start", c.start}, {"end", c.end}}));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("User-Agent"), device.userAgent());
    for (const auto& [name, value] : device.httpHeaders()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(request.header(name), value);
    }
  }
}

TEST_F(SynonymsAPIClientTest, Answers) {
  Client client(foundationkit::testing::testDeviceInfo(), fake.trusting());
  struct Case {
    const char* name;
    const char* body;
    Client::Response expected;
  };
  // `totalTime` is a float and is compared exactly, hence the f suffix: 0.02 as a double would be
  // a different number. The last case has `end` before `start`, which shows that the client does
  // not check the positions it receives.
  const Case cases[] = {
      {"full answer",
       kGood,
       {"en", "The house is big.", 0.02f, 13, 16, {{"large", 0.9f}, {"huge", 0.5f}}}},
      {"empty result is a success",
       R"({"dialect":"en","text":"a","total_time":1,"start":0,"end":1,"result":[]})",
       {"en", "a", 1.0f, 0, 1, {}}},
      {"totalTime is read too, unknown keys ignored",
       R"({"dialect":"en","text":"a","totalTime":0.5,"start":0,"end":1,"extra":[1],
           "result":[{"token":"b","score":1,"rank":3}]})",
       {"en", "a", 0.5f, 0, 1, {{"b", 1.0f}}}},
      {"fields that differ from the request are taken as they come",
       R"({"dialect":"fr","text":"other","total_time":0,"start":7,"end":2,"result":[]})",
       {"fr", "other", 0.0f, 7, 2, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = ScriptedResponse(200, c.body);
    const Outcome outcome = send(client);
    ASSERT_TRUE(outcome.isSuccess()) << outcome.failureError().message();
    EXPECT_EQ(outcome.successValue(), c.expected);
  }
}

TEST_F(SynonymsAPIClientTest, BadAnswersFailOnce) {
  Client client(foundationkit::testing::testDeviceInfo(), fake.trusting());
  const std::string decoding(foundationkit::DecodingError::errorDomain);
  const std::string status(foundationkit::CodableHttpApiClient::errorDomain);
  const std::string noData(foundationkit::CodableHttpApiClient::CodableError::errorDomain);
  // `domain` tells which stage failed: decoding, the HTTP status or an absent body. An empty
  // `code` means that the code is not compared.
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::string domain;
    std::optional<int64_t> code;
  };
  // Within the decoding domain, a missing key gives code 0 and a value of the wrong type gives 1.
  // A status failure carries the status itself, and the 500 with a valid body shows that the
  // status decides before the body does.
  const Case cases[] = {
      {"missing total_time",
       {200, R"({"dialect":"en","text":"a","start":0,"end":1,"result":[]})"},
       decoding,
       0},
      {"missing start",
       {200, R"({"dialect":"en","text":"a","total_time":0,"end":1,"result":[]})"},
       decoding,
       0},
      {"score as a text",
       {200, R"({"dialect":"en","text":"a","total_time":0,"start":0,"end":1,
                 "result":[{"token":"b","score":"0.5"}]})"},
       decoding,
       1},
      {"entry without token",
       {200, R"({"dialect":"en","text":"a","total_time":0,"start":0,"end":1,
                 "result":[{"score":0.5}]})"},
       decoding,
       0},
      {"not JSON", {200, "<html>busy</html>", "text/html"}, decoding, std::nullopt},
      {"200 without body", {200, ""}, noData, 0},
      {"500 whose body decodes", {500, kGood}, status, 500},
      {"503 without body", {503, ""}, status, 503},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.response;
    const Outcome outcome = send(client);
    ASSERT_TRUE(outcome.isFailure());
    EXPECT_EQ(outcome.failureError().domain(), c.domain) << outcome.failureError().message();
    if (c.code) {
      EXPECT_EQ(outcome.failureError().code(), *c.code);
    }
  }
}

TEST_F(SynonymsAPIClientTest, ATextThatIsNotUtf8FailsAtOnceAndSendsNothing) {
  Client client(foundationkit::testing::testDeviceInfo(), fake.trusting());
  int calls = 0;
  std::optional<Outcome> outcome;
  // The byte C3 opens a two-byte UTF-8 sequence, but a space follows instead of a continuation
  // byte, so the text cannot become JSON. Plain variables are enough to collect the result because
  // the callback runs inside this call.
  client.synonyms("caf\xc3 big", 5, 8, LanguageKey::en, [&](Outcome o) {
    ++calls;
    outcome = std::move(o);
  });
  EXPECT_EQ(calls, 1);  // before returning, on this thread
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->isFailure());
  EXPECT_EQ(fake.server().answeredCount(), 0);
}

TEST_F(SynonymsAPIClientTest, NoHostConfiguredSendsNothing) {
  platform::net::testing::TemporaryFolder folder;
  foundationkit::testing::ScopedConfiguration unconfigured(
      folder.path(), {{"textChecking", {{"base", "https://"}, {"key", "k"}}}});
  Client client(foundationkit::testing::testDeviceInfo(), fake.trusting());
  EXPECT_EQ(client.baseUrl(), std::nullopt);
  // Unlike the text that is not UTF-8, this failure arrives through the usual asynchronous path,
  // as `send` insists on a callback off the main thread.
  const Outcome outcome = send(client);
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(outcome.failureError().message(), "service not configured");
  EXPECT_EQ(fake.server().answeredCount(), 0);
}

TEST_F(SynonymsAPIClientTest, TlsIsVerifiedAgainstTheSystemStore) {
  // Made without the fixture's trusting configuration, so the test server's certificate is not
  // accepted. The connection fails before a request is sent, and the handler records nothing.
  Client systemStore(foundationkit::testing::testDeviceInfo());
  const Outcome refused = send(systemStore);
  ASSERT_TRUE(refused.isFailure());
  EXPECT_EQ(received.count(), 0u);
}

TEST_F(SynonymsAPIClientTest, AReleasedClientStillAnswersOnce) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Holds the reply back until the client has been destroyed. Without this wait the answer could
  // arrive while the client still exists, and the test would prove nothing.
  fake.server().handle("/contextual_synonyms/v1", [&](const ReceivedRequest&) {
    released.wait();
    return answer;
  });
  // Lives outside the client's block because the callback writes to it after the client is gone.
  Recorder<Outcome> outcomes;
  {
    Client client(foundationkit::testing::testDeviceInfo(), fake.trusting());
    client.synonyms("The house is big.", 13, 16, LanguageKey::en,
                    [&](Outcome outcome) { outcomes.record(outcome); });
  }
  // Lets the handler answer only now that the client's block has ended.
  release.set_value();
  ASSERT_TRUE(outcomes.waitForCount(1));
  EXPECT_TRUE(outcomes.entries().at(0).value.isSuccess());
  EXPECT_FALSE(outcomes.waitForCount(2, std::chrono::milliseconds(50)));
}

TEST(SynonymsAPIClientEndpointTest, EndpointFromTheConfiguration) {
  struct Case {
    nlohmann::json entries;
    std::optional<std::string> url;
  };
  // The key is percent-encoded, so the space becomes %20 and "&" becomes %26 and cannot start
  // another query parameter. The slash at the end of the base is not doubled before the path.
  const Case cases[] = {
      {nlohmann::json::object(), std::nullopt},
      {{{"textChecking", {{"base", "https://"}, {"key", "k"}}}}, std::nullopt},
      {{{"textChecking", {{"base", "https://api.example.com/"}, {"key", "a b&c"}}}},
       "https://api.example.com/contextual_synonyms/v1?key=a%20b%26c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.dump());
    const auto url = Client::endpointUrl(foundationkit::Configuration(c.entries));
    EXPECT_EQ(url ? std::optional(url->text()) : std::nullopt, c.url);
  }
}

}  // namespace
}  // namespace stilora
