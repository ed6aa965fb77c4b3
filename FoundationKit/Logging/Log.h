#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace foundationkit {

class Logger;

// The logging registry and the leveled entry points. Messages handed to the
// entry points are dropped: only a registered logger's own `log` writes.
class Log {
 public:
  enum class Level { error, warning, info, verbose };
  using Loggers = std::map<Level, std::vector<std::shared_ptr<Logger>>>;

  Log() = delete;

  // The threshold; `warning` at start. Kept for callers that set it.
  static Level level();
  static void setLevel(Level level);

  // A copy of the registry: per level, the loggers in order of registration.
  static Loggers loggers();
  // Appends `logger` to the list of `level`. Registered loggers live for the
  // process; there is no removal. Safe from any thread.
  static void addLogger(std::shared_ptr<Logger> logger, Level level);

  // Without effect: returns at once, formats nothing, calls no logger.
  static void log(const std::string& message, const std::optional<std::string>& tag, Level level);
};

// Without effect, as `Log::log`.
void logError(const std::string& message, const std::optional<std::string>& tag = std::nullopt);
void logWarning(const std::string& message, const std::optional<std::string>& tag = std::nullopt);
void logInfo(const std::string& message, const std::optional<std::string>& tag = std::nullopt);
void logVerbose(const std::string& message, const std::optional<std::string>& tag = std::nullopt);

}  // namespace foundationkit
