/*
 * Keeps one process-wide table of loggers by level, guarded by a mutex, and a separate atomic
 * threshold that neither registration nor the entry points consult. The entry points have empty
 * bodies, so a message ends there.
 */
#include "FoundationKit/Logging/Log.h"

#include <atomic>
#include <mutex>

#include "FoundationKit/Logging/Logger.h"

namespace foundationkit {
namespace {

struct Registry {
  std::mutex mutex;
  Log::Loggers loggers;
};

Registry& registry() {
  // Built on first use, so registering from another file's static initializer works; the language
  // makes this first construction thread-safe.
  static Registry instance;
  return instance;
}

std::atomic<Log::Level>& threshold() {
  static std::atomic<Log::Level> level{Log::Level::warning};
  return level;
}

}  // namespace

Log::Level Log::level() { return threshold().load(); }

void Log::setLevel(Level level) { threshold() = level; }

Log::Loggers Log::loggers() {
  std::lock_guard lock(registry().mutex);
  return registry().loggers;
}

void Log::addLogger(std::shared_ptr<Logger> logger, Level level) {
  if (!logger) return;
  std::lock_guard lock(registry().mutex);
  registry().loggers[level].push_back(std::move(logger));
}

void Log::log(const std::string&, const std::optional<std::string>&, Level) {}

void logError(const std::string&, const std::optional<std::string>&) {}
void logWarning(const std::string&, const std::optional<std::string>&) {}
void logInfo(const std::string&, const std::optional<std::string>&) {}
void logVerbose(const std::string&, const std::optional<std::string>&) {}

}  // namespace foundationkit
