// Which error a failed transfer reports: servers that misbehave in every way
// a client meets, and a machine without a network.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/net/UrlError.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Outcome.h"
#include "platform/net/testing/RawServer.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

namespace platform::net {
namespace {

using testing::LocalServer;
using testing::RawServer;

using testing::Outcome;
using OutcomeRecorder = testing::Recorder<Outcome>;

void start(UrlSession& session, const std::string& url, OutcomeRecorder& recorder) {
  session.dataTask(Request(url), testing::into(recorder))->resume();
}

std::string describe(const Outcome& outcome) {
  if (!outcome.error) return "success";
  std::string text = std::to_string(outcome.error->code());
  if (const int64_t* curl = outcome.error->userInfoInteger("CurlCode"))
    text += " (curl " + std::to_string(*curl) + ")";
  return text;
}

struct RawCase {
  std::string name;
  std::string answer;
  RawServer::Ending ending;
  UrlError::Code code;
};

// Every case runs at once on one session; each must end exactly once, with
// its own code, and no answer or data.
TEST(UrlSessionErrors, MisbehavingServersEachEndOnceWithTheirCode) {
  const std::string headers200 = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
  const std::vector<RawCase> cases = {
      {"reset before the header fields", "", RawServer::Ending::reset,
       UrlError::Code::networkConnectionLost},
      {"closed before the header fields", "", RawServer::Ending::close,
       UrlError::Code::networkConnectionLost},
      {"reset after the header fields", headers200 + "Content-Length: 100\r\n\r\nabc",
       RawServer::Ending::reset, UrlError::Code::networkConnectionLost},
      {"short body for its Content-Length", headers200 + "Content-Length: 100\r\n\r\nabcdefghij",
       RawServer::Ending::close, UrlError::Code::networkConnectionLost},
      {"HTTP/0.9 answer", "just a body, no status line\n", RawServer::Ending::close,
       UrlError::Code::badServerResponse},
      {"garbage status line", "HTTP/1.1 two hundred OK\r\n\r\n", RawServer::Ending::close,
       UrlError::Code::badServerResponse},
      {"binary garbage", std::string("\x16\x03\x01\x00\xff garbage\r\n\r\n", 18),
       RawServer::Ending::close, UrlError::Code::badServerResponse},
      {"oversized header field",
       headers200 + "X-Huge: " + std::string(200 * 1024, 'h') + "\r\nContent-Length: 0\r\n\r\n",
       RawServer::Ending::close, UrlError::Code::badServerResponse},
      {"oversized header block",
       [&] {
         std::string answer = headers200;
         for (int i = 0; i < 400; ++i)
           answer += "X-Field-" + std::to_string(i) + ": " + std::string(1000, 'v') + "\r\n";
         return answer + "Content-Length: 0\r\n\r\n";
       }(),
       RawServer::Ending::close, UrlError::Code::badServerResponse},
      {"chunk size that is not hex",
       headers200 + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
       RawServer::Ending::close, UrlError::Code::badServerResponse},
      {"chunked body cut short", headers200 + "Transfer-Encoding: chunked\r\n\r\n100\r\nhello",
       RawServer::Ending::close, UrlError::Code::networkConnectionLost},
  };
  // The servers outlive the session: a server that stops waits for the
  // connections its clients keep open.
  LocalServer good;
  std::vector<std::unique_ptr<RawServer>> servers;
  std::vector<std::unique_ptr<OutcomeRecorder>> recorders;
  UrlSession session(SessionConfiguration::ephemeral());
  for (const RawCase& c : cases) {
    servers.push_back(std::make_unique<RawServer>(c.answer, c.ending));
    recorders.push_back(std::make_unique<OutcomeRecorder>());
    start(session, servers.back()->url("/misbehave"), *recorders.back());
  }
  for (size_t i = 0; i < cases.size(); ++i) ASSERT_TRUE(recorders[i]->waitForCount(1));

  // A last, good request on the same session: once it is back, any second
  // completion of the cases above would have had its chance.
  OutcomeRecorder last;
  start(session, good.url("/echo"), last);
  ASSERT_TRUE(last.waitForCount(1));
  EXPECT_FALSE(last.entries()[0].value.error);

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto entries = recorders[i]->entries();
    ASSERT_EQ(entries.size(), 1u);
    const Outcome& outcome = entries[0].value;
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(UrlError::codeOf(*outcome.error), cases[i].code) << describe(outcome);
    EXPECT_TRUE(outcome.error->userInfoInteger("CurlCode")) << "libcurl's code is kept";
    EXPECT_FALSE(outcome.data);
    EXPECT_FALSE(outcome.response);
  }
}

// Certificates that must not be trusted, each from a server the session
// would trust otherwise: the one set of codes a TLS failure may give.
TEST(UrlSessionErrors, UntrustedCertificatesEndOnceWithTheirCode) {
  testing::TemporaryFolder folder;
  const auto certificates = testing::TestCertificates::create(folder.path());
  struct Case {
    std::string name;
    std::filesystem::path certificate;
    std::filesystem::path key;
  };
  const std::vector<Case> cases = {
      {"expired", certificates.expiredCertificate, certificates.expiredKey},
      {"for another name", certificates.otherHostCertificate, certificates.otherHostKey},
  };
  LocalServer good({.address = "127.0.0.1",
                    .tls = std::pair(certificates.serverCertificate, certificates.serverKey)});
  std::vector<std::unique_ptr<LocalServer>> servers;
  for (const Case& c : cases)
    servers.push_back(std::make_unique<LocalServer>(
        LocalServer::Options{.address = "127.0.0.1", .tls = std::pair(c.certificate, c.key)}));
  SessionConfiguration configuration;
  configuration.caFile = certificates.caFile;
  UrlSession session(configuration);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    OutcomeRecorder recorder;
    start(session, servers[i]->url("/echo"), recorder);
    ASSERT_TRUE(recorder.waitForCount(1));
    // The same session still reaches a good server afterwards.
    OutcomeRecorder last;
    start(session, good.url("/echo"), last);
    ASSERT_TRUE(last.waitForCount(1));
    EXPECT_FALSE(last.entries()[0].value.error);
    ASSERT_EQ(recorder.count(), 1u);
    const Outcome outcome = recorder.entries()[0].value;
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(UrlError::codeOf(*outcome.error), UrlError::Code::serverCertificateUntrusted)
        << describe(outcome);
    EXPECT_FALSE(outcome.response);
  }
}

// Interfaces of the calling thread's network namespace other than loopback.
int outsideInterfaces() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return -1;
  int count = 0;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    if ((entry->ifa_flags & IFF_LOOPBACK) == 0) ++count;
  ::freeifaddrs(list);
  return count;
}

// A thread of its own moves into a new network namespace, which has nothing
// but a loopback interface that is down; the session it makes there (and
// the threads the session starts) see a machine without any network. No
// packet can leave such a namespace, whatever address is asked for.
TEST(UrlSessionErrors, WithoutANetworkTheDeviceIsOffline) {
  const std::vector<std::string> urls = {
      // An address no route leads to.
      "https://192.0.2.77/check",
      // A name no resolver can be asked about.
      "https://offline-check.invalid/check",
      // Even this machine, with loopback down.
      "http://127.0.0.1:9/check",
  };
  std::vector<Outcome> outcomes;
  std::string skipped;
  std::thread isolated([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      skipped = "no network namespace: " + std::string(std::strerror(errno));
      return;
    }
    if (outsideInterfaces() != 0) {
      skipped = "the new namespace has interfaces besides loopback";
      return;
    }
    UrlSession session(SessionConfiguration::ephemeral());
    for (const std::string& url : urls) {
      OutcomeRecorder recorder;
      start(session, url, recorder);
      if (!recorder.waitForCount(1)) break;
      outcomes.push_back(recorder.entries()[0].value);
    }
  });
  isolated.join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  ASSERT_EQ(outcomes.size(), urls.size());
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    ASSERT_TRUE(outcomes[i].error);
    EXPECT_EQ(UrlError::codeOf(*outcomes[i].error), UrlError::Code::notConnectedToInternet)
        << describe(outcomes[i]);
    EXPECT_EQ(outcomes[i].error->code(), -1009);
    EXPECT_TRUE(outcomes[i].error->userInfoInteger("CurlCode"));
  }
}

}  // namespace
}  // namespace platform::net
