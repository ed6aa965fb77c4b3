/*
 * Polls a pressure file from a repeating timer on the main run loop and posts a memory warning
 * when the ten-second average climbs above the threshold. `high_` remembers that a warning was
 * given, and `inert_` that the file could not be used.
 */
#include "platform/dispatch/MemoryPressureMonitor.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dispatch/MemoryWarning.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/systemlog/SystemLog.h"

namespace platform::dispatch {

MemoryPressureMonitor::MemoryPressureMonitor(std::filesystem::path file, double threshold)
    : file_(std::move(file)), threshold_(threshold) {}

// The timer holds only a weak reference, so it does not keep the monitor alive. The monitor must
// be owned by a shared_ptr before this call, or the reference is empty and nothing is polled.
void MemoryPressureMonitor::start() {
  std::weak_ptr<MemoryPressureMonitor> weak = weak_from_this();
  timer_ = Timer::scheduled(RunLoop::main(), kInterval, true, weak, [weak] {
    if (auto self = weak.lock()) self->poll();
  });
}

void MemoryPressureMonitor::stop() { timer_.invalidate(); }

// A line "some avg10=1.25 avg60=0.50" gives 1.25. The number must end at a space or the line's
// end, so "1.25x" gives absent.
std::optional<double> MemoryPressureMonitor::someAverage10(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("some ")) continue;
    const auto at = line.find("avg10=");
    if (at == std::string::npos) return std::nullopt;
    const char* begin = line.data() + at + 6;
    const char* end = line.data() + line.size();
    double value = 0;
    const auto [next, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || next == begin || (next != end && *next != ' ')) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

void MemoryPressureMonitor::poll() {
  if (inert_) return;
  std::ifstream in(file_);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  const auto average = in ? someAverage10(text.str()) : std::nullopt;
  if (!average) {
    // One failure is final: even after another `start`, `poll` returns at once.
    inert_ = true;
    timer_.invalidate();
    platform::systemlog::error("memory pressure not watched: " + file_.string() +
                               " cannot be read");
    return;
  }
  // Two limits prevent repeated warnings around one value. With a threshold of 10, a reading of 12
  // warns, 8 changes nothing, and only one below 5 lets the next rise warn again.
  if (!high_ && *average > threshold_) {
    high_ = true;
    NotificationCenter::defaultCenter()->post(kApplicationDidReceiveMemoryWarningNotification);
  } else if (high_ && *average < threshold_ / 2) {
    high_ = false;
  }
}

}  // namespace platform::dispatch
