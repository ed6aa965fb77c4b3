#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

namespace speechkit::testing {

// tools/fake-speech-server.py, run over HTTPS with the test certificates for
// the life of the object. It checks each speech request itself and logs
// every request it saw in a file of its folder.
class FakeSpeechServer {
 public:
  // `audio` is what an accepted request gets unless a script says otherwise.
  FakeSpeechServer(const std::filesystem::path& folder,
                   const platform::net::testing::TestCertificates& certificates,
                   const std::filesystem::path& audio);
  ~FakeSpeechServer();
  FakeSpeechServer(const FakeSpeechServer&) = delete;
  FakeSpeechServer& operator=(const FakeSpeechServer&) = delete;

  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", as the configuration's hosts are written.
  std::string host() const;

  // What the next accepted requests get (see the server's usage); an empty
  // object brings back the audio with 200.
  void script(const nlohmann::json& answer);

  // The requests logged so far, oldest first.
  std::vector<nlohmann::json> requests() const;
  // The log file's bytes, to see that nothing was added.
  std::string log() const;
  // Waits until the server logged the event ("drip-started",
  // "drip-closed"), bounded by `limit`.
  bool waitForEvent(std::string_view event,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

 private:
  std::filesystem::path log_;
  std::filesystem::path script_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// One stand-in server for a whole test suite, with its certificates in a
// temporary folder: a suite starts it in SetUpTestSuite and ends it in
// TearDownTestSuite.
class SuiteSpeechServer {
 public:
  static void start(const std::filesystem::path& audio);
  static void stop();
  static FakeSpeechServer& server();
  static const platform::net::testing::TestCertificates& certificates();
};

// The value of the first header of that name (compared without case) in a
// logged request; empty when there is none.
std::string loggedHeader(const nlohmann::json& request, std::string_view name);

}  // namespace speechkit::testing
