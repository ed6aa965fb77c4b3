#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dispatch/Executor.h"

namespace platform::ui {
class Layer;
namespace detail {

// The life of one animation on the loop's clock: it starts at its begin
// time, ends at its end time (finished), or is stopped early, in which case
// its finish callback runs on the next turn with finished false. Never calls
// back from inside the call that started or stopped it.
class AnimationRun : public std::enable_shared_from_this<AnimationRun> {
 public:
  using Finish = std::function<void(bool finished)>;
  explicit AnimationRun(Finish onFinish) : onFinish_(std::move(onFinish)) {}
  ~AnimationRun();

  // `endAt` may be infinite: the run then ends only when stopped.
  void start(double beginAt, double endAt, std::function<void()> onStart = nullptr);
  void stop();
  bool isDone() const { return done_; }
  void addLayer(const std::shared_ptr<Layer>& layer);

 private:
  void finish(bool finished);
  void detachFromLayers(bool finished);

  Finish onFinish_;
  bool done_ = false;
  std::optional<dispatch::TaskHandle> startTask_;
  std::optional<dispatch::TaskHandle> endTask_;
  std::vector<std::weak_ptr<Layer>> layers_;
};

}  // namespace detail
}  // namespace platform::ui
