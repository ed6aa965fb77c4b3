// 1,000 sequential text translations (a 200-byte text, a 2 KB answer)
// through the translation client against a local TLS server, against a bare
// libcurl easy-handle loop posting the same body with keep-alive to the same
// server. Requests per second, p50 and p99.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

namespace {

using nlohmann::json;
using namespace translationkit;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;

std::string text() { return std::string(200, 'a'); }

struct Fixture {
  std::filesystem::path home;
  platform::net::testing::TestCertificates certificates;
  std::unique_ptr<platform::net::testing::LocalServer> server;
  std::string answer;

  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stilora-client-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    ::setenv("STILORA_HOME", home.c_str(), 1);
    std::ofstream(home / "config.json")
        << json{{"translation", {{"keyPrefix", "benchkey0-"}, {"keySuffix", "-sfx123"}}}}.dump();
    ::setenv("STILORA_CONFIG", (home / "config.json").c_str(), 1);
    foundationkit::Configuration::setCurrent(nullptr);
    certificates = platform::net::testing::TestCertificates::create(home);
    // About 2 KB: the target side carries a transliteration and a meaning.
    json target = {{"text", std::string(200, 'b')}, {"dialect", "de"}};
    target["transliteration"] = std::string(200, 'c');
    json entries = json::array();
    for (int i = 0; i < 12; ++i)
      entries.push_back({{"text", std::string(90, 'd')}, {"dialect", "de"}});
    target["meanings"] = {{{"context", "a"}, {"entries", entries}}};
    answer = json{{"source", {{"text", text()}, {"dialect", "en-US"}}}, {"target", target}}.dump();
    platform::net::testing::LocalServer::Options options;
    options.tls = std::pair{certificates.serverCertificate, certificates.serverKey};
    server = std::make_unique<platform::net::testing::LocalServer>(options);
    server->handle("/v3/texts/translate", [this](const platform::net::testing::ReceivedRequest&) {
      return platform::net::testing::ScriptedResponse(200, answer);
    });
  }
  ~Fixture() {
    server->stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  static Fixture& shared() {
    static Fixture fixture;
    return fixture;
  }
};

foundationkit::DeviceInfo device() {
  return foundationkit::DeviceInfo("bench-device", std::nullopt, "bench", "bench", "Linux",
                                   foundationkit::ApplicationInfo("org.stilora.bench", "1", "1"));
}

void report(benchmark::State& state, std::vector<double> latencies, Clock::duration wall) {
  std::sort(latencies.begin(), latencies.end());
  state.counters["req_per_s"] = latencies.size() / std::chrono::duration<double>(wall).count();
  state.counters["p50_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_TranslationClient(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  auto configuration = platform::net::SessionConfiguration::ephemeral();
  configuration.caFile = fixture.certificates.caFile;
  auto client = std::make_shared<TranslationApiClient>(
      foundationkit::ApiEndpointImplementation(fixture.server->url("/v3")),
      std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"}),
      std::nullopt, foundationkit::TranslationApp::stilora, device(), configuration);
  const Dialect& source = Dialect::dialects().at(DialectKey::en_us);
  const Dialect& target = Dialect::dialects().at(DialectKey::de);
  for (auto _ : state) {
    std::vector<double> latencies;
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const auto sent = Clock::now();
      bool done = false;
      client->translate(text(), source, target, {}, TranslationInputType::keyboardExtension,
                        [&](platform::Result<std::shared_ptr<const TextTranslationResult>> result) {
                          if (result.isFailure()) state.SkipWithError("translation failed");
                          done = true;
                        });
      platform::dispatch::RunLoop::main().runUntil([&] { return done; }, 30);
      latencies.push_back(micros(Clock::now() - sent));
    }
    report(state, std::move(latencies), Clock::now() - start);
  }
}
BENCHMARK(BM_TranslationClient)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_BareCurl(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  const std::string url = fixture.server->url("/v3/texts/translate");
  const std::string body = json{
      {"source", {{"dialect", "en-US"}, {"text", text()}}},
      {"target",
       {{"dialect", "de"}}}}.dump();
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  for (const char* header : {"Content-Type: application/json", "Input-Source: 10", "Secure: 1",
                             "API-Key: 00000000000000000000000000000000"}) {
    headers = curl_slist_append(headers, header);
  }
  // The identity headers the client's session adds: the share is what the
  // client's path costs, not what the server takes to read more.
  for (const auto& [name, value] : device().httpHeaders())
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO, fixture.certificates.caFile.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    std::vector<double> latencies;
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const auto sent = Clock::now();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      latencies.push_back(micros(Clock::now() - sent));
    }
    report(state, std::move(latencies), Clock::now() - start);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareCurl)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
