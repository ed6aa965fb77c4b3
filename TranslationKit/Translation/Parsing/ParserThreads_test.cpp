/*
 * Parses a directory of answers on eight threads at once, through one text parser and one
 * multipart parser, and compares the dumps with those of a single-threaded run. The parsers and
 * the main thread share a data source that nothing has used before the threads start, so its first
 * use is contended. The reference run has a data source of its own, since running it on the shared
 * one would use that one early. The workers report through two atomics, which the main thread
 * polls and then checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FoundationKit/Json/Json.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Translation/Parsing/MultipartTranslationParser.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"
#include "TranslationKit/Translation/Parsing/testing/ResultDump.h"
#include "platform/files/testing/TemporaryHome.h"

namespace translationkit {
namespace {

struct Answer {
  bool multipart = false;
  nlohmann::json json;
};

// The order of a directory listing is unspecified. That does no harm, as the reference run and the
// threads walk this same vector.
std::vector<Answer> corpus() {
  std::vector<Answer> answers;
  for (const auto& entry : std::filesystem::directory_iterator(TRANSLATION_ANSWERS_DIR)) {
    const auto name = entry.path().filename().string();
    // "multi-" does not match "multipart-a.json", whose sixth character is "p", so multipart
    // answers stay in.
    if (!name.ends_with(".json") || name.ends_with(".expected.json") ||
        name.starts_with("multi-")) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    answers.push_back({name.starts_with("multipart-"), nlohmann::json::parse(text.str())});
  }
  return answers;
}

// Every answer parsed by one pair of parsers, as dumps.
std::vector<nlohmann::json> parseAll(const std::vector<Answer>& answers,
                                     const TextTranslationResultParser& text,
                                     const MultipartTranslationResultParser& multipart) {
  std::vector<nlohmann::json> out;
  for (const auto& answer : answers) {
    if (answer.multipart) {
      const auto result = multipart.parse(answer.json);
      // Failures are dumped too, so an answer that does not parse still has to fail the same way
      // on each thread.
      out.push_back(result.isSuccess() ? testing::dump(result.successValue())
                                       : testing::dump(result.failureError()));
    } else {
      const auto result = text.parse(answer.json);
      out.push_back(result.isSuccess() ? testing::dump(*result.successValue())
                                       : testing::dump(result.failureError()));
    }
  }
  return out;
}

// Parsers on network queues share one data source whose lookup tables are
// not built yet, while the main thread goes on using it.
TEST(ParserThreadsTest, ParsersShareOneFreshDataSourceAcrossThreads) {
  platform::files::testing::TemporaryHome home;
  auto settings = std::make_shared<DialectSettings>(std::string_view("group.parser-threads"));
  const auto answers = corpus();
  const auto locale = platform::text::Locale{"en_US", "en", "US"};

  // The expected dumps, from a data source of their own.
  const auto reference = std::make_shared<DialectDataSource>(settings, locale);
  const auto expected = parseAll(answers, TextTranslationResultParser(reference),
                                 MultipartTranslationResultParser(reference));

  const auto shared = std::make_shared<DialectDataSource>(settings, locale);
  const TextTranslationResultParser text(shared);
  const MultipartTranslationResultParser multipart(shared);
  // Set to the thread count up front: counting up from 0 inside the threads could let the loop
  // below end before they start.
  std::atomic<int> running = 8;
  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 100; ++round) {
        // Counted here and checked on the main thread after the join.
        if (parseAll(answers, text, multipart) != expected) ++mismatches;
      }
      --running;
    });
  }
  std::size_t reads = 0;
  while (running > 0) {
    reads += shared->languages().size();
    reads += shared->dialectsByPriority().size();
    reads += shared->recentlyUsedDialects(foundationkit::TranslationApp::keyboard).size();
    (void)shared->dialectForPosition(TranslationPosition::source,
                                     foundationkit::TranslationApp::keyboard);
  }
  // The lambdas hold references to locals of this test, so the threads must end before it returns.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(reads, 0u);
}

}  // namespace
}  // namespace translationkit
