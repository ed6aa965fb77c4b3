// 1,000 sequential text translations (a 200-byte text, a 2 KB answer)
// through the translation client against a local TLS server, against a bare
// libcurl easy-handle loop posting the same body with keep-alive to the same
// server. Requests per second, p50 and p99 of each; and the client's share
// of the bare loop's rate with the two taking turns (target: at least 0.70).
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

// The client under test, over its own session that trusts the test CA.
std::shared_ptr<TranslationApiClient> makeClient(Fixture& fixture) {
  auto configuration = platform::net::SessionConfiguration::ephemeral();
  configuration.caFile = fixture.certificates.caFile;
  return std::make_shared<TranslationApiClient>(
      foundationkit::ApiEndpointImplementation(fixture.server->url("/v3")),
      std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"}),
      std::nullopt, foundationkit::TranslationApp::stilora, device(), configuration);
}

// One translation through the client, its answer awaited on main; false
// when it failed.
bool translateOnce(TranslationApiClient& client) {
  bool done = false;
  bool failed = false;
  client.translate(text(), Dialect::dialects().at(DialectKey::en_us),
                   Dialect::dialects().at(DialectKey::de), {},
                   TranslationInputType::keyboardExtension,
                   [&](platform::Result<std::shared_ptr<const TextTranslationResult>> result) {
                     failed = result.isFailure();
                     done = true;
                   });
  return platform::dispatch::RunLoop::main().runUntil([&] { return done; }, 30) && !failed;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// A bare easy handle posting the client's body with the client's headers,
// keeping its connection.
class BareCurl {
 public:
  explicit BareCurl(Fixture& fixture)
      : url_(fixture.server->url("/v3/texts/translate")),
        body_(json{{"source", {{"dialect", "en-US"}, {"text", text()}}},
                   {"target", {{"dialect", "de"}}}}
                  .dump()),
        easy_(curl_easy_init()) {
    for (const char* header : {"Content-Type: application/json", "Input-Source: 10", "Secure: 1",
                               "API-Key: 00000000000000000000000000000000"}) {
      headers_ = curl_slist_append(headers_, header);
    }
    // The identity headers the client's session adds: the share is what the
    // client's path costs, not what the server takes to read more.
    for (const auto& [name, value] : device().httpHeaders())
      headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_CAINFO, fixture.certificates.caFile.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.c_str());
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body_.size()));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  }
  ~BareCurl() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
  }
  BareCurl(const BareCurl&) = delete;
  BareCurl& operator=(const BareCurl&) = delete;

  bool post() { return curl_easy_perform(easy_) == CURLE_OK; }

 private:
  const std::string url_;
  const std::string body_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
};

void BM_TranslationClient(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  auto client = makeClient(fixture);
  for (auto _ : state) {
    std::vector<double> latencies;
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const auto sent = Clock::now();
      if (!translateOnce(*client)) state.SkipWithError("translation failed");
      latencies.push_back(micros(Clock::now() - sent));
    }
    report(state, std::move(latencies), Clock::now() - start);
  }
}
BENCHMARK(BM_TranslationClient)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareCurl(benchmark::State& state) {
  BareCurl bare(Fixture::shared());
  for (auto _ : state) {
    std::vector<double> latencies;
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const auto sent = Clock::now();
      if (!bare.post()) state.SkipWithError("request failed");
      latencies.push_back(micros(Clock::now() - sent));
    }
    report(state, std::move(latencies), Clock::now() - start);
  }
}
BENCHMARK(BM_BareCurl)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The client's requests per second as a share of the bare loop's (target:
// at least 0.70), the two taking turns in blocks of 50 requests so that the
// machine's other load weighs on both alike; median of five runs of 1,000
// requests each.
void BM_ClientShareOfBareCurl(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  auto client = makeClient(fixture);
  BareCurl bare(fixture);
  constexpr int kBlock = 50;
  for (auto _ : state) {
    std::vector<double> shares;
    for (int run = 0; run < 5; ++run) {
      Clock::duration clientTime{}, bareTime{};
      for (int block = 0; block < kRequests / kBlock; ++block) {
        auto start = Clock::now();
        for (int i = 0; i < kBlock; ++i)
          if (!translateOnce(*client)) state.SkipWithError("translation failed");
        clientTime += Clock::now() - start;
        start = Clock::now();
        for (int i = 0; i < kBlock; ++i)
          if (!bare.post()) state.SkipWithError("request failed");
        bareTime += Clock::now() - start;
      }
      shares.push_back(std::chrono::duration<double>(bareTime).count() /
                       std::chrono::duration<double>(clientTime).count());
    }
    std::sort(shares.begin(), shares.end());
    state.counters["client_share"] = shares[shares.size() / 2];
  }
}
BENCHMARK(BM_ClientShareOfBareCurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
