#pragma once

#include <functional>

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/RunLoop.h"

namespace foundationkit {

// The system's names for handing work to the main thread and for delayed
// work on a queue; both are thin calls into platform::dispatch.
class DispatchQueue {
 public:
  explicit DispatchQueue(platform::dispatch::Executor& executor) : executor_(&executor) {}

  static DispatchQueue main() { return DispatchQueue(platform::dispatch::RunLoop::main()); }

  // Runs `block` before returning when called on the main thread, otherwise
  // queues it to main in submission order.
  static void onMainQueue(std::function<void()> block) {
    platform::dispatch::RunLoop::main().onMainQueue(std::move(block));
  }

  // Runs `block` once on this queue, `seconds` from now.
  void after(double seconds, std::function<void()> block) const {
    executor_->asyncAfter(seconds, std::move(block));
  }

  platform::dispatch::Executor& executor() const { return *executor_; }

 private:
  platform::dispatch::Executor* executor_;
};

}  // namespace foundationkit
