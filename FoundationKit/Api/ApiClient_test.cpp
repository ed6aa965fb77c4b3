/*
 * Exercises the endpoints and both kinds of API client end to end, with requests going over real
 * sessions to servers on the local machine. Paths under "/echo" answer with a description of the
 * request, which shows what was sent; paths under "/scripted" give the answer registered under
 * that name, which shows how a client judges it. The fixture's helpers turn the asynchronous sends
 * into blocking calls, and its fixed US locale keeps the China host out unless a test sets another
 * locale.
 */
#include "FoundationKit/Api/ApiClient.h"

#include <gtest/gtest.h>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "FoundationKit/Api/CodableHttpApiClient.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Json/JSONError.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TestCertificates.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace foundationkit {
namespace {

using platform::net::Request;
using platform::net::Url;
using platform::net::testing::LocalServer;
using platform::net::testing::Recorder;
using platform::net::testing::ScriptedResponse;
using platform::text::Locale;
using platform::text::testing::FixedLocaleEnvironment;

// The default configuration names no CA file, so a session made without an argument depends on the
// configured one, which TheConfiguredCaFileAddsTrust needs.
std::shared_ptr<HttpSession> newSession(platform::net::SessionConfiguration configuration = {}) {
  return std::make_shared<HttpSession>(std::move(configuration), true, TranslationApp::stilora,
                                       testing::testDeviceInfo());
}

// A correction as the text-checking API sends it, in both key styles.
struct Correction {
  std::string originalText;
  int64_t startIndex = 0;
  std::optional<std::string> replacementText;
  friend bool operator==(const Correction&, const Correction&) = default;
};
void to_json(nlohmann::json& out, const Correction& c) {
  out = {{"originalText", c.originalText}, {"startIndex", c.startIndex}};
  // An absent replacement is left out instead of being written as null. Reading accepts both
  // forms, since decodeValueIfPresent gives nullopt for a missing key and for null.
  if (c.replacementText) out["replacementText"] = *c.replacementText;
}
void from_json(const nlohmann::json& in, Correction& c) {
  // These keys are camelCase only. An answer in snake_case reaches them because the decoder
  // converts the keys of the whole document before from_json runs.
  c.originalText = decodeValue<std::string>(in, "originalText");
  c.startIndex = decodeValue<int64_t>(in, "startIndex");
  c.replacementText = decodeValueIfPresent<std::string>(in, "replacementText");
}

// An answer type whose fields are all optional, so an error body decodes too.
struct Suggestions {
  std::optional<std::vector<Correction>> corrections;
};
void from_json(const nlohmann::json& in, Suggestions& s) {
  // An object without "corrections", such as {"message": "overloaded"}, decodes without an error
  // and leaves the field empty. The status tests rely on this: decoding alone could not tell such
  // a body from a real answer.
  s.corrections = decodeValueIfPresent<std::vector<Correction>>(in, "corrections");
}

class ApiClientTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  LocalServer server;
  FixedLocaleEnvironment locale{Locale::fromIdentifier("en_US"), "Europe/Berlin"};

  template <typename T>
  platform::Result<T> sendAndWait(CodableHttpApiClient& client, const Request& request) {
    // The callback holds the recorder by reference, so this function has to wait for the answer
    // before the recorder goes out of scope.
    Recorder<platform::Result<T>> recorder;
    client.send<T>(request, std::function<void(platform::Result<T>)>(
                                [&](platform::Result<T> result) { recorder.record(result); }));
    // EXPECT_TRUE records a failed wait but does not leave the function; the at(0) below is then
    // reached with no entry to return.
    EXPECT_TRUE(recorder.waitForCount(1));
    return recorder.entries().at(0).value;
  }

  platform::Result<Json> sendJson(JsonHttpApiClient& client, const Request& request) {
    Recorder<platform::Result<Json>> recorder;
    // The parameter type of the lambda picks the JSON overload of send; one taking a
    // Result<HttpResponse> would pick the raw HTTP overload.
    client.send(request, [&](platform::Result<Json> result) { recorder.record(result); });
    EXPECT_TRUE(recorder.waitForCount(1));
    return recorder.entries().at(0).value;
  }
};

TEST_F(ApiClientTest, EndpointsAreHttpsOnTheConfiguredHosts) {
  testing::ScopedConfiguration configuration(home.path(),
                                             {{"api",
                                               {{"secureHost", "api.stilora.test"},
                                                {"chinaHost", "api.stilora-china.test"},
                                                {"fallbackHost", "api.stilora.test"},
                                                {"stagingHost", "staging.stilora.test"},
                                                {"medicalHost", "medical.stilora.test"},
                                                {"marketingHost", "marketing.test"}}}});
  EXPECT_EQ(secureApiEndpoint("/v3").path(), "https://api.stilora.test/v3");
  EXPECT_EQ(fallbackApiEndpoint("/v3").path(), "https://api.stilora.test/v3");  // not plain http
  EXPECT_EQ(stagingApiEndpoint("/v3").path(), "https://staging.stilora.test/v3");
  EXPECT_EQ(medicalApiEndpoint("/v1").path(), "https://medical.stilora.test/v1");
  EXPECT_EQ(marketingApiEndpoint("/api").path(), "https://marketing.test/api");
  // The parsed URL gives back the path exactly as it was passed in, without the host.
  EXPECT_EQ(secureApiEndpoint("/v4/packs/translation").url()->path(), "/v4/packs/translation");
  {
    // The China locale holds for this block only. secureApiEndpoint looks at the region on each
    // call, so the same configuration now yields the other host.
    FixedLocaleEnvironment china(Locale::fromIdentifier("zh_CN"), "Asia/Shanghai");
    const auto endpoint = secureApiEndpoint("/v3");
    EXPECT_EQ(endpoint.path(), "https://api.stilora-china.test/v3");
    EXPECT_EQ(endpoint.url()->scheme(), "https");
    EXPECT_EQ(endpoint.url()->host(), "api.stilora-china.test");
    EXPECT_EQ(endpoint.url()->path(), "/v3");
    // The fallback endpoint is built without the region replacement, so it keeps its host even for
    // a Chinese user.
    EXPECT_EQ(fallbackApiEndpoint("/v3").path(), "https://api.stilora.test/v3");
  }
}

TEST_F(ApiClientTest, AnUnconfiguredServiceSendsNothing) {
  testing::ScopedConfiguration configuration(home.path(), {{"api", {{"stagingHost", ""}}}});
  const auto endpoint = stagingApiEndpoint("/v3");
  EXPECT_EQ(endpoint.url(), std::nullopt);
  // The absent URL becomes the client's base, and building a request from it must still work. The
  // failure arrives through the completion like any other answer, which is why sendJson can wait
  // for it.
  ApiClient client(endpoint.url(), newSession());
  const auto result = sendJson(client, client.post("texts/translate", std::nullopt, {}));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.failureError().message(), "service not configured");
  EXPECT_EQ(server.answeredCount(), 0);
}

// The configuration points the secure host at the local HTTPS server; the
// whole path from endpoint to answer runs over verified TLS.
TEST_F(ApiClientTest, SecureEndpointOverLocalTls) {
  // The certificate files are created below the temporary home, and the server and the session
  // both take their paths from the same set.
  const auto certificates = platform::net::testing::TestCertificates::create(home.path() / "tls");
  LocalServer secure({.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)});
  testing::ScopedConfiguration configuration(
      home.path(), {{"api", {{"secureHost", "127.0.0.1:" + std::to_string(secure.port())}}}});
  platform::net::SessionConfiguration trusting;
  // The test certificate is verified against this CA file, so the request succeeds with
  // certificate checks still in force.
  trusting.caFile = certificates.caFile;
  ApiClient client(secureApiEndpoint("/echo/v3").url(), newSession(trusting));
  const auto result = sendJson(client, client.get("texts/translate"));
  ASSERT_TRUE(result.isSuccess()) << result.failureError().message();
  const nlohmann::json& echo = result.successValue().json();
  // The base path is kept and the request path is joined to it with a slash: "/echo/v3" and
  // "texts/translate" give "/echo/v3/texts/translate".
  EXPECT_EQ(echo["path"], "/echo/v3/texts/translate");
  // The identifier comes from the device info that newSession hands to the session; no caller sets
  // this header itself.
  EXPECT_EQ(echo["headers"]["GUDID"], testing::testDeviceInfo().identifier);
}

// The configured CA file is trusted by every session that names none of
// its own; without it the same server is refused.
TEST_F(ApiClientTest, TheConfiguredCaFileAddsTrust) {
  const auto certificates = platform::net::testing::TestCertificates::create(home.path() / "tls");
  LocalServer secure({.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)});
  const std::string host = "127.0.0.1:" + std::to_string(secure.port());
  for (const bool trusted : {true, false}) {
    SCOPED_TRACE(trusted);
    nlohmann::json entries = {{"api", {{"secureHost", host}}}};
    if (trusted) entries["net"] = {{"caFile", certificates.caFile.string()}};
    // The configuration is set up anew in each pass and before the session is made, so each
    // session is created under the trust setting of its own pass.
    testing::ScopedConfiguration configuration(home.path(), entries);
    // One server serves both passes, so its running count is compared with the value at the start
    // of the pass. The refused connection must add 0, which shows that the request never got as
    // far as an answer.
    const int answered = secure.answeredCount();
    ApiClient client(secureApiEndpoint("/echo/v3").url(), newSession());
    const auto result = sendJson(client, client.get("texts/translate"));
    EXPECT_EQ(result.isSuccess(), trusted);
    EXPECT_EQ(secure.answeredCount() - answered, trusted ? 1 : 0);
  }
}

TEST_F(ApiClientTest, JsonClientJudgesTheAnswer) {
  server.script("created", {201, R"({"id": 1})"});
  server.script("no-content", {204, ""});
  server.script("error-object", {200, R"({"error": {"code": 7, "message": "x"}})"});
  server.script("not-found", {404, R"({"detail": "gone"})"});
  // The base ends in "/scripted", so get("created") asks for "/scripted/created" and receives the
  // answer registered as "created".
  ApiClient client(Url::parse(server.url("/scripted")), newSession());

  const auto created = sendJson(client, client.get("created"));
  ASSERT_TRUE(created.isSuccess());
  EXPECT_EQ(created.successValue().json()["id"], 1);

  // 204 is not among the accepted statuses 200 and 201, yet the error is the serialization one:
  // the empty body fails to parse, and that takes precedence over the status.
  const auto empty = sendJson(client, client.get("no-content"));
  ASSERT_TRUE(empty.isFailure());
  EXPECT_EQ(empty.failureError().domain(), Json::serializationErrorDomain);

  // Status 200 does not make this a success. A body with an "error" object becomes an
  // HttpResponse::Error holding its code 7 and message "x".
  const auto apiError = sendJson(client, client.get("error-object"));
  ASSERT_TRUE(apiError.isFailure());
  ASSERT_TRUE(apiError.failureError().as<HttpResponse::Error>());
  EXPECT_EQ(*apiError.failureError().as<HttpResponse::Error>(), HttpResponse::Error(7, "x"));

  // This body is valid JSON but no API error, so the status decides, and 404 becomes the error
  // code in the client's own domain.
  const auto notFound = sendJson(client, client.get("not-found"));
  ASSERT_TRUE(notFound.isFailure());
  EXPECT_EQ(notFound.failureError().domain(), JsonHttpApiClient::errorDomain);
  EXPECT_EQ(notFound.failureError().code(), 404);
}

TEST_F(ApiClientTest, JsonSerialize) {
  ApiClient client(Url::parse(server.url("")), newSession());
  // A bare string is valid JSON, but serialize takes only an object or an array at the top.
  const auto text = client.serialize("bare text");
  ASSERT_TRUE(text.isFailure());
  const JSONError* error = text.failureError().as<JSONError>();
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->get<JSONError::InvalidType>());
  // nlohmann-json reads a list of pairs that start with a string as an object, so the outer braces
  // make an object, while {1, 2} stays an array.
  const auto object = client.serialize({{"a", 1}, {"b", {1, 2}}});
  ASSERT_TRUE(object.isSuccess());
  EXPECT_EQ(std::string(object.successValue().begin(), object.successValue().end()),
            R"({"a":1,"b":[1,2]})");
  EXPECT_EQ(client.deserialize({'[', '1', ']'}).successValue().form(), Json::Form::array);
  // deserialize refuses a lone number too, unlike the codable client, which accepts the body 3 in
  // CodableDeserialize.
  EXPECT_TRUE(client.deserialize({'5'}).isFailure());
}

TEST_F(ApiClientTest, CodableClientWithEachKeyStyle) {
  const Correction correction{"teh", 4, "the"};
  // Both passes send and expect the same Correction; only the spelling of the keys on the wire
  // differs, so the type itself needs no knowledge of the style.
  for (bool snake : {false, true}) {
    SCOPED_TRACE(snake ? "snake_case" : "default keys");
    CodableHttpApiClient client(Url::parse(server.url("/echo")), newSession());
    if (snake) {
      client.encoder.keyEncodingStrategy = KeyEncodingStrategy::convertToSnakeCase;
      client.decoder.keyDecodingStrategy = KeyDecodingStrategy::convertFromSnakeCase;
    }
    // Encoding: the body the server receives.
    const auto body = client.encoder.encode(correction);
    ASSERT_TRUE(body.isSuccess());
    // The body is encoded beforehand with the client's own encoder and posted as finished bytes.
    // Asking for nlohmann::json as the answer type returns the echo without a fixed shape.
    const auto echoed = sendAndWait<nlohmann::json>(
        client, client.post("check", std::nullopt, body.successValue()));
    ASSERT_TRUE(echoed.isSuccess()) << echoed.failureError().message();
    // The echo holds the sent body as a text value, hence the second parse. The snake_case decoder
    // rewrites object keys but not text values, so the keys inside this text are still as the
    // server received them.
    const auto sent = nlohmann::json::parse(echoed.successValue()["body"].get<std::string>());
    // Exactly one spelling may be present: in the snake pass "original_text" and not
    // "originalText", in the other pass the reverse.
    EXPECT_EQ(sent.contains("original_text"), snake);
    EXPECT_EQ(sent.contains("originalText"), !snake);

    // Decoding: an answer in the server's key style.
    const std::string name = snake ? "snake" : "camel";
    server.script(name, {200, snake ? R"({"original_text": "teh", "start_index": 4,
                                         "replacement_text": "the"})"
                                    : R"({"originalText": "teh", "startIndex": 4,
                                         "replacementText": "the"})"});
    CodableHttpApiClient scripted(Url::parse(server.url("/scripted")), newSession());
    // The second client differs in its base URL, so the decoder with its key strategy has to be
    // copied over; its encoder is not needed for a get.
    scripted.decoder = client.decoder;
    const auto decoded = sendAndWait<Correction>(scripted, scripted.get(name));
    ASSERT_TRUE(decoded.isSuccess()) << decoded.failureError().message();
    EXPECT_EQ(decoded.successValue(), correction);
  }
}

TEST_F(ApiClientTest, CodableClientJudgesTheStatusFirst) {
  server.script("empty", {200, ""});
  server.script("not-json", {200, "<html>"});
  server.script("not-found", {404, R"({"corrections": []})"});
  server.script("server-error", {500, R"({"message": "overloaded"})"});
  server.script("api-error", {503, R"({"error": {"code": 42, "message": "maintenance"}})"});
  server.script("ok", {200, R"({"corrections": [{"originalText": "a", "startIndex": 0}]})"});
  CodableHttpApiClient client(Url::parse(server.url("/scripted")), newSession());

  // An empty body under status 200 has its own error domain, apart from the DecodingError that
  // malformed text gives below.
  const auto empty = sendAndWait<Suggestions>(client, client.get("empty"));
  ASSERT_TRUE(empty.isFailure());
  EXPECT_EQ(empty.failureError().domain(), CodableHttpApiClient::CodableError::errorDomain);

  const auto notJson = sendAndWait<Suggestions>(client, client.get("not-json"));
  ASSERT_TRUE(notJson.isFailure());
  EXPECT_EQ(notJson.failureError().as<DecodingError>()->kind, DecodingError::Kind::dataCorrupted);

  // Bodies that would decode as the answer type are failures under a failed
  // status, carrying the status and the server's text.
  struct Case {
    const char* name;
    int64_t code;
    const char* body;
  };
  // The reason text is compared with the body, so the bodies here must match the ones scripted
  // above character for character.
  for (const Case& c : {Case{"not-found", 404, R"({"corrections": []})"},
                        Case{"server-error", 500, R"({"message": "overloaded"})"}}) {
    SCOPED_TRACE(c.name);
    const auto result = sendAndWait<Suggestions>(client, client.get(c.name));
    ASSERT_TRUE(result.isFailure());
    const platform::Error& error = result.failureError();
    EXPECT_EQ(error.domain(), CodableHttpApiClient::errorDomain);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(*error.userInfoText(kLocalizedFailureReasonKey), c.body);
    EXPECT_TRUE(error.userInfoBytes(kOriginalHttpResponseData));
  }
  // An API error in the body outranks the status: the caller gets code 42 from the body, not 503.
  const auto apiError = sendAndWait<Suggestions>(client, client.get("api-error"));
  ASSERT_TRUE(apiError.isFailure());
  EXPECT_EQ(*apiError.failureError().as<HttpResponse::Error>(),
            HttpResponse::Error(42, "maintenance"));

  // The scripted correction has no "replacementText", which is allowed because that field is
  // optional.
  const auto ok = sendAndWait<Suggestions>(client, client.get("ok"));
  ASSERT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.successValue().corrections->at(0).originalText, "a");

  // The success and error handlers form.
  Recorder<std::string> handled;
  // Both handlers write to one recorder, so a call to the wrong one shows up as "success" in place
  // of "500".
  client.send<Suggestions>(
      client.get("server-error"), [&](const Suggestions&) { handled.record("success"); },
      [&](const platform::Error& error) { handled.record(std::to_string(error.code())); });
  ASSERT_TRUE(handled.waitForCount(1));
  EXPECT_EQ(handled.entries()[0].value, "500");
}

TEST_F(ApiClientTest, CodableDeserialize) {
  CodableHttpApiClient client(Url::parse(server.url("")), newSession());
  // Empty decodes from any JSON value, but with no data at all there is no value to decode, so
  // this still fails.
  EXPECT_EQ(client.deserialize<Empty>(std::nullopt).failureError().domain(),
            CodableHttpApiClient::CodableError::errorDomain);
  // An object, an array and a lone number all pass, because the parser takes any value at the top
  // and Empty ignores what it is given.
  for (const char* body : {"{}", "[1]", "3"}) {
    EXPECT_TRUE(
        client.deserialize<Empty>(platform::net::Bytes(body, body + strlen(body))).isSuccess())
        << body;
  }
}

}  // namespace
}  // namespace foundationkit
