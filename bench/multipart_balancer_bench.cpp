// A balanced translation of 10,000 short parts (100 chunks of 100) against a
// local TLS server that answers each chunk at once, against curl posting the
// same 100 bodies with the same headers in parallel (--parallel-max 100).
// Also notes how many requests the server had in hand at once, and how many
// connections it held open at once.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Utilities/Collections.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/MultipartTranslationBalancer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

namespace {

using nlohmann::json;
using namespace translationkit;

constexpr int kParts = 10'000;
constexpr int kPerChunk = 100;
// The fixture writes both values into config.json under translation.keyPrefix and
// translation.keySuffix, so they must be in place before a configuration is loaded.
constexpr const char* kPrefix = "benchkey0-";
constexpr const char* kSuffix = "-sfx123";

// Builds one entry per number, with the key padded to five digits: 42 gives key "p00042" and text
// "short text 42". Numbers up to 9,999 give distinct keys, so the map ends with exactly kParts
// entries. BM_Balancer counts on that when it compares the size of the answer with kParts.
MultipartTranslation::Texts manyParts() {
  MultipartTranslation::Texts out;
  for (int i = 0; i < kParts; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "p%05d", i);
    out[key] = "short text " + std::to_string(i);
  }
  return out;
}

// Holds the server and settings that both benchmarks share. The request handler captures this and
// updates the two counters from the server's side, so they are atomic and the object must stay
// where it was built.
struct Fixture {
  std::filesystem::path home;
  platform::net::testing::TestCertificates certificates;
  std::unique_ptr<platform::net::testing::LocalServer> server;
  std::atomic<int> inFlight = 0;
  std::atomic<int> mostInFlight = 0;

  Fixture() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stilora-balancer-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    ::setenv("STILORA_HOME", home.c_str(), 1);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes
    // config.json before its path is published in the environment.
    std::ofstream(home / "config.json")
        << json{{"translation", {{"keyPrefix", kPrefix}, {"keySuffix", kSuffix}}}}.dump();
    ::setenv("STILORA_CONFIG", (home / "config.json").c_str(), 1);
    // Cleared after the file and both environment variables are set, so a configuration loaded
    // from here on can find them.
    foundationkit::Configuration::setCurrent(nullptr);
    certificates = platform::net::testing::TestCertificates::create(home);
    platform::net::testing::LocalServer::Options options;
    options.tls = std::pair{certificates.serverCertificate, certificates.serverKey};
    server = std::make_unique<platform::net::testing::LocalServer>(options);
    // Answers with the request's source unchanged and a target that has the same keys, each text
    // prefixed with "T ": p00007 comes back as "T short text 7". Keeping the keys one to one is
    // what lets the benchmark count the parts it gets back.
    server->handle("/v3/multiparts/translate",
                   [this](const platform::net::testing::ReceivedRequest& request) {
                     const int now = ++inFlight;
                     // Raises the maximum without a lock. A failed exchange reloads most, so the
                     // loop tries again while now is still larger and stops once another thread
                     // has stored at least as much. With now 7 and most 5, a thread that stores 8
                     // first makes the exchange fail, most becomes 8, and 7 is dropped.
                     for (int most = mostInFlight;
                          now > most && !mostInFlight.compare_exchange_weak(most, now);) {
                     }
                     const auto body = json::parse(request.body);
                     json translated = json::object();
                     for (const auto& [key, text] : body["source"]["data"].items()) {
                       translated[key] = "T " + text.get<std::string>();
                     }
                     const json answer = {{"source", body["source"]},
                                          {"target", {{"dialect", "de"}, {"data", translated}}}};
                     // Counted down before the response is handed back, so a request is in hand
                     // while its body is parsed and its answer built, not while the answer is
                     // sent.
                     --inFlight;
                     return platform::net::testing::ScriptedResponse(200, answer.dump());
                   });
  }
  ~Fixture() {
    // Stopped in the destructor's body, before the members go. The counters used by the handler
    // are declared after server, so they are destroyed ahead of it.
    server->stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
  // Built on the first call and reused by later benchmarks, so the certificates and the server are
  // set up once. It is destroyed at normal process exit, which also removes the home folder.
  static Fixture& shared() {
    static Fixture fixture;
    return fixture;
  }
};

void BM_Balancer(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  auto configuration = platform::net::SessionConfiguration::ephemeral();
  // The server's certificate comes from the test authority made by the fixture, so the client has
  // to be given that authority's file for TLS to verify.
  configuration.caFile = fixture.certificates.caFile;
  auto dialects =
      std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"});
  const foundationkit::DeviceInfo device(
      "bench-device", std::nullopt, "bench", "bench", "Linux",
      foundationkit::ApplicationInfo("org.stilora.bench", "1", "1"));
  const auto texts = manyParts();
  // The fixture outlives each benchmark, so the maximum left by an earlier run is cleared. The
  // connection figure is taken and dropped here for the same reason, and read again after the
  // loop.
  fixture.mostInFlight = 0;
  fixture.server->takeMostConnectionsAtOnce();
  for (auto _ : state) {
    // Client and balancer are made inside the loop, so each round pays for setting them up as well
    // as for the 100 chunks.
    auto client = std::make_shared<TranslationApiClient>(
        foundationkit::ApiEndpointImplementation(fixture.server->url("/v3")), dialects,
        std::nullopt, foundationkit::TranslationApp::stilora, device, configuration);
    auto balancer = std::make_shared<MultipartTranslationBalancer>(client, Translator::Services{},
                                                                   nullptr, nullptr, kPerChunk);
    bool done = false;
    // Stays 0 unless the callback brings a success, so a failed result, an answer with parts
    // missing and a wait that runs out are all caught by the one comparison with kParts.
    std::size_t translated = 0;
    balancer->translate(texts, Dialect::dialects().at(DialectKey::en_us),
                        Dialect::dialects().at(DialectKey::de), MultipartTranslationInputType::lens,
                        [&](platform::Result<MultipartTranslationResult> result) {
                          done = true;
                          if (result.isSuccess())
                            translated = result.successValue().target().data().size();
                        });
    // Drives the main loop on this thread until the callback sets done, with 120 as the limit of
    // the wait.
    platform::dispatch::RunLoop::main().runUntil([&] { return done; }, 120);
    if (translated != static_cast<std::size_t>(kParts)) state.SkipWithError("parts missing");
  }
  state.counters["serverMostInFlight"] = fixture.mostInFlight.load();
  state.counters["serverMostConnections"] = fixture.server->takeMostConnectionsAtOnce();
}
// Wall time is used because this thread spends much of a round waiting for the server, which CPU
// time would leave out.
BENCHMARK(BM_Balancer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Writes the bodies and one curl config file before the loop, so a timed round covers starting
// curl, its 100 transfers and its exit, but not the building of JSON or keys.
void BM_CurlParallel(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  const auto chunks = foundationkit::chunk(manyParts(), kPerChunk);
  const Dialect& source = Dialect::dialects().at(DialectKey::en_us);
  const Dialect& target = Dialect::dialects().at(DialectKey::de);
  // Argument 1 asks the server to close each connection after its answer,
  // which shows what connecting afresh for every chunk costs.
  const bool close = state.range(0) == 1;
  const auto config = fixture.home / (close ? "curl-close.config" : "curl.config");
  {
    // The enclosing block closes this stream, so the whole config is on disk before curl is
    // started.
    std::ofstream out(config);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const std::string body = json{
          {"source", {{"dialect", "en-US"}, {"data", chunks[i]}}},
          {"target",
           {{"dialect", "de"}}}}.dump();
      const auto file = fixture.home / ("body" + std::to_string(i));
      std::ofstream(file, std::ios::binary) << body;
      std::vector<std::string> keys;
      for (const auto& [key, text] : chunks[i]) keys.push_back(key);
      // The key is calculated from both dialects and the part keys of this chunk, so it is worked
      // out per request and cannot be shared through one common header.
      const std::string apiKey = calculateApiKey(source, target, keys);
      // "next" starts a new request in a curl config, and the options of the one before do not
      // carry over. That is why the CA file, headers and output are repeated for each chunk; 100
      // chunks need 99 separators.
      if (i > 0) out << "next\n";
      out << "url = \"" << fixture.server->url("/v3/multiparts/translate") << "\"\n"
          << "cacert = \"" << fixture.certificates.caFile.string() << "\"\n"
          << "data-binary = \"@" << file.string() << "\"\n"
          << "header = \"Content-Type: application/json\"\n"
          << "header = \"Input-Source: 17\"\n"
          << "header = \"Secure: 1\"\n"
          << "header = \"API-Key: " << apiKey << "\"\n"
          << (close ? "header = \"Connection: close\"\n" : "") << "output = \"/dev/null\"\n"
          << "silent\n";
    }
  }
  fixture.mostInFlight = 0;
  fixture.server->takeMostConnectionsAtOnce();
  for (auto _ : state) {
    // The child becomes curl. If execlp fails it leaves through _exit(127), which skips static
    // destructors; a plain exit would run the fixture's destructor in the child and delete the
    // folder the parent still uses.
    const pid_t child = ::fork();
    if (child == 0) {
      ::execlp("curl", "curl", "--parallel", "--parallel-max", "100", "-K", config.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Catches curl ending by a signal, a non-zero status from curl itself, and the 127 of a curl
    // that could not be started.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
  }
  state.counters["serverMostInFlight"] = fixture.mostInFlight.load();
  state.counters["serverMostConnections"] = fixture.server->takeMostConnectionsAtOnce();
}
BENCHMARK(BM_CurlParallel)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
