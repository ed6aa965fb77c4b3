/*
 * Runs the autocorrect client end to end against a local HTTP server and checks the request it
 * sends, the answers it decodes and the errors it reports. The fixture's handler records each
 * request and returns whatever `answer` holds, so a test sets `answer`, calls send() and inspects
 * the single outcome. Configuration comes before the client throughout, because the client's
 * constructor already takes its endpoint from it. Endpoint building and the values derived from an
 * edit are tested at the end without a server.
 */
#include "StiloraKeyboard/TextEngine/AutocorrectionAPIClient.h"

#include <gtest/gtest.h>

#include <future>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Http/Header.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

namespace stilora {
namespace {

using Client = AutocorrectionAPIClient;
using platform::net::testing::LocalServer;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::Recorder;
using platform::net::testing::ScriptedResponse;
using translationkit::DialectKey;
using Outcome = platform::Result<Client::Response>;

// Characters a query value must escape, so the test sees the key encoded.
constexpr const char* kDummyKey = "dummy-key+0123=ab";
// In the encoded form "+" becomes %2B and "=" becomes %3D, while "-" stays as it is. A bare "+" in
// a query is commonly read as a space, which would change the key.
constexpr const char* kEncodedKey = "dummy-key%2B0123%3Dab";

// A constructor taking a URL and a session would let a caller send texts to some other endpoint,
// so the build stops if one becomes available.
static_assert(!std::is_constructible_v<Client, std::optional<platform::net::Url>,
                                       std::shared_ptr<foundationkit::HttpSession>>,
              "every client talks to the autocorrect endpoint");

class AutocorrectionAPIClientTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home{"org.stilora.autocorrect-tests"};
  platform::net::testing::TemporaryFolder folder;
  LocalServer server;
  Recorder<ReceivedRequest> received;
  // A small body that still decodes: the result list may be empty, but a missing total_time, for
  // one, makes decoding fail.
  ScriptedResponse answer{200, R"({"dialect":"en","total_time":0.1,"text":"x","result":[]})"};

  void SetUp() override {
    // `answer` is read when a request arrives, so a later assignment takes effect without
    // registering the handler again. Recording comes before the return, so a request is already
    // counted once its outcome reaches the test.
    server.handle("/autocorrect/v1", [this](const ReceivedRequest& request) {
      received.record(request);
      return answer;
    });
  }

  // The caller keeps the returned object in a local declared before the client, so the
  // configuration is there when the client is built and for as long as it is used.
  std::unique_ptr<foundationkit::testing::ScopedConfiguration> configure(
      const std::string& base, const std::string& key = kDummyKey) {
    return std::make_unique<foundationkit::testing::ScopedConfiguration>(
        folder.path(), nlohmann::json{{"textChecking", {{"base", base}, {"key", key}}}});
  }

  // Sends once and waits for the one callback; fails the test on a second.
  Outcome send(Client& client, const std::string& text = "I is here.",
               DialectKey dialect = DialectKey::en_au) {
    // The checks here are EXPECT because gtest's fatal ASSERT macros only compile in functions
    // that return void.
    Recorder<Outcome> outcomes;
    client.autocorrect(text, dialect, [&](Outcome outcome) { outcomes.record(outcome); });
    EXPECT_TRUE(outcomes.waitForCount(1));
    // A wait for a second callback that is meant to run out: every good send therefore takes at
    // least 50 ms. Failures pass through the same checks, so they too must arrive once and off the
    // main thread.
    EXPECT_FALSE(outcomes.waitForCount(2, std::chrono::milliseconds(50)));
    EXPECT_FALSE(outcomes.entries().at(0).onMain);
    return outcomes.entries().at(0).value;
  }
};

TEST_F(AutocorrectionAPIClientTest, RequestShape) {
  auto config = configure(server.baseUrl());
  const foundationkit::DeviceInfo device = foundationkit::testing::testDeviceInfo();
  Client client(device);
  struct Case {
    DialectKey dialect;
    std::string text;
    const char* language;
  };
  // The dialect is sent as its bare language, so en_au becomes "en" and es_us becomes "es". The
  // texts hold quotes, a newline, an accented letter and an emoji, all of which must survive JSON
  // encoding.
  const Case cases[] = {
      {DialectKey::en_au, "I is here.", "en"},
      {DialectKey::de, "Ich bin \"da\"\n", "de"},
      {DialectKey::es_us, "Buenos d\u00edas \U0001F600", "es"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Requests pile up over the loop, so the count is compared with the one before this send:
    // exactly one more must have arrived. Being an ASSERT, that check also keeps back() from
    // running on an empty list.
    const size_t before = received.count();
    EXPECT_TRUE(send(client, c.text, c.dialect).isSuccess());
    ASSERT_EQ(received.count(), before + 1);
    const ReceivedRequest request = received.entries().back().value;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/autocorrect/v1");
    EXPECT_EQ(request.query, std::string("key=") + kEncodedKey);
    // Comparing parsed JSON leaves key order and the style of escaping free, yet an additional or
    // missing key still fails.
    EXPECT_EQ(nlohmann::json::parse(request.body),
              (nlohmann::json{{"dialect", c.language}, {"text", c.text}}));
    EXPECT_EQ(request.header("User-Agent"), device.userAgent());
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    for (const auto& [name, value] : device.httpHeaders()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(request.header(name), value);
    }
  }
}

TEST_F(AutocorrectionAPIClientTest, Answers) {
  auto config = configure(server.baseUrl());
  Client client(foundationkit::testing::testDeviceInfo());
  struct Case {
    const char* name;
    const char* body;
    // Edits are listed as new start, new end, new text, old start, old end, old text, type and
    // sentence range. The times used, 0, 0.25 and 1, are exact in a float, so plain equality
    // works. The score stays text: "0.93" is not turned into a number.
    Client::Response expected;
  };
  const Case cases[] = {
      {"empty result list",
       R"({"dialect":"en","total_time":0.25,"text":"Hi there","result":[]})",
       {"en", 0.25f, "Hi there", {}}},
      {"full answer",
       R"({"dialect":"en","total_time":1,"text":"I is here.","result":[
            {"corrected_text":"I am here.","score":"0.93","edits":[
              {"c_start":2,"c_end":4,"c_str":"am","o_start":2,"o_end":4,"o_str":"is",
               "type":"R:VERB:SVA","sentence_range":[0,10]}]},
            {"corrected_text":"I'm here.","score":"0.2","edits":[]}]})",
       {"en",
        1.0f,
        "I is here.",
        {{"I am here.",
          "0.93",
          {{2, 4, "am", 2, 4, "is", "R:VERB:SVA", keyboardkit::Range<int64_t>(0, 10)}}},
         {"I'm here.", "0.2", {}}}}},
      {"edit with offsets and new text only",
       R"({"dialect":"en","total_time":0,"text":"a","result":[
            {"corrected_text":"b","score":"1","edits":[{"o_start":0,"o_end":1,"c_str":"b"}]}]})",
       {"en",
        0.0f,
        "a",
        {{"b",
          "1",
          {{std::nullopt, std::nullopt, "b", 0, 1, std::nullopt, std::nullopt, std::nullopt}}}}}},
      {"nulls are absent",
       R"({"dialect":"en","total_time":0,"text":"a","result":[
            {"corrected_text":"a","score":"1","edits":[{"c_start":null,"c_end":null,
              "c_str":null,"o_start":null,"o_end":null,"o_str":null,"type":null,
              "sentence_range":null}]}]})",
       {"en", 0.0f, "a", {{"a", "1", {Client::Edit{}}}}}},
      {"camelCase keys match too",
       R"({"dialect":"en","totalTime":0,"text":"a","result":[
            {"correctedText":"a","score":"1","edits":[{"oStart":0,"oEnd":0,"oStr":""}]}]})",
       {"en",
        0.0f,
        "a",
        {{"a",
          "1",
          {{std::nullopt, std::nullopt, std::nullopt, 0, 0, "", std::nullopt, std::nullopt}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = ScriptedResponse(200, c.body);
    const Outcome outcome = send(client);
    ASSERT_TRUE(outcome.isSuccess()) << outcome.failureError().message();
    EXPECT_EQ(outcome.successValue(), c.expected);
  }
}

// One bad field fails the whole answer, even deep inside an edit; no partial result is handed
// over.
TEST_F(AutocorrectionAPIClientTest, BadAnswersFailOnce) {
  auto config = configure(server.baseUrl());
  Client client(foundationkit::testing::testDeviceInfo());
  const std::string good = R"({"dialect":"en","total_time":0.1,"text":"x","result":[]})";
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::string domain;
    // Without a value only the domain would be compared; each row below gives one.
    std::optional<int64_t> code;
  };
  const std::string decoding(foundationkit::DecodingError::errorDomain);
  const std::string status(foundationkit::CodableHttpApiClient::errorDomain);
  // Decoding errors carry 0 for a missing key, 1 for a value of the wrong type, and 3 for broken
  // JSON or a range that is reversed or has three numbers. Cutting three characters from `good`
  // removes "[]}" and leaves "result" without a value. The 500 row has a body that would decode,
  // which shows that the status decides first; likewise an empty 404 reports its status and not
  // the empty body.
  const Case cases[] = {
      {"missing total_time", {200, R"({"dialect":"en","text":"x","result":[]})"}, decoding, 0},
      {"score as a number",
       {200, R"({"dialect":"en","total_time":0,"text":"x","result":[
                 {"corrected_text":"x","score":0.5,"edits":[]}]})"},
       decoding,
       1},
      {"sentence_range upside down",
       {200, R"({"dialect":"en","total_time":0,"text":"x","result":[
                 {"corrected_text":"x","score":"1","edits":[{"sentence_range":[3,1]}]}]})"},
       decoding,
       3},
      {"sentence_range of three",
       {200, R"({"dialect":"en","total_time":0,"text":"x","result":[
                 {"corrected_text":"x","score":"1","edits":[{"sentence_range":[1,2,3]}]}]})"},
       decoding,
       3},
      {"offset as a text",
       {200, R"({"dialect":"en","total_time":0,"text":"x","result":[
                 {"corrected_text":"x","score":"1","edits":[{"o_start":"2"}]}]})"},
       decoding,
       1},
      {"truncated JSON", {200, good.substr(0, good.size() - 3)}, decoding, 3},
      {"not JSON", {200, "<html>busy</html>", "text/html"}, decoding, 3},
      {"empty body",
       {200, ""},
       std::string(foundationkit::CodableHttpApiClient::CodableError::errorDomain),
       0},
      {"500 whose body decodes", {500, good}, status, 500},
      {"404 without body", {404, ""}, status, 404},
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

TEST_F(AutocorrectionAPIClientTest, NothingListeningIsOneTransportFailure) {
  // Starting a server and stopping it yields an address whose port was free a moment ago, so the
  // connection is refused instead of reaching a stranger.
  LocalServer gone;
  const std::string base = gone.baseUrl();
  gone.stop();
  auto config = configure(base);
  Client client(foundationkit::testing::testDeviceInfo());
  const Outcome outcome = send(client);
  ASSERT_TRUE(outcome.isFailure());
  EXPECT_EQ(platform::net::UrlError::codeOf(outcome.failureError()),
            platform::net::UrlError::Code::cannotConnectToHost);
}

// A missing host is no error at construction: the client is built with no base URL, and the
// failure only appears when something is sent.
TEST_F(AutocorrectionAPIClientTest, NoHostConfiguredSendsNothing) {
  for (const char* base : {"https://", ""}) {
    SCOPED_TRACE(base);
    auto config = configure(base);
    Client client(foundationkit::testing::testDeviceInfo());
    EXPECT_EQ(client.baseUrl(), std::nullopt);
    const Outcome outcome = send(client);
    ASSERT_TRUE(outcome.isFailure());
    EXPECT_EQ(outcome.failureError().message(), "service not configured");
    EXPECT_EQ(outcome.failureError().domain(), foundationkit::HttpSessionError::errorDomain);
  }
  EXPECT_EQ(server.answeredCount(), 0);
}

TEST_F(AutocorrectionAPIClientTest, ATextThatCannotBeEncodedFailsAtOnce) {
  auto config = configure(server.baseUrl());
  Client client(foundationkit::testing::testDeviceInfo());
  int calls = 0;
  std::optional<Outcome> outcome;
  // The byte 0xFF never occurs in UTF-8, so no JSON body can be made. send() is not used because
  // the callback must already have run when autocorrect returns; a plain counter checked right
  // after the call proves that.
  client.autocorrect("not UTF-8: \xff", DialectKey::en_us, [&](Outcome o) {
    ++calls;
    outcome = std::move(o);
  });
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->isFailure());
  EXPECT_EQ(server.answeredCount(), 0);
}

TEST_F(AutocorrectionAPIClientTest, ASlowAnswerLeavesTheMainLoopFree) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Takes the place of the handler from SetUp on the same path and holds the answer back until the
  // promise is fulfilled, so the test decides when the request ends.
  server.handle("/autocorrect/v1", [&](const ReceivedRequest&) {
    released.wait();
    return answer;
  });
  auto config = configure(server.baseUrl());
  Client client(foundationkit::testing::testDeviceInfo());
  Recorder<Outcome> outcomes;
  client.autocorrect("Slow one.", DialectKey::en_us,
                     [&](Outcome outcome) { outcomes.record(outcome); });

  auto& main = platform::dispatch::RunLoop::main();
  int served = 0;
  // These blocks can only run if autocorrect returned without blocking and the main loop is free.
  // The zero count after them shows that the request was still open while they ran.
  for (int i = 0; i < 3; ++i) main.async([&] { ++served; });
  EXPECT_TRUE(main.runUntil([&] { return served == 3; }, 5));
  EXPECT_EQ(outcomes.count(), 0u);

  // The release has to follow the zero check, or the answer could arrive first and make it fail by
  // chance. It has to precede the wait, which could otherwise never be met.
  release.set_value();
  EXPECT_TRUE(outcomes.waitForCount(1));
  EXPECT_TRUE(outcomes.entries().at(0).value.isSuccess());
}

TEST_F(AutocorrectionAPIClientTest, VerifiedTls) {
  const auto certificates = platform::net::testing::TestCertificates::create(folder.path() / "ca");
  LocalServer secure({.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)});
  secure.handle("/autocorrect/v1", [&](const ReceivedRequest&) { return answer; });
  auto config = configure(secure.baseUrl());

  // Both clients use the same server and configuration and differ only in the CA file, so the
  // refusal further down can only come from trust in the certificate.
  platform::net::SessionConfiguration trusting;
  trusting.caFile = certificates.caFile;
  Client trustingClient(foundationkit::testing::testDeviceInfo(), trusting);
  const Outcome ok = send(trustingClient);
  EXPECT_TRUE(ok.isSuccess()) << ok.failureError().message();

  // The system's store does not know the test CA: verification is on.
  Client systemStore(foundationkit::testing::testDeviceInfo());
  const Outcome refused = send(systemStore);
  ASSERT_TRUE(refused.isFailure());
  EXPECT_EQ(platform::net::UrlError::codeOf(refused.failureError()),
            platform::net::UrlError::Code::serverCertificateUntrusted);
}

TEST(AutocorrectionAPIClientEndpointTest, EndpointFromTheConfiguration) {
  struct Case {
    nlohmann::json entries;
    std::optional<std::string> url;
  };
  // A base without a host gives no URL instead of an error. A trailing slash does not double the
  // one before the path, the key "a b&c" becomes "a%20b%26c", and an absent key still leaves
  // "key=" in the query.
  const Case cases[] = {
      {nlohmann::json::object(), std::nullopt},
      {{{"textChecking", {{"base", "https://"}, {"key", "k"}}}}, std::nullopt},
      {{{"textChecking", {{"base", ""}, {"key", "k"}}}}, std::nullopt},
      {{{"textChecking", {{"base", "https://api.example.com"}, {"key", "k"}}}},
       "https://api.example.com/autocorrect/v1?key=k"},
      {{{"textChecking", {{"base", "https://api.example.com/"}, {"key", "a b&c"}}}},
       "https://api.example.com/autocorrect/v1?key=a%20b%26c"},
      {{{"textChecking", {{"base", "http://127.0.0.1:8080"}}}},
       "http://127.0.0.1:8080/autocorrect/v1?key="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.dump());
    const auto url = Client::endpointUrl(foundationkit::Configuration(c.entries));
    EXPECT_EQ(url ? std::optional(url->text()) : std::nullopt, c.url);
  }
}

TEST(AutocorrectionAPIClientEndpointTest, ABaseThatFormsNoUrlStopsStartUp) {
  const std::string key = "secret-key-that-must-not-show-up-0123456";
  // In turn: no scheme, a scheme other than HTTP, a space in the host, a query already present,
  // and a fragment.
  for (const char* base : {"api.example.com", "ftp://api.example.com", "https://exa mple.com",
                           "https://api.example.com?x=1", "https://api.example.com/#top"}) {
    SCOPED_TRACE(base);
    const foundationkit::Configuration configuration(
        nlohmann::json{{"textChecking", {{"base", base}, {"key", key}}}});
    try {
      Client::endpointUrl(configuration);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      // The message must name the setting at fault but not contain the key, since such messages
      // tend to end up in logs.
      const std::string message = error.what();
      EXPECT_NE(message.find("textChecking.base"), std::string::npos) << message;
      EXPECT_EQ(message.find(key), std::string::npos) << message;
    }
  }
  platform::net::testing::TemporaryFolder folder;
  foundationkit::testing::ScopedConfiguration config(
      folder.path(), {{"textChecking", {{"base", "ftp://x"}, {"key", key}}}});
  // The same error has to leave the constructor, so a bad base shows up when the client is created
  // and not at the first request.
  EXPECT_THROW(Client(foundationkit::testing::testDeviceInfo()), std::invalid_argument);
}

TEST(AutocorrectionAPIClientEditTest, DerivedValues) {
  // Absent texts print as '' and absent offsets as 0, so an empty edit looks the same as one with
  // zero offsets and empty texts. An edit without a type gives the default EditType.
  const Client::Edit full{2, 4, "am", 2, 4, "is", "R:VERB:SVA", std::nullopt};
  EXPECT_EQ(full.debugDescription(), "<Edit 'is' (2-4) -> 'am' (2-4) >");
  EXPECT_EQ(Client::Edit{}.debugDescription(), "<Edit '' (0-0) -> '' (0-0) >");
  EXPECT_EQ(full.editType(),
            (EditType{EditType::Type::subjectVerbAgreement, EditType::Group::replacement}));
  EXPECT_EQ(Client::Edit{}.editType(), EditType{});

  Client::Edit other = full;
  EXPECT_EQ(std::hash<Client::Edit>{}(full), std::hash<Client::Edit>{}(other));
  // Only the sentence range changes, which shows that both equality and the hash take it into
  // account.
  other.sentenceRange = keyboardkit::Range<int64_t>(0, 10);
  EXPECT_NE(full, other);
  EXPECT_NE(std::hash<Client::Edit>{}(full), std::hash<Client::Edit>{}(other));
}

}  // namespace
}  // namespace stilora
