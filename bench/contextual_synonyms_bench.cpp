// Contextual synonyms of 1,000 distinct words through the keyboard's cache
// to a local route, one word after the other, against a bare libcurl
// easy-handle loop that posts the same bodies on one kept-alive connection.
// The cache's path adds the session's queue and a hop to main per answer;
// the counter is words per second (target: at least 70 % of the bare loop).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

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

void report(benchmark::State& state, Clock::duration wall) {
  state.counters["words_per_s"] = kWords / std::chrono::duration<double>(wall).count();
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_BareCurlLoop(benchmark::State& state) {
  serve();
  const std::string url = server().url(std::string(kPath) + "?key=bench");
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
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
BENCHMARK(BM_BareCurlLoop)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SynonymsCache(benchmark::State& state) {
  serve();
  auto& main = platform::dispatch::RunLoop::main();
  for (auto _ : state) {
    // A fresh cache per run, so that every word is a request.
    auto cache =
        stilora::SynonymsCache::make(std::make_shared<stilora::SynonymsAPIClient>(device()));
    const auto start = Clock::now();
    for (int i = 0; i < kWords; ++i) {
      const std::string text = sentence(i);
      cache->fetchContextualSynonyms(
          stilora::Word{text.substr(0, 9), "Noun", keyboardkit::Utf16Range{0, 9}, {}}, text,
          keyboardkit::StringIndexRange(0, text.size()), translationkit::LanguageKey::en);
      if (!main.runUntil([&] { return !cache->isWorking(); }, 30)) state.SkipWithError("no answer");
    }
    report(state, Clock::now() - start);
    if (cache->contextualSynonyms(sentence(kWords - 1)).size() != 1)
      state.SkipWithError("the last answer was not stored");
  }
}
BENCHMARK(BM_SynonymsCache)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
