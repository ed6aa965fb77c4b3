#pragma once

#include <optional>
#include <string>

#include "FoundationKit/Logging/Log.h"

namespace foundationkit {

// A destination of log lines.
class Logger {
 public:
  virtual ~Logger() = default;

  virtual void log(const std::string& message, const std::optional<std::string>& tag,
                   Log::Level level) = 0;

  // "[tag] message" when there is a tag, an empty one included; else the
  // message unchanged.
  std::string formatLogMessage(const std::string& message,
                               const std::optional<std::string>& tag) const;
};

}  // namespace foundationkit
