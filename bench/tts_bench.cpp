// The speech layer's hot paths against the bare work they wrap.
//
// Cache hit: cache key, MD5 and reading the cached answer, against a bare
// OpenSSL MD5 of the same key plus read(2) of the same file; target: at most
// 2x the bare loop.
//
// Queue: 10,000 chained asynchronous no-op operations on a one-slot
// operation queue, against the same number of tasks on a serial queue;
// target: at most 3x slower.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "FoundationKit/Utilities/Digests.h"
#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/SerialQueue.h"

namespace {

// Stands in for a short spoken answer (a few kilobytes of MP3).
const std::filesystem::path& answerFile() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() / "stilora-tts-bench-answer.mp3";
    std::mt19937 random(52);
    std::vector<char> bytes(12 * 1024);
    for (char& byte : bytes) byte = static_cast<char>(random());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return file;
  }();
  return path;
}

std::vector<char> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<char> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(bytes.data(), std::streamsize(bytes.size()));
  return bytes;
}

void BM_CacheHit(benchmark::State& state) {
  const auto& file = answerFile();
  for (auto _ : state) {
    auto name = speechkit::ttsCacheFileName("quorvexTTS", "hello", "en-US", "female", 0.5);
    auto bytes = readAll(file);
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CacheHit);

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
BENCHMARK(BM_CacheHitBare);

constexpr int kChain = 10'000;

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

void BM_ChainedOperations(benchmark::State& state) {
  for (auto _ : state) {
    platform::dispatch::OperationQueue queue("bench");
    queue.setMaxConcurrentOperationCount(1);
    Waiter waiter;
    std::vector<std::shared_ptr<NoOp>> operations;
    operations.reserve(kChain);
    for (int i = 0; i < kChain; ++i) {
      auto operation = std::make_shared<NoOp>();
      if (i > 0) operation->addDependency(operations.back());
      operations.push_back(operation);
    }
    operations.back()->setCompletionBlock([&] { waiter.signal(); });
    for (const auto& operation : operations) queue.addOperation(operation);
    waiter.wait();
  }
}
BENCHMARK(BM_ChainedOperations)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_SerialQueueTasks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
