#pragma once

#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

namespace stilora::testing {

// A text-checking server on 127.0.0.1 that speaks TLS with a test CA, the
// configuration that points the clients at it with a dummy key, and the
// session configuration that trusts the CA. Routes are the test's own.
class TextCheckingServer {
 public:
  // Characters a query value must escape, so tests see the key encoded.
  static constexpr const char* kDummyKey = "dummy-key+0123=ab";
  static constexpr const char* kEncodedKey = "dummy-key%2B0123%3Dab";

  explicit TextCheckingServer(std::string bundleIdentifier = "org.stilora.text-checking-tests");

  platform::net::testing::LocalServer& server() { return server_; }
  // Trusts the test CA; otherwise as the clients' default session.
  platform::net::SessionConfiguration trusting() const;
  const platform::net::testing::TestCertificates& certificates() const { return certificates_; }

 private:
  platform::files::testing::TemporaryHome home_;
  platform::net::testing::TemporaryFolder folder_;
  platform::net::testing::TestCertificates certificates_;
  platform::net::testing::LocalServer server_;
  foundationkit::testing::ScopedConfiguration configuration_;
};

}  // namespace stilora::testing
