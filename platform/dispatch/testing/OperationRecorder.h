#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/Operation.h"

namespace platform::dispatch::testing {

// Writes down every change an operation announces, as "will <key>" or
// "did <key>", in the order heard.
struct OperationRecorder {
  std::vector<std::string> events;
  void attach(Operation& operation) {
    operation.addObserver([this](Operation&, std::string_view key, bool did) {
      events.push_back(std::string(did ? "did " : "will ") + std::string(key));
    });
  }
};

}  // namespace platform::dispatch::testing
