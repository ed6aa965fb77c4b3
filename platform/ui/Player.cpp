/*
 * Keeps time by arithmetic on the loop's clock: a stored position plus the time since playback
 * started. Playing and seeking note the clock, then arm a one-shot end timer for what remains of
 * the item. When it fires, the player pauses at the item's duration and posts the end
 * notification.
 */
#include "platform/ui/Player.h"

#include <algorithm>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/RunLoop.h"

namespace platform::ui {

std::shared_ptr<Player> Player::make(const std::string& url) {
  return std::make_shared<Player>(std::make_shared<PlayerItem>(url));
}

double Player::currentTime() const {
  if (status_ != TimeControlStatus::playing) return position_;
  // Position 5 started at clock 10 reads 7 at clock 12, or 6 if the duration is 6.
  double time = position_ + (dispatch::Clock::current().now() - startedAt_);
  if (auto duration = item_ ? item_->duration() : std::nullopt) time = std::min(time, *duration);
  return time;
}

void Player::play() {
  if (status_ == TimeControlStatus::playing) return;
  status_ = TimeControlStatus::playing;
  startedAt_ = dispatch::Clock::current().now();
  armEnd();
}

void Player::pause() {
  // Must precede the status change, since currentTime() adds elapsed time only while playing.
  position_ = currentTime();
  status_ = TimeControlStatus::paused;
  endTimer_.invalidate();
}

void Player::seekToZero() {
  position_ = 0;
  startedAt_ = dispatch::Clock::current().now();
  if (status_ == TimeControlStatus::playing) armEnd();
}

void Player::armEnd() {
  endTimer_.invalidate();
  auto duration = item_ ? item_->duration() : std::nullopt;
  if (!duration) return;
  const double remaining = std::max(0.0, *duration - position_);
  std::weak_ptr<Player> weak = weak_from_this();
  endTimer_ = dispatch::Timer::scheduled(dispatch::RunLoop::main(), remaining, false, weak, [weak] {
    if (auto self = weak.lock()) self->reachEnd();
  });
}

void Player::reachEnd() {
  if (item_ && item_->duration()) position_ = *item_->duration();
  // Paused before posting, so a handler can seek to zero and play again.
  status_ = TimeControlStatus::paused;
  auto item = item_;  // the handler may replace it
  dispatch::NotificationCenter::defaultCenter()->post(kPlayerItemDidPlayToEndTime, item.get());
}

}  // namespace platform::ui
