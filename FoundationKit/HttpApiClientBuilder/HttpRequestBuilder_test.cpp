/*
 * Checks builders and promises end to end: requests go through a real `HttpSession` to a
 * `LocalServer`, and the tests compare what came back. URLs under "/echo" answer with the request
 * itself as JSON, which shows what was sent; those under "/scripted" answer with what `script`
 * stored under that name. Answers arrive on the session's queue, so `Outcomes` records them there
 * and the test thread waits for the first. The fixture keeps hold of that queue, both to check
 * where callbacks ran and to drain it before counting them.
 */
#include "FoundationKit/HttpApiClientBuilder/HttpRequestBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/testing/Threads.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"

namespace foundationkit {
namespace {

using platform::dispatch::SerialQueue;
using platform::net::QueryItem;
using platform::net::Url;
using platform::net::testing::LocalServer;
using platform::net::testing::ScriptedResponse;

// A value whose decoding is counted.
struct Greeting {
  // Shared by the whole process, so a test that reads it must set it to zero first. Atomic because
  // decoding need not happen on the test's thread.
  static inline std::atomic<int> decodes{0};
  std::string text;
  friend bool operator==(const Greeting&, const Greeting&) = default;
};
void from_json(const nlohmann::json& value, Greeting& out) {
  // Counted before the field is read, so an attempt that fails counts as well.
  ++Greeting::decodes;
  out.text = decodeValue<std::string>(value, "text");
}

// Its encoding always fails.
struct Unencodable {};
// Not an error of the JSON library, which is why the last test expects the domain for exceptions
// here and not that of `EncodingError`.
void to_json(nlohmann::json&, const Unencodable&) { throw std::runtime_error("cannot encode"); }

// What one send delivered.
template <typename T>
struct Outcome {
  // `Outcomes` fills either `value` or `error`, never both.
  std::optional<T> value;
  std::optional<platform::Error> error;
  // The queue the callback ran on; the tests only compare its address.
  SerialQueue* queue = nullptr;
};

// Collects what the callbacks of a promise deliver. It keeps all deliveries and not just the
// first, so that a test can prove there was no second one. The callbacks hold `this`, so the
// object must outlive the send.
template <typename T>
class Outcomes {
 public:
  typename HttpRequestPromise<T>::SuccessCallback success() {
    return [this](T value) {
      recorder_.record({std::move(value), std::nullopt, SerialQueue::current()});
    };
  }
  HttpRequestPromiseCore::FailureCallback failure() {
    return [this](const platform::Error& error) {
      recorder_.record({std::nullopt, error, SerialQueue::current()});
    };
  }
  Outcome<T> wait() {
    // A time-out is only noted as a failure here; the function still goes on to read the first
    // entry.
    EXPECT_TRUE(recorder_.waitForCount(1));
    return recorder_.entries().at(0).value;
  }
  // What has arrived so far. To prove that nothing more comes, drain the queue first.
  size_t count() const { return recorder_.count(); }

 private:
  platform::net::testing::Recorder<Outcome<T>> recorder_;
};

// For promises that answer once: the callbacks point into the local `outcomes`, which the wait
// keeps alive until the first delivery but no longer.
template <typename T>
Outcome<T> sendAndWait(const HttpRequestPromise<T>& promise) {
  Outcomes<T> outcomes;
  promise.send(outcomes.success(), outcomes.failure());
  return outcomes.wait();
}

// Null both when the send succeeded and when it failed with another kind of error, so tests assert
// on the pointer before they compare. The outcome must stay alive while the pointer is used.
template <typename T>
const DefaultError* defaultErrorOf(const Outcome<T>& outcome) {
  return outcome.error ? outcome.error->template as<DefaultError>() : nullptr;
}

// A target described in full, for `build(target:)`.
class Target : public ApiTarget {
 public:
  // Tests set the members directly. Left alone, they describe a GET without query, body or header
  // fields.
  Url base;
  std::string targetPath;
  HttpVerb verb = HttpVerb::get;
  std::optional<std::vector<QueryItem>> items;
  std::optional<AnyEncodable> payload;
  std::optional<HeaderMap> fields;

  explicit Target(Url base) : base(std::move(base)) {}
  Url baseUrl() const override { return base; }
  std::string path() const override { return targetPath; }
  HttpVerb method() const override { return verb; }
  std::optional<std::vector<QueryItem>> queryItems() const override { return items; }
  std::optional<AnyEncodable> body() const override { return payload; }
  std::optional<HeaderMap> headers() const override { return fields; }
};

// Adds a header to every request; the second one replaces nothing.
class Stamp : public HttpRequestInterceptor {
 public:
  Stamp(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
  std::optional<platform::net::Request> intercept(const platform::net::Request& request) override {
    // The request comes in as const, so the change is made on a copy that then replaces it.
    platform::net::Request changed = request;
    changed.setValue(value_, name_);
    return changed;
  }

 private:
  std::string name_;
  std::string value_;
};
// Returns none, so the builder must pass the request on as it was.
class KeepsIt : public HttpRequestInterceptor {
 public:
  std::optional<platform::net::Request> intercept(const platform::net::Request&) override {
    return std::nullopt;
  }
};

class RequestBuilderTest : public ::testing::Test {
 protected:
  // The defaults provider comes before the authenticator here, the other way round than in the
  // builder's constructor. The fixture's session is passed as the caller, so answers arrive on
  // `queue`.
  HttpRequestBuilder builderAt(const std::string& path,
                               std::shared_ptr<HttpRequestInterceptor> defaults = nullptr,
                               std::shared_ptr<HttpResponseInterceptor> authenticator = nullptr) {
    return HttpRequestBuilder(*Url::parse(server.url(path)), session, std::move(authenticator),
                              std::move(defaults), TranslationApp::stilora,
                              testing::testDeviceInfo());
  }

  // Members are made from top to bottom and destroyed in reverse: the session is made after the
  // home, server and queue, and the fixture lets go of it before them.
  platform::files::testing::TemporaryHome home;
  LocalServer server;
  std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("test.builder");
  std::shared_ptr<HttpSession> session =
      std::make_shared<HttpSession>(platform::net::SessionConfiguration::ephemeral(), queue, true,
                                    TranslationApp::stilora, testing::testDeviceInfo());
};

// Checks the mapping both ways over -1 to 999: a listed code must be found and give its own number
// back, and an unlisted one must give none.
TEST(HttpStatusCodeTest, NamedCodesOnly) {
  const int64_t named[] = {100, 101, 102, 200, 201, 202, 203, 204, 205, 206, 207, 208, 226,
                           300, 301, 302, 303, 304, 305, 306, 307, 308, 400, 401, 402, 403,
                           404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416,
                           417, 418, 421, 422, 423, 424, 426, 428, 429, 431, 451, 500, 501,
                           502, 503, 504, 505, 506, 507, 508, 510, 511};
  // Guards the list itself against a lost or added entry.
  ASSERT_EQ(std::size(named), 61u);
  size_t found = 0;
  for (int64_t code = -1; code < 1000; ++code) {
    const std::optional<HttpStatusCode> status = httpStatusCodeFromRawValue(code);
    const bool isNamed = std::find(std::begin(named), std::end(named), code) != std::end(named);
    EXPECT_EQ(status.has_value(), isNamed) << code;
    if (status) {
      EXPECT_EQ(rawValue(*status), code);
      ++found;
    }
  }
  // Also catches a code listed twice: 61 entries with one repeated would give only 60 hits.
  EXPECT_EQ(found, 61u);
  // A code can lie among the 2xx and still have no name.
  EXPECT_EQ(httpStatusCodeFromRawValue(299), std::nullopt);
  EXPECT_EQ(httpStatusCodeFromRawValue(418), HttpStatusCode::imATeapot);
}

TEST_F(RequestBuilderTest, RequestsAsTheEndpointsDescribeThem) {
  // The base URL has a query on purpose: unlike a target, an endpoint keeps it, so each row
  // expects "key=k1" after the longer path.
  HttpRequestBuilder builder = builderAt("/echo/api?key=k1");
  struct Case {
    const char* name;
    DefaultHttpEndpoint endpoint;
    const char* path;
    const char* query;
    const char* method;
    // None means that the request must carry no such field, as for GET and DELETE.
    std::optional<std::string> contentType;
    std::string body;
  };
  // The "post" row gives the name in lower case with another type, to show that the given field is
  // replaced and not sent beside ours.
  const Case cases[] = {
      {"empty path", DefaultHttpEndpoint::get(""), "/echo/api", "key=k1", "GET", std::nullopt, ""},
      {"two components", DefaultHttpEndpoint::get("v3/texts"), "/echo/api/v3/texts", "key=k1",
       "GET", std::nullopt, ""},
      {"post replaces a given type",
       DefaultHttpEndpoint::post("p", HeaderMap{{"content-type", "text/plain"}, {"X-A", "a"}},
                                 std::map<std::string, int>{{"n", 1}}),
       "/echo/api/p", "key=k1", "POST", "application/json", R"({"n":1})"},
      {"put", DefaultHttpEndpoint::put("p", std::nullopt, std::vector<int>{1, 2}), "/echo/api/p",
       "key=k1", "PUT", "application/json", "[1,2]"},
      {"patch of a map", DefaultHttpEndpoint::patch("p", std::nullopt, JsonObject{{"on", true}}),
       "/echo/api/p", "key=k1", "PATCH", "application/json", R"({"on":true})"},
      {"delete", DefaultHttpEndpoint::delete_("p"), "/echo/api/p", "key=k1", "DELETE", std::nullopt,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto promise = builder.withDefaults<nlohmann::json>(c.endpoint);
    // Read from the promise, since the time-out is not among the values checked in the echo.
    EXPECT_EQ(promise->request().timeoutInterval(), 60);
    const auto outcome = sendAndWait(*promise);
    // The message is evaluated only when the value is missing, and then the error is there.
    ASSERT_TRUE(outcome.value) << outcome.error->message();
    const nlohmann::json& echo = *outcome.value;
    EXPECT_EQ(echo["path"], c.path);
    EXPECT_EQ(echo["query"], c.query);
    EXPECT_EQ(echo["method"], c.method);
    EXPECT_EQ(echo["body"], c.body);
    const nlohmann::json& headers = echo["headers"];
    // Looks through all names, because the echo may spell the name differently. Stays unset if the
    // field was not sent.
    std::optional<std::string> contentType;
    for (auto it = headers.begin(); it != headers.end(); ++it)
      if (platform::net::HeaderFields::namesEqual(it.key(), "Content-Type"))
        contentType = it.value().get<std::string>();
    EXPECT_EQ(contentType, c.contentType);
  }
}

TEST_F(RequestBuilderTest, TargetsReplaceTheQueryAndSendPlusEncoded) {
  // The target brings its own base URL, so a request that used this one would not reach "/echo".
  HttpRequestBuilder builder = builderAt("/unused");
  // "old=1" must be gone from the query that arrives.
  Target target(*Url::parse(server.url("/echo?old=1")));
  target.targetPath = "v3/search";
  target.verb = HttpVerb::post;
  // The plus and the blank in one value show that they stay apart: "a+b c" arrives as "a%2Bb%20c".
  target.items = std::vector<QueryItem>{{"q", "a+b c"}, {"lang", "de"}};
  target.payload = AnyEncodable(std::map<std::string, std::string>{{"text", "hi"}});
  target.fields = HeaderMap{{"X-Target", "t"}};
  // `build` adds no default interceptors; a 200 decodes without them.
  const auto outcome = sendAndWait(*builder.build<nlohmann::json>(target));
  ASSERT_TRUE(outcome.value) << outcome.error->message();
  EXPECT_EQ((*outcome.value)["path"], "/echo/v3/search");
  EXPECT_EQ((*outcome.value)["query"], "q=a%2Bb%20c&lang=de");
  EXPECT_EQ((*outcome.value)["method"], "POST");
  EXPECT_EQ((*outcome.value)["body"], R"({"text":"hi"})");
  EXPECT_EQ((*outcome.value)["headers"]["X-Target"], "t");
}

TEST_F(RequestBuilderTest, RequestInterceptorsRunInOrderAfterTheDefaultsProvider) {
  // Becomes the first of four interceptors, ahead of those added below.
  HttpRequestBuilder builder = builderAt("/echo", std::make_shared<Stamp>("X-Step", "defaults"));
  // Placed in the middle to show that an interceptor without a replacement does not end the chain.
  builder.intercept(std::make_shared<KeepsIt>());
  builder.intercept(std::make_shared<Stamp>("X-Step", "second"));
  builder.intercept(std::make_shared<Stamp>("X-Other", "o"));
  ASSERT_TRUE(builder.interceptors());
  EXPECT_EQ(builder.interceptors()->size(), 4u);
  const auto outcome = sendAndWait(*builder.get<nlohmann::json>(""));
  ASSERT_TRUE(outcome.value);
  // Both stamps set the same name, so the value tells the order: run the other way round,
  // "defaults" would be left.
  EXPECT_EQ((*outcome.value)["headers"]["X-Step"], "second");
  EXPECT_EQ((*outcome.value)["headers"]["X-Other"], "o");
  // The session's identity headers go along.
  EXPECT_EQ((*outcome.value)["headers"]["GUDID"], testing::testDeviceInfo().identifier);
}

TEST_F(RequestBuilderTest, AnswersWithTheDefaultInterceptors) {
  // Sent with both 500 and 200: an error body of the API must win over the status code in either
  // case.
  const std::string errorBody = R"({"error":{"code":6401,"message":"token expired"}})";
  server.script("ok", ScriptedResponse(200, R"({"text":"hello"})"));
  server.script("created", ScriptedResponse(201, R"({"text":"made"})"));
  server.script("no-content", ScriptedResponse(204, ""));
  server.script("expired", ScriptedResponse(500, errorBody));
  server.script("html", ScriptedResponse(500, "<html>down</html>", "text/html"));
  // This body would make a valid `Greeting`, so only the status can make the send fail.
  server.script("decodable-500", ScriptedResponse(500, R"({"text":"looks fine"})"));
  server.script("error-200", ScriptedResponse(200, errorBody));
  server.script("garbage", ScriptedResponse(200, "not json"));
  HttpRequestBuilder builder = builderAt("/scripted");

  // A row sets one of the three expectations. A row without a value expects the outcome to have
  // none either.
  struct Case {
    const char* path;
    std::optional<Greeting> value;
    std::optional<DefaultError> defaultError;
    std::optional<HttpResponse::Error> apiError;
  };
  const HttpResponse::Error expired(6401, "token expired");
  // In "no-content" the 204 passes as a success, and then the empty body cannot make a `Greeting`.
  // In "html" the body is no API error, so the status code is reported instead.
  const Case cases[] = {
      {"ok", Greeting{"hello"}, std::nullopt, std::nullopt},
      {"created", Greeting{"made"}, std::nullopt, std::nullopt},
      {"no-content", std::nullopt, DefaultError::dataCouldNotBeParsed(), std::nullopt},
      {"expired", std::nullopt, std::nullopt, expired},
      {"html", std::nullopt, DefaultError::statusCodeWasOtherThan200To299(500), std::nullopt},
      {"decodable-500", std::nullopt, DefaultError::statusCodeWasOtherThan200To299(500),
       std::nullopt},
      {"error-200", std::nullopt, std::nullopt, expired},
      {"garbage", std::nullopt, DefaultError::dataCouldNotBeParsed(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto outcome = sendAndWait(*builder.get<Greeting>(c.path));
    EXPECT_EQ(outcome.value, c.value);
    // Success and failure alike must be delivered on the session's queue.
    EXPECT_EQ(outcome.queue, queue.get());
    if (c.defaultError) {
      ASSERT_TRUE(defaultErrorOf(outcome));
      EXPECT_EQ(*defaultErrorOf(outcome), *c.defaultError);
    }
    if (c.apiError) {
      ASSERT_TRUE(outcome.error && outcome.error->as<HttpResponse::Error>());
      EXPECT_EQ(*outcome.error->as<HttpResponse::Error>(), *c.apiError);
    }
  }
  // `Empty` needs no body at all.
  EXPECT_TRUE(sendAndWait(*builder.get<Empty>("no-content")).value);
  // A body that is there does not disturb `Empty` either.
  EXPECT_TRUE(sendAndWait(*builder.delete_<Empty>("ok")).value);
}

TEST_F(RequestBuilderTest, ABuilderWithItsOwnSessionMayGoWhileItsRequestRuns) {
  // The answer's completion then holds the last reference to the session,
  // and so to the session's queue it runs on.
  server.script("ok", ScriptedResponse(200, R"({"text":"hello"})"));
  // The loop makes one round more than this, 101 sends in all: round 0 only warms up, and the
  // other 100 are measured against it.
  constexpr int kRounds = 100;
  // The callbacks below hold a reference to it, so the test waits for all the answers before it
  // returns.
  platform::net::testing::Recorder<bool> answers;
  int before = 0;
  // The server has started all its threads once it answered the first round.
  for (int round = 0; round <= kRounds; ++round) {
    // The thread count is taken once the first answer has arrived, so that the server's own
    // threads belong to the baseline.
    if (round == 1) {
      ASSERT_TRUE(answers.waitForCount(1));
      before = platform::dispatch::testing::threadCount();
    }
    // The first null is the caller, which makes the builder create a session of its own in each
    // round.
    auto builder = std::make_unique<HttpRequestBuilder>(
        *Url::parse(server.url("/scripted")), nullptr, nullptr, nullptr, TranslationApp::stilora,
        testing::testDeviceInfo());
    // The promise is a temporary and is gone at the end of this statement; the builder follows at
    // once. From then on the running request has to keep what it needs alive.
    builder->get<Greeting>("ok")->send(
        [&](Greeting value) { answers.record(value.text == "hello"); },
        [&](const platform::Error&) { answers.record(false); });
    builder.reset();
  }
  ASSERT_TRUE(answers.waitForCount(kRounds + 1, std::chrono::seconds(60)));
  for (const auto& answer : answers.entries()) EXPECT_TRUE(answer.value);
  // Each session must take its threads along: one thread left per round would keep the count about
  // 100 above `before`.
  EXPECT_TRUE(platform::dispatch::testing::threadCountFallsTo(before))
      << platform::dispatch::testing::threadCount() << " threads, " << before << " before";
}

TEST_F(RequestBuilderTest, InterceptorsRunAlwaysThenRangesThenAnyOther) {
  server.script("missing", ScriptedResponse(404, R"({"text":"not decoded"})"));
  server.script("ok", ScriptedResponse(200, R"({"text":"hello"})"));
  HttpRequestBuilder builder = builderAt("/scripted");
  // Filled by the interceptors while a request runs and read by the test only after the outcome
  // has arrived.
  std::vector<std::string> order;
  // Makes an interceptor function that writes down its name and returns a fixed action. Name and
  // action are copied into it, because it outlives this call; `order` is shared by reference.
  auto note = [&order](std::string name, HttpResponseInterceptAction action) {
    return [&order, name, action](const HttpResponse&) {
      order.push_back(name);
      return action;
    };
  };
  const auto go = HttpResponseInterceptAction::continue_();

  {  // A 404 interceptor fails once; the body is never decoded.
    order.clear();
    // Earlier tests have decoded greetings too, and the count is kept across tests.
    Greeting::decodes = 0;
    auto promise = builder.build<Greeting>(DefaultHttpEndpoint::get("missing"));
    // The 404 matches both the range and the single code. "4xx again" repeats the first range and
    // so joins it there, which puts it before "404" although it was added later. "other" must not
    // run, since a range matched.
    promise->always(std::make_shared<DefaultHttpResponseInterceptor>(note("always", go)))
        .on(StatusRange{400, 500}, note("4xx", go))
        .on(HttpStatusCode::notFound,
            note("404", HttpResponseInterceptAction::fail(platform::Error::text("gone"))))
        .on(StatusRange{400, 500}, note("4xx again", go))
        .onAnyOtherStatusCode(note("other", go));
    Outcomes<Greeting> outcomes;
    promise->send(outcomes.success(), outcomes.failure());
    const auto outcome = outcomes.wait();
    // Waits until the work already on the queue is done, so that a second delivery would show in
    // the count.
    queue->sync([] {});
    EXPECT_EQ(outcomes.count(), 1u);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->message(), "gone");
    EXPECT_EQ(Greeting::decodes, 0);
    // Ranges in the order they were first added; a repeated range keeps its place.
    EXPECT_EQ(order, (std::vector<std::string>{"always", "4xx", "4xx again", "404"}));
  }
  {  // No range matches: the any-other interceptor runs, and only then.
    order.clear();
    auto promise = builder.build<Greeting>(DefaultHttpEndpoint::get("ok"));
    // A 200 lies outside the only range, which leaves it to the any-other interceptor.
    promise->on(StatusRange{400, 500}, note("4xx", go)).onAnyOtherStatusCode(note("other", go));
    EXPECT_EQ(sendAndWait(*promise).value, Greeting{"hello"});
    EXPECT_EQ(order, (std::vector<std::string>{"other"}));
  }
  {  // A matching interceptor that lets it through keeps a failed status decodable.
    auto promise = builder.build<Greeting>(DefaultHttpEndpoint::get("missing"));
    // Letting the 404 through counts as handling it, so its body is decoded like that of a
    // success.
    promise->on(HttpStatusCode::notFound, note("404", go));
    EXPECT_EQ(sendAndWait(*promise).value, Greeting{"not decoded"});
  }
  {  // Nobody looked at the 404: it fails as the defaults would.
    auto promise = builder.build<Greeting>(DefaultHttpEndpoint::get("missing"));
    // An always-interceptor alone does not count as handling the status, even though it saw the
    // response and said continue.
    promise->always(std::make_shared<DefaultHttpResponseInterceptor>(note("always", go)));
    const auto outcome = sendAndWait(*promise);
    ASSERT_TRUE(defaultErrorOf(outcome));
    EXPECT_EQ(*defaultErrorOf(outcome), DefaultError::statusCodeWasOtherThan200To299(404));
  }
}

TEST_F(RequestBuilderTest, RetrySendsTheSameRequestAgain) {
  server.script("ok", ScriptedResponse(200, R"({"text":"hello"})"));
  // The counter sits behind a shared pointer because the call operator of the lambda is const, and
  // because copies of the function must count together.
  auto retryOnce = std::make_shared<DefaultHttpResponseInterceptor>(
      [calls = std::make_shared<int>(0)](const HttpResponse&) {
        // The first answer asks for a retry; the second goes on to the default interceptors, which
        // accept its 200.
        return ++*calls == 1 ? HttpResponseInterceptAction::retry()
                             : HttpResponseInterceptAction::continue_();
      });
  // The authenticator runs as the first always-interceptor.
  HttpRequestBuilder builder = builderAt("/scripted", nullptr, retryOnce);
  const int before = server.answeredCount();
  // Declared outside the block, since the callbacks use it after the promise is gone.
  Outcomes<Greeting> outcomes;
  {
    auto promise = builder.get<Greeting>("ok");
    promise->send(outcomes.success(), outcomes.failure());
  }  // the promise may go: the answer still finds what it needs
  const auto outcome = outcomes.wait();
  queue->sync([] {});
  EXPECT_EQ(outcome.value, Greeting{"hello"});
  EXPECT_EQ(outcomes.count(), 1u);
  // The server counts a request once its handler returned, which may be
  // just after the client got the answer.
  EXPECT_TRUE(server.waitFor([&] { return server.answeredCount() - before >= 2; }));
  // The wait above ends at two or more; this line rules out a third request.
  EXPECT_EQ(server.answeredCount() - before, 2);
}

TEST_F(RequestBuilderTest, TransportFailuresSkipTheInterceptors) {
  // A server that has run and been stopped leaves an address where nothing listens, so connecting
  // fails. The URL is taken while the server is still up.
  LocalServer closed;
  const std::string url = closed.url("/echo");
  closed.stop();
  // Made by hand because `builderAt` points at the fixture's server, which is running.
  HttpRequestBuilder builder(*Url::parse(url), session, nullptr, nullptr, TranslationApp::stilora,
                             testing::testDeviceInfo());
  bool intercepted = false;
  auto promise = builder.get<Greeting>("");
  // An always-interceptor would run for any status, so if it stays silent, no response reached the
  // interceptors at all.
  promise->always(std::make_shared<DefaultHttpResponseInterceptor>([&](const HttpResponse&) {
    intercepted = true;
    return HttpResponseInterceptAction::continue_();
  }));
  const auto outcome = sendAndWait(*promise);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(platform::net::UrlError::codeOf(*outcome.error),
            platform::net::UrlError::Code::cannotConnectToHost);
  EXPECT_FALSE(intercepted);
}

TEST_F(RequestBuilderTest, BodiesThatCannotBeEncodedAreNeverSent) {
  HttpRequestBuilder builder = builderAt("/echo");
  // JSON has no number for NaN or infinity, so encoding must fail instead of writing something
  // else.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  Target target(*Url::parse(server.url("/echo")));
  target.verb = HttpVerb::post;
  // One bad element is enough: the valid 1 beside it must not be sent as part of a body.
  target.payload = AnyEncodable(std::vector<double>{1, nan});
  struct Case {
    const char* name;
    std::shared_ptr<HttpRequestPromise<Empty>> promise;
    std::string_view domain;
  };
  // Making the promises sends nothing yet, so the whole table can be built before the server's
  // count is taken. The byte 0xff in the third row never occurs in UTF-8. The last row takes the
  // path through `ApiTarget`, which encodes in the builder and not in the endpoint.
  const Case cases[] = {
      {"NaN", builder.post<Empty>("x", std::nullopt, std::map<std::string, double>{{"v", nan}}),
       EncodingError::errorDomain},
      {"infinity", builder.put<Empty>("x", std::nullopt, std::vector<double>{-infinity}),
       EncodingError::errorDomain},
      {"invalid UTF-8",
       builder.patch<Empty>("x", std::nullopt, std::map<std::string, std::string>{{"t", "a\xff"}}),
       EncodingError::errorDomain},
      {"map with NaN", builder.patch<Empty>("x", std::nullopt, JsonObject{{"v", nan}}),
       EncodingError::errorDomain},
      {"throwing to_json", builder.post<Empty>("x", std::nullopt, Unencodable{}),
       platform::Error::exceptionDomain},
      {"target", builder.build<Empty>(target), EncodingError::errorDomain},
  };
  const int before = server.answeredCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error is known before the send, and the request made beside it has no body.
    ASSERT_TRUE(c.promise->encodingError());
    EXPECT_FALSE(c.promise->request().httpBody());
    Outcomes<Empty> outcomes;
    // The null result shows that no request was started; the failure still arrives through the
    // callback.
    EXPECT_EQ(c.promise->send(outcomes.success(), outcomes.failure()), nullptr);
    // Reported later, on the session's queue, never inline.
    const auto outcome = outcomes.wait();
    EXPECT_EQ(outcome.queue, queue.get());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), c.domain);
  }
  // Covers all the rows together: not one of the sends may have reached the server.
  EXPECT_EQ(server.answeredCount(), before);
}

}  // namespace
}  // namespace foundationkit
