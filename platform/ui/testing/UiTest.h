#pragma once

#include <memory>

#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/ui/Context.h"
#include "platform/ui/DeviceProfile.h"

namespace platform::ui::testing {

// Virtual time plus a fresh toolkit context for each test.
class UiTest : public dispatch::testing::VirtualTimeTest {
 public:
  explicit UiTest(DeviceProfile profile = DeviceProfile::defaultProfile())
      : context_(std::make_shared<Context>(std::move(profile))),
        previous_(Context::install(context_)) {}
  ~UiTest() override { Context::install(previous_); }

  Context& context() { return *context_; }
  AnimationLog& animationLog() { return context_->animationLog(); }
  // One loop turn: runs what is due now, then the end-of-turn pass.
  void turn() {
    dispatch::RunLoop::main().async([] {});
    runUntilIdle();
  }

 private:
  std::shared_ptr<Context> context_;
  std::shared_ptr<Context> previous_;
};

}  // namespace platform::ui::testing
