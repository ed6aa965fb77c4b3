/*
 * Checks which HTTPS servers a session accepts, which redirects it follows and what it does with a
 * CA file that holds no certificate. Each test gets a fresh fixture, builds a session from a
 * configuration and passes URLs to a helper that blocks until the transfer ends. The assertions
 * look from both ends: the outcome shows what the client reported, the servers' answer counts show
 * whether a request got through.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/net/UrlError.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Outcome.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

namespace platform::net {
namespace {

using testing::LocalServer;

using testing::into;
using testing::Outcome;

Outcome fetch(UrlSession& session, const std::string& url) {
  testing::Recorder<Outcome> recorder;
  session.dataTask(Request(url), into(recorder))->resume();
  // A timeout only records a failure here, so at(0) below has to cope with an empty list: it
  // throws instead of reading past the end.
  EXPECT_TRUE(recorder.waitForCount(1));
  return recorder.entries().at(0).value;
}

// A CA made for this test alone, and HTTPS servers whose certificates it
// signed: one valid for 127.0.0.1 and localhost, one for another name.
class UrlSessionTlsTest : public ::testing::Test {
 protected:
  // Declaration order matters: the certificates are written into the folder, and both servers take
  // their paths from the certificates. Destruction runs in reverse, so the folder goes last.
  testing::TemporaryFolder folder;
  testing::TestCertificates certificates = testing::TestCertificates::create(folder.path());
  LocalServer server{{.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)}};
  LocalServer otherHost{
      {.address = "127.0.0.1",
       .tls = std::pair(certificates.otherHostCertificate, certificates.otherHostKey)}};

  SessionConfiguration trusting() const {
    SessionConfiguration configuration;
    configuration.caFile = certificates.caFile;
    return configuration;
  }
};

TEST_F(UrlSessionTlsTest, VerifiesThePeerAndItsName) {
  UrlSession systemStore(SessionConfiguration::ephemeral());
  UrlSession withCa(trusting());
  struct Case {
    UrlSession* session;
    std::string url;
    std::optional<UrlError::Code> code;
  };
  // Same server and port as server.url(), but reached by name, so the certificate has to match
  // localhost as well as 127.0.0.1.
  const std::string localhost = "https://localhost:" + std::to_string(server.port()) + "/echo";
  const Case cases[] = {
      {&systemStore, server.url("/echo"), UrlError::Code::serverCertificateUntrusted},
      {&withCa, server.url("/echo"), std::nullopt},
      {&withCa, localhost, std::nullopt},
      // Signed by the trusted CA, but for another host name.
      {&withCa, otherHost.url("/echo"), UrlError::Code::serverCertificateUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Outcome outcome = fetch(*c.session, c.url);
    EXPECT_EQ(outcome.code(), c.code);
    if (c.code) {
      EXPECT_FALSE(outcome.response);
    } else {
      ASSERT_TRUE(outcome.response);
      EXPECT_EQ(outcome.response->statusCode, 200);
    }
  }
  // Two of the four cases succeed, one by address and one by name; the rejected ones must not add
  // to either count.
  EXPECT_EQ(server.answeredCount(), 2);
  EXPECT_EQ(otherHost.answeredCount(), 0);
}

TEST_F(UrlSessionTlsTest, NeverRedirectsFromHttpsToHttp) {
  LocalServer plain;
  UrlSession session(trusting());
  const Outcome toPlain = fetch(session, server.url("/redirect?to=" + plain.url("/echo")));
  EXPECT_EQ(toPlain.code(), UrlError::Code::secureConnectionRequired);
  EXPECT_FALSE(toPlain.response);
  // Zero answers show that the redirect was refused before the plain server served anything.
  EXPECT_EQ(plain.answeredCount(), 0);

  // https to https is followed.
  const Outcome toSecure = fetch(session, server.url("/redirect?to=" + server.url("/echo")));
  ASSERT_FALSE(toSecure.error);
  EXPECT_EQ(toSecure.response->url, server.url("/echo"));
}

TEST_F(UrlSessionTlsTest, ABrokenCaFileTrustsNothing) {
  const std::filesystem::path bogus = folder.path() / "bogus.pem";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // session is made.
  std::ofstream(bogus) << "not a certificate\n";
  SessionConfiguration configuration;
  configuration.caFile = bogus;
  UrlSession session(configuration);
  const Outcome outcome = fetch(session, server.url("/echo"));
  ASSERT_TRUE(outcome.error);
  EXPECT_FALSE(outcome.response);
  EXPECT_EQ(server.answeredCount(), 0);
}

}  // namespace
}  // namespace platform::net
