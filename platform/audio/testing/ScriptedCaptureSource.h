#pragma once

#include "platform/audio/InputQueue.h"

namespace platform::audio::testing {

// A capture source that fails with a chosen status where a test says:
// when the queue is made, when it starts, or when metering is switched on.
// Otherwise it captures nothing.
class ScriptedCaptureSource final : public CaptureSource {
 public:
  AudioStatus openStatus = audiostatus::ok;
  AudioStatus startStatus = audiostatus::ok;
  AudioStatus meteringStatus = audiostatus::ok;
  int starts = 0;

  AudioStatus open(const PcmFormat&) override { return openStatus; }
  AudioStatus start(const PcmFormat&, size_t, Sink sink) override {
    ++starts;
    if (startStatus == audiostatus::ok) sink_ = std::move(sink);
    return startStatus;
  }
  void stop() override { sink_ = {}; }
  AudioStatus metering() override { return meteringStatus; }
  // Stops as a device the system took away.
  void stopBySystem() {
    if (sink_.stopped) sink_.stopped();
  }

 private:
  Sink sink_;
};

}  // namespace platform::audio::testing
