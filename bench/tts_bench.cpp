// The speech layer's hot paths against the bare work they wrap.
//
// Cache hit: cache key, MD5 and reading the cached answer, against a bare
// OpenSSL MD5 of the same key plus read(2) of the same file; target: at most
// 2x the bare loop.
//
// Queue: 10,000 chained asynchronous no-op operations on a one-slot
// operation queue (built, queued, run and released inside the timing),
// against the same number of tasks on a serial queue; target: at most 3x
// slower. Wall time counts: the work runs on the queue's own threads.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "FoundationKit/Utilities/Digests.h"
#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/SerialQueue.h"

namespace {

// The machine is shared: the fastest of the repetitions is the figure least
// disturbed by other work.
double fastest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// A short spoken answer, as the service sends it.
const std::filesystem::path& answerFile() {
  static const std::filesystem::path path =
      std::filesystem::path(STILORA_SPEECH_FIXTURES) / "hello.mp3";
  return path;
}

// What the retrieval does before it can skip the request: name the cache
// file (key and MD5) and read it, checking that it is audio.
void BM_CacheHit(benchmark::State& state) {
  for (auto _ : state) {
    auto name = speechkit::ttsCacheFileName("quorvexTTS", "hello", "en-US", "female", 0.5);
    auto bytes = speechkit::readCachedAudio(answerFile());
    if (!bytes) state.SkipWithError("hello.mp3 was not read as audio");
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CacheHit)->ComputeStatistics("min", fastest);

void BM_CacheHitBare(benchmark::State& state) {
  const auto& file = answerFile();
  const std::string key = "_hello + en-US + female + 0.5";
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_md5(), nullptr);
    const int fd = ::open(file.c_str(), O_RDONLY);
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    benchmark::DoNotOptimize(digest);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_CacheHitBare)->ComputeStatistics("min", fastest);

constexpr int kChain = 10'000;

// The work runs on the queues' own threads: wall time is the figure.
void onQueueThreads(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
}

class NoOp final : public speechkit::ConcurrentTTSOperation {
 public:
  void main() override { setState(State::finished); }
};

struct Waiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  void signal() {
    std::lock_guard lock(mutex);
    done = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
  }
};

// kChain operations, each depending on the one before it (the first on
// `head`, when given).
std::vector<std::shared_ptr<NoOp>> chain(std::shared_ptr<platform::dispatch::Operation> head) {
  std::vector<std::shared_ptr<NoOp>> operations;
  operations.reserve(kChain);
  for (int i = 0; i < kChain; ++i) {
    auto operation = std::make_shared<NoOp>();
    if (i > 0) {
      operation->addDependency(operations.back());
    } else if (head) {
      operation->addDependency(head);
    }
    operations.push_back(operation);
  }
  return operations;
}

void BM_ChainedOperations(benchmark::State& state) {
  for (auto _ : state) {
    platform::dispatch::OperationQueue queue("bench");
    queue.setMaxConcurrentOperationCount(1);
    Waiter waiter;
    auto operations = chain(nullptr);
    operations.back()->setCompletionBlock([&] { waiter.signal(); });
    for (const auto& operation : operations) queue.addOperation(operation);
    waiter.wait();
  }
}
BENCHMARK(BM_ChainedOperations)->Apply(onQueueThreads);

// Where the chain's time goes: building the 10,000 operations and their
// dependencies (and letting go of them), without a queue ...
void BM_ChainSetupOnly(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(chain(nullptr));
}
BENCHMARK(BM_ChainSetupOnly)->Apply(onQueueThreads);

// ... and running them once all are queued behind an operation that holds
// the one slot, so that only the queue's own work is timed.
class Gate final : public speechkit::ConcurrentTTSOperation {
 public:
  Waiter started;
  void main() override { started.signal(); }
};

void BM_ChainDrainOnly(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto queue = std::make_unique<platform::dispatch::OperationQueue>("bench");
    queue->setMaxConcurrentOperationCount(1);
    auto gate = std::make_shared<Gate>();
    queue->addOperation(gate);
    gate->started.wait();
    auto operations = std::make_unique<std::vector<std::shared_ptr<NoOp>>>(chain(gate));
    Waiter waiter;
    operations->back()->setCompletionBlock([&] { waiter.signal(); });
    for (const auto& operation : *operations) queue->addOperation(operation);
    state.ResumeTiming();

    gate->setState(speechkit::ConcurrentTTSOperation::State::finished);
    waiter.wait();

    state.PauseTiming();
    queue.reset();
    operations.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ChainDrainOnly)->Apply(onQueueThreads);

void BM_SerialQueueTasks(benchmark::State& state) {
  for (auto _ : state) {
    auto queue = std::make_shared<platform::dispatch::SerialQueue>("bench");
    Waiter waiter;
    int count = 0;
    for (int i = 0; i < kChain; ++i) {
      queue->async([&] {
        if (++count == kChain) waiter.signal();
      });
    }
    waiter.wait();
  }
}
BENCHMARK(BM_SerialQueueTasks)->Apply(onQueueThreads);

}  // namespace

BENCHMARK_MAIN();
