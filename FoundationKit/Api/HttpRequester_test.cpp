/*
 * Checks how verbs, URLs, headers and bodies end up in the requests that HttpRequester builds. A
 * small subclass supplies the base URL from text, and the tests read the finished requests back
 * without sending them.
 */
#include "FoundationKit/Api/HttpRequester.h"

#include <gtest/gtest.h>

namespace foundationkit {
namespace {

struct Requester : HttpRequester {
  // Text that does not parse leaves the base absent, which would act like an unconfigured host.
  explicit Requester(std::string_view base) : base(platform::net::Url::parse(base)) {}
  const std::optional<platform::net::Url>& baseUrl() const override { return base; }
  std::optional<platform::net::Url> base;
};

TEST(HttpVerb, RawValues) {
  struct Case {
    const char* text;
    std::optional<HttpVerb> verb;
  };
  // Matching is exact, case included, so "get" and "Post" give no verb. The reverse direction is
  // checked only for rows that have one.
  const Case cases[] = {
      {"GET", HttpVerb::get},        {"POST", HttpVerb::post},
      {"PUT", HttpVerb::put},        {"PATCH", HttpVerb::patch},
      {"DELETE", HttpVerb::delete_}, {"get", std::nullopt},
      {"Post", std::nullopt},        {"", std::nullopt},
      {"HEAD", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(httpVerbFromString(c.text), c.verb) << c.text;
    if (c.verb) {
      EXPECT_EQ(toString(*c.verb), c.text);
    }
  }
}

TEST(HttpRequester, CreateRequestUrls) {
  struct Case {
    const char* base;
    const char* path;
    const char* url;
  };
  // Exactly one slash joins base and path, whether neither side has it or both do: "/v3/" with
  // "/texts" gives "/v3/texts".
  const Case cases[] = {
      // An empty path keeps the base as it is, API key query included.
      {"https://api.test/v1/check?key=abc", "", "https://api.test/v1/check?key=abc"},
      {"https://api.test", "texts/translate", "https://api.test/texts/translate"},
      {"https://api.test/v3", "texts/translate", "https://api.test/v3/texts/translate"},
      {"https://api.test/v3/", "/texts", "https://api.test/v3/texts"},
      {"https://api.test/v3?key=abc", "texts", "https://api.test/v3/texts?key=abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.path);
    EXPECT_EQ(Requester(c.base).get(c.path).url(), c.url);
  }
}

TEST(HttpRequester, MethodsBodiesAndContentType) {
  const Requester api("https://api.test/v3");
  const platform::net::Bytes body{'{', '}'};
  struct Case {
    platform::net::Request request;
    const char* method;
    std::optional<std::string> contentType;
    bool hasBody;
  };
  // DELETE is the row where content type and body part ways: it has the type but no body. Rows are
  // also used by index further down, so a new one belongs at the end.
  const Case cases[] = {
      {api.get("x"), "GET", std::nullopt, false},
      {api.post("x", std::nullopt, body), "POST", "application/json", true},
      {api.put("x", std::nullopt, body), "PUT", "application/json", true},
      {api.patch("x", std::nullopt, body), "PATCH", "application/json", true},
      {api.delete_("x"), "DELETE", "application/json", false},
      // The header map comes last, so its Content-Type wins (in any case).
      {api.post("x", HeaderMap{{"content-type", "text/plain"}, {"X-Api-Key", "k"}}, body), "POST",
       "text/plain", true},
      {api.get("x", HeaderMap{{"Content-Type", "text/csv"}}), "GET", "text/csv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(c.request.httpMethod(), c.method);
    EXPECT_EQ(c.request.valueForHttpHeaderField("Content-Type"), c.contentType);
    EXPECT_EQ(c.request.httpBody().has_value(), c.hasBody);
    // createRequest sets no timeout, so the request's own default must show through.
    EXPECT_EQ(c.request.timeoutInterval(), platform::net::Request::defaultTimeoutInterval);
  }
  EXPECT_EQ(cases[5].request.valueForHttpHeaderField("X-Api-Key"), "k");
  // Two fields, not three: the lower-case "content-type" replaced the default entry instead of
  // being added beside it.
  EXPECT_EQ(cases[5].request.allHttpHeaderFields().size(), 2u);
}

TEST(HttpRequester, NoBaseUrlGivesARequestWithoutUrl) {
  // Returns a reference to a member, because a temporary optional would be gone before the caller
  // could read it.
  struct Unconfigured : HttpRequester {
    const std::optional<platform::net::Url>& baseUrl() const override { return none; }
    std::optional<platform::net::Url> none;
  };
  // A request without a URL reads back as empty text, and the path "v3/x" is dropped rather than
  // used alone.
  EXPECT_EQ(Unconfigured().post("v3/x", std::nullopt, {}).url(), "");
}

}  // namespace
}  // namespace foundationkit
