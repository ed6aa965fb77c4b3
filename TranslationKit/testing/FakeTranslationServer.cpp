/*
 * Runs a local TLS server whose two translation paths answer from a script. Requests pass through
 * answer(), which records them, waits while a hold is in force, picks the response and then waits
 * out its delay. One mutex guards script and records. One condition variable serves tests waiting
 * for requests as well as answers being held or delayed, so an arrival or the shutdown wakes them
 * all to check their own condition.
 */
#include "TranslationKit/testing/FakeTranslationServer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

namespace translationkit::testing {

using platform::net::testing::LocalServer;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::ScriptedResponse;

// Relies on folder_ being declared before certificates_, so that the folder exists when the
// certificates are written to it.
FakeTranslationServer::FakeTranslationServer()
    : certificates_(platform::net::testing::TestCertificates::create(folder_.path())) {
  start();
}

FakeTranslationServer::FakeTranslationServer(
    const platform::net::testing::TestCertificates& certificates)
    : certificates_(certificates) {
  start();
}

void FakeTranslationServer::start() {
  LocalServer::Options options;
  options.tls = std::pair{certificates_.serverCertificate, certificates_.serverKey};
  server_ = std::make_unique<LocalServer>(options);
  for (auto path : {textPath, multipartPath}) {
    server_->handle(std::string(path),
                    [this](const ReceivedRequest& request) { return answer(request); });
  }
}

FakeTranslationServer::~FakeTranslationServer() {
  {
    std::lock_guard lock(mutex_);
    // Set and announced before stop(), so that answers in a hold or a delay wake at once instead
    // of running out their time.
    stopping_ = true;
  }
  arrived_.notify_all();
  server_->stop();
}

void FakeTranslationServer::setAnswer(std::string_view path, Answer answer) {
  setAnswers(path, {std::move(answer)});
}

// Restarts the turn. Given two answers, three requests get the first, the second and the second
// again; an empty list brings back the 404.
void FakeTranslationServer::setAnswers(std::string_view path, std::vector<Answer> answers) {
  std::lock_guard lock(mutex_);
  const bool text = path == textPath;
  (text ? textAnswers_ : multipartAnswers_) = std::move(answers);
  (text ? textTurn_ : multipartTurn_) = 0;
}

// Takes precedence over the listed answers until an empty responder is set. It runs with the mutex
// held, so it must not call members that lock it, such as requests().
void FakeTranslationServer::setResponder(std::string_view path, Responder responder) {
  std::lock_guard lock(mutex_);
  (path == textPath ? textResponder_ : multipartResponder_) = std::move(responder);
}

void FakeTranslationServer::holdUntil(int count) {
  std::lock_guard lock(mutex_);
  // Compared with all requests since construction, on both paths: after three requests, a count of
  // 5 waits for two more.
  holdUntil_ = count;
}

foundationkit::ApiEndpointImplementation FakeTranslationServer::endpoint() const {
  return foundationkit::ApiEndpointImplementation(server_->url("/v3"));
}

platform::net::SessionConfiguration FakeTranslationServer::sessionConfiguration() const {
  auto configuration = platform::net::SessionConfiguration::ephemeral();
  configuration.caFile = certificates_.caFile;
  return configuration;
}

std::vector<ReceivedRequest> FakeTranslationServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeTranslationServer::waitForRequests(std::size_t count) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return requests_.size() >= count; });
}

void FakeTranslationServer::writeRequests(const std::filesystem::path& file) const {
  std::ofstream out(file);
  for (const auto& request : requests()) {
    nlohmann::json headers = nlohmann::json::array();
    // Pairs in an array keep repeated names and their order, which a JSON object would not.
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    out << nlohmann::json{{"path", request.path}, {"headers", headers}, {"body", request.body}}
               .dump()
        << '\n';
  }
}

ScriptedResponse FakeTranslationServer::answer(const ReceivedRequest& request) {
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  arrived_.notify_all();
  arrived_.wait_for(lock, std::chrono::seconds(10),
                    [&] { return stopping_ || static_cast<int>(requests_.size()) >= holdUntil_; });
  const bool text = request.path == textPath;
  const auto& scripted = text ? textAnswers_ : multipartAnswers_;
  std::size_t& turn = text ? textTurn_ : multipartTurn_;
  const Responder& responder = text ? textResponder_ : multipartResponder_;
  Answer answer{404, "{}", 0};
  if (responder) {
    answer = responder(request);
  } else if (!scripted.empty()) {
    // The turn is taken after the hold, so requests held together get their answers in the order
    // they wake, not necessarily that of arrival. The empty check above keeps size() - 1 from
    // wrapping.
    answer = scripted[std::min(turn++, scripted.size() - 1)];
  }
  if (answer.delaySeconds > 0) {
    // The delay ends early when the server stops.
    arrived_.wait_for(lock, std::chrono::duration<double>(answer.delaySeconds),
                      [&] { return stopping_; });
  }
  return ScriptedResponse(answer.status, answer.body);
}

}  // namespace translationkit::testing
