#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/dispatch/Timer.h"

namespace platform::ui {

// What a player plays: a URL and, when known, its duration in seconds.
// Nothing is decoded; an item made from a file has an unknown duration and
// never ends.
class PlayerItem {
 public:
  explicit PlayerItem(std::string url, std::optional<double> duration = std::nullopt)
      : url_(std::move(url)), duration_(duration) {}
  const std::string& url() const { return url_; }
  std::optional<double> duration() const { return duration_; }
  void setDuration(std::optional<double> duration) { duration_ = duration; }

 private:
  std::string url_;
  std::optional<double> duration_;
};

// The end-of-item notification, posted with the item as its sender.
inline const std::string kPlayerItemDidPlayToEndTime = "AVPlayerItemDidPlayToEndTimeNotification";

// A player whose playback advances on the run loop's clock.
class Player : public std::enable_shared_from_this<Player> {
 public:
  enum class TimeControlStatus { paused = 0, waitingToPlayAtSpecifiedRate = 1, playing = 2 };

  static std::shared_ptr<Player> make(const std::string& url);
  explicit Player(std::shared_ptr<PlayerItem> item) : item_(std::move(item)) {}

  const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }
  TimeControlStatus timeControlStatus() const { return status_; }
  // Seconds into the item.
  double currentTime() const;

  void play();
  void pause();
  void seekToZero();

 private:
  void armEnd();
  void reachEnd();

  std::shared_ptr<PlayerItem> item_;
  TimeControlStatus status_ = TimeControlStatus::paused;
  double position_ = 0;   // at `startedAt_` while playing
  double startedAt_ = 0;  // the clock when playback last started
  dispatch::Timer endTimer_;
};

}  // namespace platform::ui
