#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "platform/net/SessionConfiguration.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

namespace translationkit::testing {

// The translation service on 127.0.0.1 over TLS, with certificates made for
// the test. Serves POST /v3/texts/translate and /v3/multiparts/translate
// from a per-test script and records every request.
class FakeTranslationServer {
 public:
  // What one path answers: a status and a body, after a delay.
  struct Answer {
    int status = 200;
    std::string body;
    double delaySeconds = 0;
  };

  static constexpr std::string_view textPath = "/v3/texts/translate";
  static constexpr std::string_view multipartPath = "/v3/multiparts/translate";

  FakeTranslationServer();
  // A server whose certificate the given authority signed, so that several
  // servers are trusted through one CA file.
  explicit FakeTranslationServer(const platform::net::testing::TestCertificates& certificates);
  ~FakeTranslationServer();

  void setAnswer(std::string_view path, Answer answer);
  // Answers in turn, one per request; the last one answers every later
  // request.
  void setAnswers(std::string_view path, std::vector<Answer> answers);
  // Answers each request of `path` from the request itself.
  using Responder = std::function<Answer(const platform::net::testing::ReceivedRequest&)>;
  void setResponder(std::string_view path, Responder responder);
  // Holds every answer until `count` requests have arrived in all (bounded
  // by ten seconds), to show that requests go out before any answer.
  void holdUntil(int count);

  // The "/v3" base of the server, as an endpoint of the API.
  foundationkit::ApiEndpointImplementation endpoint() const;
  // A session configuration that trusts the server's certificate authority.
  platform::net::SessionConfiguration sessionConfiguration() const;
  const platform::net::testing::TestCertificates& certificates() const { return certificates_; }

  std::vector<platform::net::testing::ReceivedRequest> requests() const;
  // Waits, at most ten seconds, until `count` requests have arrived.
  bool waitForRequests(std::size_t count);
  // Every request as one JSON object per line ({"path", "headers", "body"}),
  // for checks by outside tools.
  void writeRequests(const std::filesystem::path& file) const;
  platform::net::testing::LocalServer& server() { return *server_; }

 private:
  void start();
  platform::net::testing::ScriptedResponse answer(
      const platform::net::testing::ReceivedRequest& request);

  platform::net::testing::TemporaryFolder folder_;
  platform::net::testing::TestCertificates certificates_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<platform::net::testing::ReceivedRequest> requests_;
  std::vector<Answer> textAnswers_;
  std::vector<Answer> multipartAnswers_;
  std::size_t textTurn_ = 0;
  std::size_t multipartTurn_ = 0;
  Responder textResponder_;
  Responder multipartResponder_;
  int holdUntil_ = 0;
  bool stopping_ = false;
  std::unique_ptr<platform::net::testing::LocalServer> server_;
};

}  // namespace translationkit::testing
