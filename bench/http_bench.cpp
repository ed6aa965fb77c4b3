// Throughput and latency of the HTTP transport against a local server: 1,000
// GETs one after the other and 1,000 GETs 32 at a time, through the URL
// session and through the API clients' HttpSession, beside a bare libcurl
// easy handle that keeps its connection alive (the floor of what any
// transport over libcurl can do). Counters: requests per second, and the
// median and 99th percentile of one request's latency in microseconds.
// Beside them: storing an answer's header fields, 20,000 distinct names as
// the network thread adds them line by line (target: under 20 ms); and
// sequential HTTPS requests through each transport as a share of the bare
// handle's rate (target: at least 0.85, median of five runs).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "platform/net/HeaderFields.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TestCertificates.h"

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

// Lets the bench wait until every request has ended. Only the last
// completion wakes the waiting thread: a wake-up per request would put the
// bench's own thread switches into the figures.
class Gate {
 public:
  explicit Gate(int expected) : expected_(expected) {}
  void done() {
    if (finished_.fetch_add(1) + 1 < expected_) return;
    std::lock_guard lock(mutex_);
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_.load() >= expected_; });
  }

 private:
  const int expected_;
  std::atomic<int> finished_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

// What any transport has to hand over: the body and the header lines.
struct Answer {
  std::string body;
  std::vector<std::string> headerLines;
};

size_t keepBody(char* data, size_t size, size_t count, void* answer) {
  static_cast<Answer*>(answer)->body.append(data, size * count);
  return size * count;
}

size_t keepHeader(char* data, size_t size, size_t count, void* answer) {
  static_cast<Answer*>(answer)->headerLines.emplace_back(data, size * count);
  return size * count;
}

// Plain HTTP on one kept-alive connection, like the sessions below.
void BM_BareCurlSequential(benchmark::State& state) {
  const std::string url = server().url("/echo");
  Answer answer;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &keepHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  for (auto _ : state) {
    std::vector<double> latencies;
    latencies.reserve(kRequests);
    const auto start = Clock::now();
    for (int i = 0; i < kRequests; ++i) {
      const auto sent = Clock::now();
      answer = Answer();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      latencies.push_back(micros(Clock::now() - sent));
    }
    report(state, std::move(latencies), Clock::now() - start);
  }
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareCurlSequential)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// `start(index, done)` sends request `index` and calls `done` when it ends.
// Each completion sends the next request, the way an asynchronous caller
// works through a list: one such chain makes the sequential run, `inFlight`
// chains keep that many requests under way.
template <typename Start>
void run(benchmark::State& state, int inFlight, Start start) {
  for (auto _ : state) {
    std::vector<Clock::time_point> sent(kRequests);
    std::vector<double> latencies(kRequests);
    std::atomic<int> next{0};
    Gate gate(kRequests);
    std::function<void()> sendNext = [&] {
      const int i = next++;
      if (i >= kRequests) return;
      sent[i] = Clock::now();
      start(i, [&, i] {
        latencies[i] = micros(Clock::now() - sent[i]);
        sendNext();
        gate.done();
      });
    };
    const auto begin = Clock::now();
    for (int chain = 0; chain < inFlight; ++chain) sendNext();
    gate.wait();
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

// Sequential small HTTPS requests on 127.0.0.1, the API clients' case: a
// bare libcurl handle that keeps its connection, the URL session and
// HttpSession, one after the other, five times in one process. Counters:
// the bare handle's median requests per second and each transport's median
// share of it (target: at least 0.85).
class Https {
 public:
  static Https& shared() {
    static Https instance;
    return instance;
  }
  platform::net::testing::LocalServer& server() { return server_; }
  const std::filesystem::path& caFile() const { return certificates_.caFile; }

 private:
  // The certificates live in the run's private home, removed at exit.
  Https()
      : certificates_(platform::net::testing::TestCertificates::create(
            std::filesystem::path(std::getenv("STILORA_HOME")) / "tls")),
        server_({.address = "127.0.0.1",
                 .tls = std::pair(certificates_.serverCertificate, certificates_.serverKey)}) {}
  platform::net::testing::TestCertificates certificates_;
  platform::net::testing::LocalServer server_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The time `count` sequential requests take, each started by `start(done)`
// once the one before has ended.
double sequentialSeconds(int count, const std::function<void(std::function<void()>)>& start) {
  std::atomic<int> next{0};
  Gate gate(count);
  std::function<void()> sendNext = [&] {
    if (next++ >= count) return;
    start([&] {
      sendNext();
      gate.done();
    });
  };
  const auto begin = Clock::now();
  sendNext();
  gate.wait();
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Every transport sends the same request, the device's identity headers
// included, and gets the same small answer: the shares are what the
// transports themselves cost.
void BM_HttpsSequentialAgainstBareCurl(benchmark::State& state) {
  Https& https = Https::shared();
  https.server().script("small", platform::net::testing::ScriptedResponse(200, R"({"ok":true})"));
  const std::string url = https.server().url("/scripted/small");
  const auto identity = foundationkit::testing::testDeviceInfo().httpHeaders();
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : identity)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  Answer answer;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_CAINFO, https.caFile().c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keepBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &keepHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  platform::net::SessionConfiguration configuration =
      platform::net::SessionConfiguration::ephemeral();
  configuration.caFile = https.caFile();
  foundationkit::HttpSession httpSession(configuration, true,
                                         foundationkit::TranslationApp::stilora,
                                         foundationkit::testing::testDeviceInfo());
  for (const auto& [name, value] : identity) configuration.httpAdditionalHeaders.set(name, value);
  platform::net::UrlSession urlSession(configuration);
  const platform::net::Request request(url);
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    // Each run takes turns in blocks of 50 requests, so that the load of the
    // machine weighs on the three alike.
    std::vector<double> bare, session, api;
    constexpr int kBlock = 50;
    for (int run = 0; run < 5; ++run) {
      double bareSeconds = 0, sessionSeconds = 0, apiSeconds = 0;
      for (int block = 0; block < kRequests / kBlock; ++block) {
        bareSeconds += sequentialSeconds(kBlock, [&](std::function<void()> done) {
          answer = Answer();
          if (curl_easy_perform(easy) != CURLE_OK) failed = true;
          done();
        });
        sessionSeconds += sequentialSeconds(kBlock, [&](std::function<void()> done) {
          urlSession
              .dataTask(request,
                        [&failed, done](auto data, auto, auto error) {
                          if (error || !data) failed = true;
                          done();
                        })
              ->resume();
        });
        apiSeconds += sequentialSeconds(kBlock, [&](std::function<void()> done) {
          httpSession.send(request,
                           [&failed, done](platform::Result<foundationkit::HttpResponse> r) {
                             if (r.isFailure()) failed = true;
                             done();
                           });
        });
      }
      bare.push_back(kRequests / bareSeconds);
      session.push_back(kRequests / sessionSeconds);
      api.push_back(kRequests / apiSeconds);
    }
    const double floor = median(bare);
    state.counters["bare_req_per_s"] = floor;
    state.counters["UrlSession_share"] = median(session) / floor;
    state.counters["HttpSession_share"] = median(api) / floor;
  }
  if (failed) state.SkipWithError("a request failed");
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
}
BENCHMARK(BM_HttpsSequentialAgainstBareCurl)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_HeaderFieldsInsert(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("X-Field-" + std::to_string(i));
  for (auto _ : state) {
    platform::net::HeaderFields fields;
    for (const std::string& name : names) fields.add(name, "value");
    benchmark::DoNotOptimize(fields.value("x-field-0"));
  }
  state.counters["fields"] = count;
}
BENCHMARK(BM_HeaderFieldsInsert)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The same through the transport: one answer with 20,000 short distinct
// header fields (libcurl takes at most 300 KB of them), fetched whole.
void BM_UrlSessionManyHeaders(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  server().handle("/many-headers", [count](const platform::net::testing::ReceivedRequest&) {
    platform::net::testing::ScriptedResponse response(200, "{}");
    for (int i = 0; i < count; ++i) response.headers.emplace_back("h" + std::to_string(i), "v");
    return response;
  });
  platform::net::UrlSession session(platform::net::SessionConfiguration::ephemeral());
  const platform::net::Request request(server().url("/many-headers"));
  for (auto _ : state) {
    std::mutex mutex;
    std::condition_variable done;
    size_t fields = 0;
    bool finished = false;
    session
        .dataTask(request,
                  [&](auto, std::optional<platform::net::HttpUrlResponse> response, auto) {
                    std::lock_guard lock(mutex);
                    fields = response ? response->allHeaderFields.size() : 0;
                    finished = true;
                    done.notify_one();
                  })
        ->resume();
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
    if (fields < static_cast<size_t>(count))
      state.SkipWithError("the header fields did not arrive");
  }
  state.counters["fields"] = count;
}
BENCHMARK(BM_UrlSessionManyHeaders)->Arg(20'000)->UseRealTime()->Unit(benchmark::kMillisecond);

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
