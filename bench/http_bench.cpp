// Throughput and latency of the HTTP transport against a local server: 1,000
// GETs one after the other and 1,000 GETs 32 at a time, through the URL
// session and through the API clients' HttpSession, beside a bare libcurl
// easy handle that keeps its connection alive (the floor of what any
// transport over libcurl can do). Counters: requests per second, and the
// median and 99th percentile of one request's latency in microseconds.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/LocalServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRequests = 1000;
constexpr int kInFlight = 32;

platform::net::testing::LocalServer& server() {
  static platform::net::testing::LocalServer instance;
  return instance;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void report(benchmark::State& state, std::vector<double> latencies, Clock::duration wall) {
  std::sort(latencies.begin(), latencies.end());
  state.counters["req_per_s"] = latencies.size() / std::chrono::duration<double>(wall).count();
  state.counters["p50_us"] = latencies[latencies.size() / 2];
  state.counters["p99_us"] = latencies[latencies.size() * 99 / 100];
}

// Counts completions and lets the bench wait for a number of them.
class Gate {
 public:
  void done() {
    std::lock_guard lock(mutex_);
    ++finished_;
    changed_.notify_all();
  }
  void waitFor(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int finished_ = 0;
};

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_BareCurlSequential(benchmark::State& state) {
  const std::string url = server().url("/echo");
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    std::vector<double> latencies;
    latencies.reserve(kRequests);
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const auto sent = Clock::now();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      latencies.push_back(micros(Clock::now() - sent));
    }
    report(state, std::move(latencies), Clock::now() - start);
  }
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareCurlSequential)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// `start(index, done)` sends request `index` and calls `done` when it ends.
template <typename Start>
void run(benchmark::State& state, int inFlight, Start start) {
  for (auto _ : state) {
    std::vector<Clock::time_point> sent(kRequests);
    std::vector<double> latencies(kRequests);
    Gate gate;
    const auto begin = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      if (i >= inFlight) gate.waitFor(i - inFlight + 1);
      sent[i] = Clock::now();
      start(i, [&, i] {
        latencies[i] = micros(Clock::now() - sent[i]);
        gate.done();
      });
    }
    gate.waitFor(kRequests);
    report(state, std::move(latencies), Clock::now() - begin);
  }
}

void BM_UrlSession(benchmark::State& state) {
  platform::net::UrlSession session(platform::net::SessionConfiguration::ephemeral());
  const platform::net::Request request(server().url("/echo"));
  run(state, static_cast<int>(state.range(0)), [&](int, std::function<void()> done) {
    session.dataTask(request, [done](auto, auto, auto) { done(); })->resume();
  });
}
BENCHMARK(BM_UrlSession)
    ->Arg(1)
    ->Arg(kInFlight)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_HttpSession(benchmark::State& state) {
  using namespace foundationkit;
  HttpSession session(TranslationApp::stilora, testing::testDeviceInfo());
  const platform::net::Request request(server().url("/echo"));
  run(state, static_cast<int>(state.range(0)), [&](int, std::function<void()> done) {
    session.send(request, [done](platform::Result<HttpResponse>) { done(); });
  });
}
BENCHMARK(BM_HttpSession)
    ->Arg(1)
    ->Arg(kInFlight)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The standard defaults that the test-server flag is read from live in a
// private temp folder, not in the user's home.
int main(int argc, char** argv) {
  std::string home = (std::filesystem::temp_directory_path() / "http-bench-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) return 1;
  setenv("STILORA_HOME", home.c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
