/*
 * Makes the rotating file logger and registers it with the shared log; a failure is printed to
 * standard output, and the early return then leaves the registered loggers as they were.
 */
#include "SharedAppKit/Environment/Logging.h"

#include <iostream>

#include "FoundationKit/Logging/FileLogger.h"
#include "FoundationKit/Logging/Log.h"

namespace sharedappkit {

void setupConsoleAndFileLogging() {
  using foundationkit::FileLogger;
  using foundationkit::Log;
  auto logger = FileLogger::make("log.txt", 524288, 3);
  if (logger.isFailure()) {
    std::cout << "Faild to init file logger: " << logger.failureError().message() << std::endl;
    return;
  }
  Log::addLogger(logger.successValue(), Log::Level::info);
}

}  // namespace sharedappkit
