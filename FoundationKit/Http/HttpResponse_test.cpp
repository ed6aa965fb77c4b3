/*
 * Checks how a response is judged, printed and built, mostly by comparing whole outcomes.
 * `response` builds the value under test from a status and optional text, and `expectStatusError`
 * checks all the parts of a status error in one place. The cases dwell on the borders: absent
 * against empty bodies, text against bytes that are not UTF-8, and API errors against bodies that
 * only resemble them.
 */
#include "FoundationKit/Http/HttpResponse.h"

#include <gtest/gtest.h>

#include "FoundationKit/Json/JSONError.h"

namespace foundationkit {
namespace {

using platform::net::Bytes;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Keeps no body (`nullopt`) apart from an empty one (""), since the two lead to different results.
HttpResponse response(int64_t status, std::optional<std::string_view> body) {
  std::optional<Bytes> data;
  if (body) data = bytes(*body);
  return HttpResponse(status, std::move(data), platform::net::Request("https://api.test/v3"));
}

constexpr std::string_view kDomain = "test.domain";

// What a status error must hold: the status as code, the reason phrase as
// message, the failure reason and (with a body) the body itself.
void expectStatusError(const platform::Error& error, int64_t status, std::string_view phrase,
                       std::string_view reason, const std::optional<Bytes>& body) {
  EXPECT_EQ(error.domain(), kDomain);
  EXPECT_EQ(error.code(), status);
  EXPECT_EQ(error.message(), phrase);
  // A failed ASSERT leaves only this helper, before the dereference below; the calling test goes
  // on.
  ASSERT_TRUE(error.userInfoText(kLocalizedFailureReasonKey));
  EXPECT_EQ(*error.userInfoText(kLocalizedFailureReasonKey), reason);
  const Bytes* attached = error.userInfoBytes(kOriginalHttpResponseData);
  // Compares presence both ways, so a body attached when none was expected fails too.
  EXPECT_EQ(attached != nullptr, body.has_value());
  // EXPECT does not stop the function, so both sides are tested again before they are
  // dereferenced.
  if (attached && body) {
    EXPECT_EQ(*attached, *body);
  }
}

TEST(HttpResponse, DataResult) {
  struct Case {
    int64_t status;
    std::optional<std::string_view> body;
    std::vector<int64_t> codes;
    bool success;
  };
  const Case cases[] = {
      {204, "", {200, 204}, true},        // present but empty: still a body
      {200, std::nullopt, {200}, false},  // no body is a failure even when listed
      {200, "x", {}, false},              // an empty list matches nothing
      {404, "x", {200}, false},
      {201, "created", {200, 201}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const HttpResponse r = response(c.status, c.body);
    // The explicit span picks the span overload; the braced lists elsewhere go through the
    // `initializer_list` one.
    const auto result = r.dataResult(kDomain, std::span<const int64_t>(c.codes));
    ASSERT_EQ(result.isSuccess(), c.success);
    if (c.success) {
      EXPECT_EQ(result.successValue(), bytes(*c.body));
    } else {
      // The failing rows use only 404 and 200. A failing row with another status needs its own
      // phrase here.
      const std::string phrase = c.status == 404 ? "Not Found" : "OK";
      // With no body the reason falls back to the phrase: the second row expects "OK" as both
      // message and reason.
      expectStatusError(result.failureError(), c.status, phrase, c.body.value_or(phrase), r.data);
    }
  }
  // A body that is not UTF-8 leaves the failure reason empty.
  const HttpResponse binary(500, Bytes{0xFF, 0xFE}, platform::net::Request());
  // The raw bytes must still be attached, though no text could be made of them.
  expectStatusError(binary.dataResult(kDomain, {200}).failureError(), 500, "Internal Server Error",
                    "", binary.data);
}

TEST(HttpResponse, JsonResult) {
  const std::string errorBody = R"({"error": {"code": 7, "message": "x"}})";
  {  // An API error object fails even under a listed status.
    auto result = response(200, errorBody).jsonResult(kDomain, {200});
    ASSERT_TRUE(result.isFailure());
    // The typed error can be recovered from the general one; the checks below read the same values
    // through the general interface, where the code is 7 and not the HTTP status 200.
    const auto* apiError = result.failureError().as<HttpResponse::Error>();
    ASSERT_TRUE(apiError);
    EXPECT_EQ(*apiError, HttpResponse::Error(7, "x"));
    EXPECT_EQ(result.failureError().domain(), HttpResponse::Error::errorDomain);
    EXPECT_EQ(result.failureError().code(), 7);
    EXPECT_EQ(result.failureError().message(), "x");
  }
  // The check passes silently unless code is an integer and message a text.
  for (const char* body :
       {R"({"error": {"code": "7", "message": "x"}})", R"({"error": {"code": 7}})",
        R"({"error": "text"})", R"({"error": {"code": 7, "message": 5}})", R"({"result": 1})"}) {
    SCOPED_TRACE(body);
    // The status is listed and each body parses, so once the API check lets it pass the result is
    // a success.
    auto result = response(200, body).jsonResult(kDomain, {200, 201});
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.successValue().form(), Json::Form::object);
  }
  {
    auto result = response(201, "[1, 2, 3]").jsonResult(kDomain, {200, 201});
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.successValue().form(), Json::Form::array);
  }
  {  // A bare number is not a JSON document here: the parser's error, body attached.
    // The status is listed, so only parsing can cause this failure.
    auto result = response(200, "5").jsonResult(kDomain, {200});
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.failureError().domain(), Json::serializationErrorDomain);
    ASSERT_TRUE(result.failureError().userInfoBytes(kOriginalHttpResponseData));
    EXPECT_EQ(*result.failureError().userInfoBytes(kOriginalHttpResponseData), bytes("5"));
  }
  {  // A failed status with an ordinary object: the status error, reason = body.
    // There is no "error" member, so the API check passes and the unlisted 500 decides.
    const HttpResponse r = response(500, R"({"detail": "boom"})");
    auto result = r.jsonResult(kDomain, {200});
    ASSERT_TRUE(result.isFailure());
    expectStatusError(result.failureError(), 500, "Internal Server Error", R"({"detail": "boom"})",
                      r.data);
  }
  {  // No body at all.
    auto result = response(200, std::nullopt).jsonResult(kDomain, {200});
    ASSERT_TRUE(result.isFailure());
    // The error's code is 200: the missing body caused the failure, not the status.
    expectStatusError(result.failureError(), 200, "OK", "OK", std::nullopt);
  }
}

TEST(HttpResponse, DebugDescription) {
  EXPECT_EQ(response(200, std::nullopt).debugDescription(), "Status Code: 200\n<empty>");
  EXPECT_EQ(response(404, "not here").debugDescription(), "Status Code: 404\nnot here");
  // An empty body prints nothing after the line break, unlike the "<empty>" of an absent one.
  EXPECT_EQ(response(204, "").debugDescription(), "Status Code: 204\n");
  // 0xC3 opens a two-byte UTF-8 sequence that never ends, so the whole body prints as "nil"
  // despite the valid 'a'.
  const HttpResponse binary(500, Bytes{'a', 0xC3}, platform::net::Request());
  EXPECT_EQ(binary.debugDescription(), "Status Code: 500\nnil");
}

TEST(HttpResponse, MadeOnlyFromAnHttpResponse) {
  const platform::net::Request request("https://api.test/v3");
  // The body given here does not help: without an HTTP response there is no status to report.
  auto missing = HttpResponse::make(std::nullopt, request, bytes("x"));
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(missing.failureError().message(), "Invalid HTTPURLResponse");

  // 418 is an error status, yet `make` succeeds because it does not judge statuses.
  platform::net::HttpUrlResponse http{"https://api.test/v3", 418, {}};
  auto made = HttpResponse::make(http, request, std::nullopt);
  ASSERT_TRUE(made.isSuccess());
  EXPECT_EQ(made.successValue().statusCode, 418);
  EXPECT_EQ(made.successValue().request, request);
  // Absent data must stay absent and not become an empty body, which `dataResult` would accept
  // under a listed status.
  EXPECT_FALSE(made.successValue().data);
}

TEST(HttpResponse, ErrorFromJson) {
  // The constructor takes the inner object, without the "error" wrapper that `jsonResult` looks
  // for.
  EXPECT_EQ(HttpResponse::Error(nlohmann::json{{"code", 3}, {"message", "m"}}),
            HttpResponse::Error(3, "m"));
  for (const nlohmann::json& object :
       {nlohmann::json{{"code", 3}}, nlohmann::json{{"code", "3"}, {"message", "m"}},
        nlohmann::json{{"message", "m"}}}) {
    SCOPED_TRACE(object.dump());
    try {
      HttpResponse::Error error(object);
      // Reached only when the constructor failed to throw.
      ADD_FAILURE() << "accepted";
    } catch (const platform::Error& error) {
      EXPECT_EQ(error.domain(), JSONError::errorDomain);
    }
  }
}

}  // namespace
}  // namespace foundationkit
