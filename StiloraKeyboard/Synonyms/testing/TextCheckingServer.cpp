/*
 * Starts a loopback TLS server with freshly made certificates and writes a configuration whose
 * base URL and key lead the clients to it.
 */
#include "StiloraKeyboard/Synonyms/testing/TextCheckingServer.h"

namespace stilora::testing {

// Members are built in declaration order: the certificates need the folder, the server needs the
// certificates, and the configuration needs the server's base URL.
TextCheckingServer::TextCheckingServer(std::string bundleIdentifier)
    : home_(std::move(bundleIdentifier)),
      certificates_(platform::net::testing::TestCertificates::create(folder_.path() / "ca")),
      server_({.address = "127.0.0.1",
               .tls = std::pair(certificates_.serverCertificate, certificates_.serverKey)}),
      configuration_(
          folder_.path(),
          nlohmann::json{{"textChecking", {{"base", server_.baseUrl()}, {"key", kDummyKey}}}}) {}

platform::net::SessionConfiguration TextCheckingServer::trusting() const {
  platform::net::SessionConfiguration configuration =
      platform::net::SessionConfiguration::ephemeral();
  configuration.caFile = certificates_.caFile;
  return configuration;
}

}  // namespace stilora::testing
