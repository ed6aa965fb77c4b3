/*
 * Runs an HttpSession against a local server and checks what arrives there and what comes back. A
 * typical test builds a session, sends a request whose completion files its result in a Recorder,
 * waits for the expected number of results, and then reads the entry as the server's JSON echo or
 * as a URL error code. Requests to `/stall` stay open until the server releases them, which lets
 * the tests cancel or drop a session while work is known to be running. The fixture gives each
 * test its own home directory and server.
 */
#include "FoundationKit/Http/HttpSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TestCertificates.h"

namespace foundationkit {
namespace {

using platform::net::Request;
using platform::net::UrlError;
using platform::net::testing::LocalServer;
using Recorder = platform::net::testing::Recorder<platform::Result<HttpResponse>>;

// The completion holds the recorder by reference, so the recorder must stay alive until its last
// result has arrived or the session can no longer call.
HttpCompletion into(Recorder& recorder) {
  return [&recorder](platform::Result<HttpResponse> result) { recorder.record(std::move(result)); };
}

// Blocks the calling thread until the completion has run, so it must not be called on the
// session's delegate queue: the completion it waits for would need that same queue.
platform::Result<HttpResponse> sendAndWait(HttpSession& session, const Request& request) {
  Recorder recorder;
  session.send(request, into(recorder));
  EXPECT_TRUE(recorder.waitForCount(1));
  return recorder.entries().at(0).value;
}

// A failed result is reported with its message and gives a null JSON value, as does an answer
// without a body, so the parser is reached only when there are bytes to read.
nlohmann::json echoOf(const platform::Result<HttpResponse>& result) {
  EXPECT_TRUE(result.isSuccess()) << (result.isFailure() ? result.failureError().message() : "");
  if (result.isFailure() || !result.successValue().data) return nlohmann::json();
  const auto& body = *result.successValue().data;
  return nlohmann::json::parse(std::string(body.begin(), body.end()));
}

// A success gives nullopt, so comparing the outcome with an expected code also fails when the
// request went through.
std::optional<UrlError::Code> urlErrorOf(const platform::Result<HttpResponse>& result) {
  return result.isFailure() ? UrlError::codeOf(result.failureError()) : std::nullopt;
}

// Members are destroyed in reverse order, so the server goes before the home directory does.
class HttpSessionTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;  // the standard defaults live here
  LocalServer server;
};

TEST_F(HttpSessionTest, IdentityHeadersArriveUnlessTheConfigurationHasThem) {
  const DeviceInfo device = testing::testDeviceInfo();
  {
    HttpSession session(TranslationApp::stilora, device);
    const auto echo = echoOf(sendAndWait(session, Request(server.url("/echo"))));
    for (const auto& [name, value] : device.httpHeaders()) EXPECT_EQ(echo["headers"][name], value);
  }
  {
    // Merging works name by name: the configuration's own User-Agent stays, while the identity
    // headers it does not name are still added.
    platform::net::SessionConfiguration configuration;
    configuration.httpAdditionalHeaders.set("User-Agent", "Own Agent/1.0");
    HttpSession session(configuration, true, TranslationApp::stilora, device);
    const auto echo = echoOf(sendAndWait(session, Request(server.url("/echo"))));
    EXPECT_EQ(echo["headers"]["User-Agent"], "Own Agent/1.0");
    EXPECT_EQ(echo["headers"]["GUDID"], device.identifier);
    EXPECT_EQ(echo["headers"]["Device-Name"], "test-host");
  }
  {
    // With merging off the configuration's headers still go out, and none of the identity names
    // may show up in the echo.
    platform::net::SessionConfiguration configuration;
    configuration.httpAdditionalHeaders.set("X-Own", "kept");
    HttpSession session(configuration, false, TranslationApp::stilora, device);
    EXPECT_FALSE(session.mergeDeviceInfoHeaders());
    const auto echo = echoOf(sendAndWait(session, Request(server.url("/echo"))));
    EXPECT_EQ(echo["headers"]["X-Own"], "kept");
    for (const auto& [name, value] : device.httpHeaders())
      EXPECT_FALSE(echo["headers"].contains(name)) << name;
  }
}

TEST_F(HttpSessionTest, TestServerModeMarksSentRequestsButNotUploads) {
  // One session and one request object serve the whole test, so anything the session remembers
  // about the URL from an earlier send is in play for the later ones.
  HttpSession session(TranslationApp::stilora, testing::testDeviceInfo());
  const Request request(server.url("/echo?key=abc"));

  // The same URL again, and again after the mode was on: each time as the
  // mode is at that moment.
  for (bool on : {false, false, true, true, false, true}) {
    // The sequence covers each kind of step between two sends: off to off, off to on, on to on,
    // and on to off.
    ApplicationInfo::setTestServerMode(on);
    const auto sent = sendAndWait(session, request);
    EXPECT_EQ(echoOf(sent)["query"], on ? "key=abc&test_run=3" : "key=abc");
    // The response reports the request as it was sent, so the added item shows in its URL, after
    // the query that was already there.
    EXPECT_EQ(sent.successValue().request.url(),
              server.url(on ? "/echo?key=abc&test_run=3" : "/echo?key=abc"));
  }

  // The loop ends with the mode on, so an unchanged query here shows that uploads leave the item
  // out, not that the mode was off.
  Recorder uploads;
  session.upload(request, HttpUploadSource::data({'x'}), into(uploads));
  ASSERT_TRUE(uploads.waitForCount(1));
  const auto uploaded = uploads.entries()[0].value;
  EXPECT_EQ(echoOf(uploaded)["query"], "key=abc");
  EXPECT_EQ(echoOf(uploaded)["body"], "x");
  // The request names no method, yet the body arrives as a POST, while the response still reports
  // a request equal to the caller's.
  EXPECT_EQ(echoOf(uploaded)["method"], "POST");
  EXPECT_EQ(uploaded.successValue().request, request);
  // The mode is set on ApplicationInfo, not on this session, so leaving it on would add
  // `test_run=3` to requests of later tests in the same process.
  ApplicationInfo::setTestServerMode(false);
}

TEST_F(HttpSessionTest, CompletionsRunOnTheDelegateQueue) {
  auto queue = std::make_shared<platform::dispatch::SerialQueue>("test.delegate");
  HttpSession session(platform::net::SessionConfiguration::ephemeral(), queue, true,
                      TranslationApp::stilora, testing::testDeviceInfo());
  Recorder recorder;
  session.send(Request(server.url("/echo")), into(recorder));
  // The query asks for status 500 with the body `{}`, percent-encoded as `%7B%7D`.
  session.send(Request(server.url("/status/500?body=%7B%7D")), into(recorder));
  ASSERT_TRUE(recorder.waitForCount(2));
  for (const auto& entry : recorder.entries()) {
    // Compares addresses, so another queue with the same label would not pass.
    EXPECT_EQ(entry.queue, queue.get());
    EXPECT_FALSE(entry.onMain);
    // A failed status is an answer, not a transport failure.
    ASSERT_TRUE(entry.value.isSuccess());
  }
}

TEST_F(HttpSessionTest, CancelAllCancelsDataTasksOnly) {
  HttpSession session(TranslationApp::stilora, testing::testDeviceInfo());
  Recorder data;
  Recorder upload;
  session.send(Request(server.url("/stall")), into(data));
  session.upload(Request(server.url("/stall")), HttpUploadSource::data({'u'}), into(upload));
  // Both requests must be held at the server before the cancel; otherwise one might not be running
  // yet and the outcome would depend on timing.
  ASSERT_TRUE(server.waitFor([&] { return server.stallsEntered() == 2; }));
  session.cancelAll();
  ASSERT_TRUE(data.waitForCount(1));
  EXPECT_EQ(urlErrorOf(data.entries()[0].value), UrlError::Code::cancelled);
  // This only shows that the upload has not ended so far; the proof that it survived is the 200 it
  // gets once the stalls are released.
  EXPECT_EQ(upload.count(), 0u);
  server.releaseStalls();
  ASSERT_TRUE(upload.waitForCount(1));
  ASSERT_TRUE(upload.entries()[0].value.isSuccess());
  EXPECT_EQ(upload.entries()[0].value.successValue().statusCode, 200);
}

TEST_F(HttpSessionTest, ReleasingTheSessionDropsItsCompletions) {
  auto queue = std::make_shared<platform::dispatch::SerialQueue>("test.delegate");
  // Declared outside the block so that it outlives the session, since the completions refer to it.
  Recorder recorder;
  {
    HttpSession session(platform::net::SessionConfiguration::ephemeral(), queue, true,
                        TranslationApp::stilora, testing::testDeviceInfo());
    session.send(Request(server.url("/stall")), into(recorder));
    session.send(Request(server.url("/stall")), into(recorder));
    // Leaving the block before both requests have reached the server would not test the release of
    // a session with running tasks.
    ASSERT_TRUE(server.waitFor([&] { return server.stallsEntered() == 2; }));
  }
  // Let the server finish its side, then drain the delegate queue.
  server.releaseStalls();
  server.stop();
  // The queue is serial, so this empty block returns only after everything queued earlier has run;
  // a completion already waiting there would have been recorded by the time the count is read.
  queue->sync([] {});
  EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(HttpSessionTest, TransportFailuresAreFailures) {
  platform::net::SessionConfiguration capped;
  // The limit belongs to the whole session; it is the later 5000-byte answer that goes over these
  // 1000 bytes.
  capped.maximumResponseBytes = 1000;
  HttpSession session(capped, true, TranslationApp::stilora, testing::testDeviceInfo());

  Request stall(server.url("/stall"));
  stall.setTimeoutInterval(1);
  const auto start = std::chrono::steady_clock::now();
  const auto timedOut = sendAndWait(session, stall);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(urlErrorOf(timedOut), UrlError::Code::timedOut);
  // The request's own one-second idle limit ended it, not the 60 s default; the margin is
  // wide because a loaded machine (sanitizers, parallel tests) delays the I/O thread.
  EXPECT_LT(elapsed, 30.0);

  EXPECT_EQ(urlErrorOf(sendAndWait(session, Request(server.url("/large?bytes=5000")))),
            UrlError::Code::dataLengthExceedsMaximum);

  // Starting a server and stopping it again yields a well-formed URL whose port was just given up,
  // so the connection itself is what fails.
  LocalServer closed;
  const std::string closedUrl = closed.url("/echo");
  closed.stop();
  EXPECT_EQ(urlErrorOf(sendAndWait(session, Request(closedUrl))),
            UrlError::Code::cannotConnectToHost);
}

// Beside the configured CA file's main case (the API client tests): an empty
// entry adds nothing, and a session's own CA file wins over the entry.
TEST_F(HttpSessionTest, ConfiguredCaFileYieldsToTheSessionsOwn) {
  const auto certificates = platform::net::testing::TestCertificates::create(home.path() / "tls");
  LocalServer secure({.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)});
  // A file of the wrong kind: a server certificate trusts nothing.
  const std::string notACa = certificates.otherHostCertificate.string();
  // `configured` becomes the `net.caFile` entry and `own` the session's setting; nullopt leaves
  // the one in question unset, which differs from an empty string.
  struct Case {
    const char* name;
    std::optional<std::string> configured;
    std::optional<std::string> own;
    bool reaches;
  };
  // In the last row the entry alone would let the request through, as the second row shows, so its
  // failure means the session's own file was used. Only the second row reaches the server, hence
  // the single answered request at the end.
  const Case cases[] = {
      {"empty entry", "", std::nullopt, false},
      {"entry", certificates.caFile.string(), std::nullopt, true},
      {"own file wins over the entry", certificates.caFile.string(), notACa, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json entries = nlohmann::json::object();
    if (c.configured) entries["net"]["caFile"] = *c.configured;
    // Stands before the session, so the entries are in force while the session is built and used,
    // and each round starts with its own.
    testing::ScopedConfiguration configuration(home.path() / "config", entries);
    platform::net::SessionConfiguration own;
    if (c.own) own.caFile = *c.own;
    HttpSession session(own, true, TranslationApp::stilora, testing::testDeviceInfo());
    const auto result = sendAndWait(session, Request(secure.url("/echo")));
    if (c.reaches) {
      EXPECT_EQ(echoOf(result)["path"], "/echo");
    } else {
      // A refused certificate may be reported as untrusted or as a failed secure connection, and
      // either one proves that the request did not get through.
      const auto code = urlErrorOf(result);
      EXPECT_TRUE(code == UrlError::Code::serverCertificateUntrusted ||
                  code == UrlError::Code::secureConnectionFailed)
          << (result.isFailure() ? result.failureError().message() : "succeeded");
    }
  }
  // Refused handshakes never became requests.
  EXPECT_EQ(secure.answeredCount(), 1);
}

TEST_F(HttpSessionTest, RequestsThatCannotBeSentStartNoTask) {
  auto queue = std::make_shared<platform::dispatch::SerialQueue>("test.delegate");
  HttpSession session(platform::net::SessionConfiguration::ephemeral(), queue, true,
                      TranslationApp::stilora, testing::testDeviceInfo());
  struct Case {
    std::string url;
    HttpSessionError::Code code;
  };
  const Case cases[] = {
      {"", HttpSessionError::Code::serviceNotConfigured},
      {"not a url", HttpSessionError::Code::badUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Recorder recorder;
    // No task is returned, yet the completion still gets its one call, so a caller need not treat
    // a null task as a separate failure path.
    EXPECT_EQ(session.send(Request(c.url), into(recorder)), nullptr);
    ASSERT_TRUE(recorder.waitForCount(1));
    const auto entry = recorder.entries()[0];
    // The early failure arrives on the delegate queue just as an ordinary answer does.
    EXPECT_EQ(entry.queue, queue.get());
    ASSERT_TRUE(entry.value.isFailure());
    EXPECT_EQ(entry.value.failureError().domain(), HttpSessionError::errorDomain);
    // The empty URL must give code 1 and the malformed one code 2.
    EXPECT_EQ(entry.value.failureError().code(), static_cast<int64_t>(c.code));
  }
  Recorder recorder;
  session.send(Request(""), into(recorder));
  ASSERT_TRUE(recorder.waitForCount(1));
  EXPECT_EQ(recorder.entries()[0].value.failureError().message(), "service not configured");
  EXPECT_EQ(server.answeredCount(), 0);
}

}  // namespace
}  // namespace foundationkit
