/*
 * Checks that the entry points write to no logger, that registration keeps order and repeats, that
 * threads lose no registration, and how a tag is put before a message. The registry is shared by
 * the process and has no removal, so cases must allow for entries left by others: they look at the
 * tail of a list, count their own instances or take the size beforehand.
 */
#include "FoundationKit/Logging/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "FoundationKit/Logging/Logger.h"

namespace foundationkit {
namespace {

// Stores formatted lines in memory, so that a test can see whether a call got through. The mutex
// covers the append; the tests read `lines` directly, when no `log` call is running.
class RecordingLogger final : public Logger {
 public:
  void log(const std::string& message, const std::optional<std::string>& tag, Log::Level) override {
    std::lock_guard lock(mutex);
    lines.push_back(formatLogMessage(message, tag));
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Compares pointers in a copy of the registry, so other tests' loggers do not count. A level
// without a list gives 0.
size_t occurrences(const std::shared_ptr<Logger>& logger, Log::Level level) {
  const Log::Loggers loggers = Log::loggers();
  auto it = loggers.find(level);
  if (it == loggers.end()) return 0;
  return static_cast<size_t>(std::count(it->second.begin(), it->second.end(), logger));
}

constexpr Log::Level kAllLevels[] = {Log::Level::error, Log::Level::warning, Log::Level::info,
                                     Log::Level::verbose};

TEST(Logger, FormatLogMessage) {
  struct Case {
    std::optional<std::string> tag;
    std::string expected;
  };
  RecordingLogger logger;
  for (const Case& c : std::vector<Case>{{std::nullopt, "text"},
                                         {"", "[] text"},
                                         {"MODEL", "[MODEL] text"},
                                         {"CONTEXT MATCH", "[CONTEXT MATCH] text"}})
    EXPECT_EQ(logger.formatLogMessage("text", c.tag), c.expected);
}

TEST(Log, LeveledEntryPointsReachNoLogger) {
  auto recorder = std::make_shared<RecordingLogger>();
  // One recorder sits at all four levels, so a message forwarded at any of them would show in
  // `lines`.
  for (Log::Level level : kAllLevels) Log::addLogger(recorder, level);
  for (Log::Level level : kAllLevels) Log::log("message", "TAG", level);
  logError("error");
  logWarning("warning", "TAG");
  logInfo("info");
  logVerbose("verbose", "");
  EXPECT_TRUE(recorder->lines.empty());
  // The logger itself is reachable through the registry and does write.
  Log::loggers().at(Log::Level::info).back()->log("direct", std::nullopt, Log::Level::info);
  EXPECT_EQ(recorder->lines, std::vector<std::string>{"direct"});
}

TEST(Log, RegisteringTwiceListsTwiceInOrder) {
  auto first = std::make_shared<RecordingLogger>();
  auto second = std::make_shared<RecordingLogger>();
  Log::addLogger(first, Log::Level::verbose);
  Log::addLogger(second, Log::Level::verbose);
  Log::addLogger(first, Log::Level::verbose);
  Log::addLogger(nullptr, Log::Level::verbose);
  EXPECT_EQ(occurrences(first, Log::Level::verbose), 2u);
  EXPECT_EQ(occurrences(second, Log::Level::verbose), 1u);
  EXPECT_EQ(occurrences(first, Log::Level::error), 0u);
  const auto list = Log::loggers().at(Log::Level::verbose);
  // Other tests may have registered at this level before, so only the last three entries are
  // compared.
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(list[list.size() - 3], first);
  EXPECT_EQ(list[list.size() - 2], second);
  EXPECT_EQ(list[list.size() - 1], first);
  EXPECT_EQ(std::count(list.begin(), list.end(), nullptr), 0);
}

TEST(Log, ConcurrentRegistrationsAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kEach = 500;
  // `operator[]` acts on the temporary copy: a missing level gives an empty list and size 0, and
  // the registry gains no key.
  const size_t before = Log::loggers()[Log::Level::warning].size();
  // Sized before the threads start, so each thread appends only to its own `made[t]` and needs no
  // lock for it.
  std::vector<std::vector<std::shared_ptr<Logger>>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kEach; ++i) {
        made[t].push_back(std::make_shared<RecordingLogger>());
        Log::addLogger(made[t].back(), Log::Level::warning);
        (void)Log::loggers();  // readers meanwhile see a consistent copy
      }
    });
  for (std::thread& thread : threads) thread.join();
  const auto list = Log::loggers()[Log::Level::warning];
  // 8 threads with 500 loggers each must add exactly 4000 entries.
  EXPECT_EQ(list.size(), before + kThreads * kEach);
  for (const auto& perThread : made) {
    // Each thread's registrations keep their own order.
    auto from = list.begin();
    for (const auto& logger : perThread) {
      // Each search starts at the previous hit, so a logger registered out of order would lie
      // behind `from` and not be found.
      from = std::find(from, list.end(), logger);
      ASSERT_NE(from, list.end());
    }
  }
}

TEST(Log, LevelStartsAtWarningAndIsSettable) {
  EXPECT_EQ(Log::level(), Log::Level::warning);
  Log::setLevel(Log::Level::verbose);
  EXPECT_EQ(Log::level(), Log::Level::verbose);
  // The threshold is process-wide; putting it back lets the first expectation hold if the test is
  // repeated.
  Log::setLevel(Log::Level::warning);
}

}  // namespace
}  // namespace foundationkit
