#pragma once

#include <atomic>
#include <cstdint>

namespace platform::audio {

// The process's audio session. Speech resets the output-port override
// after it plays; there is no port to route here, so the reset succeeds and
// is counted, which tests read.
class AudioSession {
 public:
  enum class PortOverride { none, speaker };

  static AudioSession& shared() {
    static AudioSession session;
    return session;
  }

  bool overrideOutputAudioPort(PortOverride port) {
    if (port == PortOverride::none) ++overrideResets_;
    return true;
  }
  uint64_t overrideResets() const { return overrideResets_.load(); }

 private:
  std::atomic<uint64_t> overrideResets_{0};
};

}  // namespace platform::audio
