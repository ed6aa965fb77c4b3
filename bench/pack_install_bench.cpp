// Installing a 20 MiB language pack with the pack manager (download over
// TLS from the local server, unpack, move into place) against the command
// line doing the same: curl into a file, then tar -xzf. Both work in tmpfs
// when the machine has /dev/shm, so the disk does not set the pace. The
// manager's growth of the peak resident set is reported beside it: the
// archive streams through a fixed buffer, so it must not grow with the pack.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "ProcStatus.h"
#include "TranslationKit/LanguagePacks/LanguagePackManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Files.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

namespace {

namespace fs = std::filesystem;
using translationkit::LanguagePack;
using translationkit::LanguagePackManager;

// Used for the URL path, the fixture archive's file name and the manager's lookup, so all three
// must agree on it.
constexpr const char* kPackName = "en-es-v5";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The setup order matters: the folder, then the certificates, then the server, whose port goes
// into the configuration, and last the manager, which is created once the configuration can be
// found.
struct Fixture {
  fs::path home;
  platform::net::testing::TestCertificates certificates;
  std::unique_ptr<platform::net::testing::LocalServer> server;
  std::shared_ptr<LanguagePackManager> manager;

  Fixture() {
    // Needs /dev/shm to be both a folder and writable; otherwise the normal temporary folder is
    // used.
    const fs::path base = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "stilora-pack-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    ::setenv("STILORA_HOME", home.c_str(), 1);
    platform::files::setBundleIdentifier("org.stilora.bench");
    certificates = platform::net::testing::TestCertificates::create(home / "tls");
    server = std::make_unique<platform::net::testing::LocalServer>(
        platform::net::testing::LocalServer::Options{
            "127.0.0.1", std::pair(certificates.serverCertificate, certificates.serverKey)});
    // The archive is read once and served from memory at /v4/packs/translation/en-es-v5.tar.gz,
    // the address that the curl benchmark requests as well.
    server->serveFileAt(
        std::string("/v4/packs/translation/") + kPackName + ".tar.gz",
        readFile(fs::path(STILORA_PACK_FIXTURES) / (std::string(kPackName) + ".tar.gz")));
    const fs::path config = home / "config.json";
    // The port is known only once the server exists, so the file is written after it. The stream
    // is a temporary and closes at the end of the statement, before STILORA_CONFIG points to the
    // file.
    std::ofstream(config) << "{\"api\": {\"secureHost\": \"127.0.0.1:" << server->port()
                          << "\"}, \"net\": {\"caFile\": \"" << certificates.caFile.string()
                          << "\"}, \"languagePacks\": {\"apiKey\": \"bench-key\"}}";
    ::setenv("STILORA_CONFIG", config.c_str(), 1);
    foundationkit::Configuration::setCurrent(nullptr);
    manager = LanguagePackManager::create(
        foundationkit::TranslationApp::stilora,
        foundationkit::DeviceInfo("BENCH", std::nullopt, "x86_64", "bench", "Debian GNU/Linux 12",
                                  foundationkit::ApplicationInfo("org.stilora.bench", "1", "1")));
  }
  ~Fixture() {
    // The manager goes first, while the server it downloads from and the folder it works in still
    // exist; the folder is removed last.
    manager.reset();
    server.reset();
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }

  static Fixture& shared() {
    static Fixture fixture;
    return fixture;
  }
};

// Counts finished downloads and finished installs for the benchmark's wait. The counts are never
// set back, and failed stays true after the first error, so an early failure is still seen in
// later rounds.
class Ends : public translationkit::LanguagePackManagerObserver {
 public:
  void didStartDownloadOf(LanguagePackManager&, const LanguagePack&) override {}
  void didUpdateProgress(LanguagePackManager&, const translationkit::PackProgress&,
                         const LanguagePack&) override {}
  void didEndDownloadOf(LanguagePackManager&, const LanguagePack&, const Error& error) override {
    failed = failed || error.has_value();
    ++ends;
  }
  void didFinishInstalling(LanguagePackManager&, const LanguagePack&, const Error& error) override {
    failed = failed || error.has_value();
    ++installs;
  }
  void didRemove(LanguagePackManager&, const LanguagePack&, const Error&) override {}

  std::atomic<int> ends{0};
  std::atomic<int> installs{0};
  std::atomic<bool> failed{false};
};

void BM_PackManagerInstall(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  auto ends = std::make_shared<Ends>();
  fixture.manager->addObserver(ends);
  const LanguagePack pack = *fixture.manager->pack(std::string(kPackName));
  // The peak from here on, not the fixture's (which holds the served copy).
  bench::resetPeakRss();
  // VmHWM is the highest resident size the process has reached. It is read right after the reset,
  // so it serves as the base that the growth is measured from.
  const long rssBefore = bench::statusKiB("VmHWM:");
  int round = 0;
  for (auto _ : state) {
    ++round;
    if (!fixture.manager->download(pack)) state.SkipWithError("no download started");
    // Waits for both callbacks of this round. The counts add up over the run, so round 3 is over
    // when ends and installs have each reached 3; testing for 1 would let later rounds through at
    // once.
    platform::dispatch::RunLoop::main().runUntil(
        [&] { return ends->ends >= round && ends->installs >= round; }, 120);
    if (ends->failed || !pack.isInstalled()) state.SkipWithError("the install failed");
    state.PauseTiming();
    // Takes the pack away again, off the clock, so the next round has a full download and install
    // to do.
    fixture.manager->remove(pack);
    state.ResumeTiming();
  }
  // Uses the size of the compressed archive, so the reported rate is download bytes per second and
  // not unpacked bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(
                                                   fs::path(STILORA_PACK_FIXTURES) /
                                                   (std::string(kPackName) + ".tar.gz"))));
  // The difference is in KiB, so a peak that rose by 2,048 KiB is reported as 2.0.
  state.counters["maxRssGrowthMiB"] =
      static_cast<double>(bench::statusKiB("VmHWM:") - rssBefore) / 1024.0;
}
BENCHMARK(BM_PackManagerInstall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CurlThenTar(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  const std::string url =
      fixture.server->url(std::string("/v4/packs/translation/") + kPackName + ".tar.gz");
  const fs::path out = fixture.home / "curl.tar.gz";
  const fs::path into = fixture.home / "tar-x";
  // The && runs tar only if curl succeeded, so the one exit status covers both steps. Single
  // quotes keep the shell from splitting the paths.
  const std::string command = "curl -s --cacert '" + fixture.certificates.caFile.string() +
                              "' -H 'X-API-Key: bench-key' -o '" + out.string() + "' '" + url +
                              "' && tar -xzf '" + out.string() + "' -C '" + into.string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    // tar -C needs a folder that exists, and an empty one makes each round create all its files
    // instead of overwriting those of the round before.
    fs::remove_all(into);
    fs::create_directories(into);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl or tar failed");
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
  }
}
// Wall time is needed because the work is done in child processes, whose CPU time is not this
// process's own.
BENCHMARK(BM_CurlThenTar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
