// Download throughput of the URL session against the curl command line on
// the same file of the local server: 1 GiB streamed into the temporary folder
// (on tmpfs when the machine has /dev/shm, so the disk does not set the pace).
// The session's growth of the peak resident set is reported beside it: a
// download streams to its file, so it must not grow with the file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/net/UrlSession.h"
#include "platform/net/testing/LocalServer.h"

namespace {

// 1,073,741,824 bytes. The served file, the size checks and the throughput figures share this
// constant, so a change here keeps them in step.
constexpr uint64_t kFileBytes = uint64_t{1} << 30;

struct Fixture {
  std::filesystem::path home;
  platform::net::testing::LocalServer server;

  Fixture() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
            ? std::filesystem::path("/dev/shm")
            : std::filesystem::temp_directory_path();
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and afterwards it holds the real folder name.
    std::string pattern = (base / "stilora-download-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern;
    ::setenv("STILORA_HOME", home.c_str(), 1);
    server.serveGeneratedFile("gig", kFileBytes);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor. The folder
  // is removed before the server member is destroyed.
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }

  // Built on the first call and shared by both benchmarks, which call it before anything else, so
  // STILORA_HOME is set before a session is created.
  static Fixture& shared() {
    static Fixture fixture;
    return fixture;
  }
};

// The peak resident set of this process, in KiB on Linux. It is a high-water mark that does not
// fall, so a difference of two readings shows only growth beyond the earlier peak.
long maxRssKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Turns the session's callbacks into a blocking wait. The size is stored without the lock, so it
// relies on the finish callback coming before the completion callback, whose lock then publishes
// it to the waiting thread.
class Waiter : public platform::net::UrlSessionDelegate {
 public:
  void didFinishDownloadingTo(platform::net::UrlSessionDownloadTask&,
                              const std::filesystem::path& location) override {
    std::error_code ignored;
    // If the size can't be read, file_size returns the largest value of its type, which fails the
    // comparison in wait().
    size_ = std::filesystem::file_size(location, ignored);
  }
  void didCompleteWithError(platform::net::UrlSessionTask&,
                            const std::optional<platform::Error>& error) override {
    std::lock_guard lock(mutex_);
    failed_ = error.has_value();
    done_ = true;
    changed_.notify_all();
  }
  // True when the whole file arrived.
  bool wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a completion that arrives before the wait starts. Clearing done_
    // afterwards makes the waiter ready for the next download.
    changed_.wait(lock, [&] { return done_; });
    done_ = false;
    return !failed_ && size_ == kFileBytes;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  bool failed_ = false;
  uint64_t size_ = 0;
};

void BM_UrlSessionDownload(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  auto waiter = std::make_shared<Waiter>();
  platform::net::UrlSession session(platform::net::SessionConfiguration::ephemeral(), waiter,
                                    nullptr);
  // Read once the server and session exist, so what they took to set up is not counted as growth.
  const long rssBefore = maxRssKiB();
  for (auto _ : state) {
    session.downloadTask(platform::net::Request(fixture.server.url("/files/gig")))->resume();
    if (!waiter->wait()) state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
  // Converts KiB to MiB: a rise of 51,200 KiB is reported as 50.
  state.counters["maxRssGrowthMiB"] = static_cast<double>(maxRssKiB() - rssBefore) / 1024.0;
}
// Wall time is what counts here, since the benchmark thread mostly sleeps in wait() and its CPU
// time would miss the transfer.
BENCHMARK(BM_UrlSessionDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlCommandLine(benchmark::State& state) {
  Fixture& fixture = Fixture::shared();
  const std::string url = fixture.server.url("/files/gig");
  const std::string out = (fixture.home / "curl.out").string();
  for (auto _ : state) {
    // execlp returns only on failure. The child then leaves through _exit, which skips the exit
    // handlers and stdio buffers copied from the parent, and its code 127 is reported as a curl
    // failure.
    const pid_t child = ::fork();
    if (child == 0) {
      ::execlp("curl", "curl", "-s", "-o", out.c_str(), url.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    std::error_code ignored;
    if (std::filesystem::file_size(out, ignored) != kFileBytes) state.SkipWithError("short file");
    // Removed each time, so a full-size file left by one run can't hide a short download in the
    // next.
    std::filesystem::remove(out, ignored);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
