// Contextual synonyms of 1,000 distinct words through the keyboard's cache
// to a local route, against a bare libcurl easy-handle loop that posts the
// same bodies one after the other on one kept-alive connection. The cache's
// path adds the session's I/O thread, its queue and a hop to main per
// answer; the counter is words per second of the fastest run, and one word
// at a time as a share of the bare loop with the two taking turns (target:
// at least 70 % of the bare loop).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/testing/LocalServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWords = 1000;
constexpr const char* kPath = "/contextual_synonyms/v1";

platform::net::testing::LocalServer& server() {
  static platform::net::testing::LocalServer instance;
  return instance;
}

// Word i stands at characters 0 ..< 9 of its own sentence.
std::string sentence(int i) { return "word" + std::to_string(10000 + i) + " is here."; }

void serve() {
  static const bool routed = [] {
    server().handle(kPath, [](const platform::net::testing::ReceivedRequest& request) {
      const nlohmann::json body = nlohmann::json::parse(request.body);
      return platform::net::testing::ScriptedResponse(
          200, nlohmann::json{{"dialect", body["dialect"]},
                              {"text", body["text"]},
                              {"total_time", 0.001},
                              {"start", body["start"]},
                              {"end", body["end"]},
                              {"result",
                               {{{"token", "phrase"}, {"score", 0.9}},
                                {{"token", "term"}, {"score", 0.7}}}}}
                   .dump());
    });
    foundationkit::Configuration::setCurrent(std::make_shared<const foundationkit::Configuration>(
        nlohmann::json{{"textChecking", {{"base", server().baseUrl()}, {"key", "bench"}}}}));
    return true;
  }();
  (void)routed;
}

foundationkit::DeviceInfo device() {
  return foundationkit::DeviceInfo("id", std::nullopt, "model", "name", "os",
                                   foundationkit::ApplicationInfo("bundle", "1", "1"));
}

// The fastest run of the benchmark's iterations: the machine's other work
// only ever slows a run down.
void report(benchmark::State& state, Clock::duration wall) {
  const double rate = kWords / std::chrono::duration<double>(wall).count();
  auto best = state.counters.find("words_per_s");
  if (best == state.counters.end() || best->second.value < rate)
    state.counters["words_per_s"] = rate;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_BareCurlLoop(benchmark::State& state) {
  serve();
  const std::string url = server().url(std::string(kPath) + "?key=bench");
  CURL* easy = curl_easy_init();
  // The request the client sends, its identity headers included: the share
  // is what the client's path costs, not what the server takes to read more.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const auto& [name, value] : device().httpHeaders())
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  std::vector<std::string> bodies;
  for (int i = 0; i < kWords; ++i)
    bodies.push_back(
        nlohmann::json{{"dialect", "en"}, {"text", sentence(i)}, {"start", 0}, {"end", 9}}.dump());
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const std::string& body : bodies) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    }
    report(state, Clock::now() - start);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareCurlLoop)->Iterations(7)->UseRealTime()->Unit(benchmark::kMillisecond);

// Words asked for in groups of `range(0)`: 1, one word after the other; 8,
// the candidate words of a sentence, which the synonyms panel asks for
// together, each group answered before the next goes out.
void BM_SynonymsCache(benchmark::State& state) {
  serve();
  const int group = static_cast<int>(state.range(0));
  auto& main = platform::dispatch::RunLoop::main();
  for (auto _ : state) {
    // A fresh cache per run, so that every word is a request.
    auto cache =
        stilora::SynonymsCache::make(std::make_shared<stilora::SynonymsAPIClient>(device()));
    const auto start = Clock::now();
    for (int first = 0; first < kWords; first += group) {
      for (int i = first; i < std::min(kWords, first + group); ++i) {
        const std::string text = sentence(i);
        cache->fetchContextualSynonyms(
            stilora::Word{text.substr(0, 9), "Noun", keyboardkit::Utf16Range{0, 9}, {}}, text,
            keyboardkit::StringIndexRange(0, text.size()), translationkit::LanguageKey::en);
      }
      if (!main.runUntil([&] { return !cache->isWorking(); }, 30)) state.SkipWithError("no answer");
    }
    report(state, Clock::now() - start);
    for (int i : {0, kWords - 1})
      if (cache->contextualSynonyms(sentence(i)).size() != 1)
        state.SkipWithError("an answer was not stored");
  }
}
BENCHMARK(BM_SynonymsCache)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One word at a time through the cache as a share of the bare loop's rate
// (target: at least 0.70), the two taking turns in blocks of 50 words so
// that the machine's other load weighs on both alike; median of five runs of
// 1,000 words, each run with a fresh cache.
void BM_OneWordShareOfBareCurl(benchmark::State& state) {
  serve();
  const std::string url = server().url(std::string(kPath) + "?key=bench");
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  for (const auto& [name, value] : device().httpHeaders())
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  std::vector<std::string> bodies;
  for (int i = 0; i < kWords; ++i)
    bodies.push_back(
        nlohmann::json{{"dialect", "en"}, {"text", sentence(i)}, {"start", 0}, {"end", 9}}.dump());
  auto& main = platform::dispatch::RunLoop::main();
  constexpr int kBlock = 50;
  for (auto _ : state) {
    std::vector<double> shares;
    for (int run = 0; run < 5; ++run) {
      auto cache =
          stilora::SynonymsCache::make(std::make_shared<stilora::SynonymsAPIClient>(device()));
      Clock::duration cacheTime{}, bareTime{};
      for (int first = 0; first < kWords; first += kBlock) {
        auto start = Clock::now();
        for (int i = first; i < first + kBlock; ++i) {
          const std::string text = sentence(i);
          cache->fetchContextualSynonyms(
              stilora::Word{text.substr(0, 9), "Noun", keyboardkit::Utf16Range{0, 9}, {}}, text,
              keyboardkit::StringIndexRange(0, text.size()), translationkit::LanguageKey::en);
          if (!main.runUntil([&] { return !cache->isWorking(); }, 30))
            state.SkipWithError("no answer");
        }
        cacheTime += Clock::now() - start;
        start = Clock::now();
        for (int i = first; i < first + kBlock; ++i) {
          curl_easy_setopt(easy, CURLOPT_POSTFIELDS, bodies[i].c_str());
          if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
        }
        bareTime += Clock::now() - start;
      }
      if (cache->contextualSynonyms(sentence(kWords - 1)).size() != 1)
        state.SkipWithError("an answer was not stored");
      shares.push_back(std::chrono::duration<double>(bareTime).count() /
                       std::chrono::duration<double>(cacheTime).count());
    }
    std::sort(shares.begin(), shares.end());
    state.counters["one_word_share"] = shares[shares.size() / 2];
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_OneWordShareOfBareCurl)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
