#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/AudioPlayer.h"
#include "platform/files/testing/Command.h"

namespace platform::audio::testing {

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The RMS level in dB of a sound file as sox measures it, from `from`
// seconds on (for `length` seconds when given); NaN when sox says nothing.
inline double soxRmsDecibels(const std::filesystem::path& file, double from = 0,
                             double length = 0) {
  std::string trim = " trim " + std::to_string(from);
  if (length > 0) trim += " " + std::to_string(length);
  const auto out =
      files::testing::commandOutput("sox '" + file.string() + "' -n" + trim + " stats 2>&1");
  const size_t at = out.find("RMS lev dB");
  return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + 10));
}

// Writes down each delegate call: "finished", "finished unsuccessfully" or
// "error <domain>".
struct RecordingPlayerDelegate final : AudioPlayerDelegate {
  std::vector<std::string> events;
  void audioPlayerDidFinishPlaying(AudioPlayer&, bool successfully) override {
    events.push_back(successfully ? "finished" : "finished unsuccessfully");
  }
  void audioPlayerDecodeErrorDidOccur(AudioPlayer&, const Error& error) override {
    events.push_back("error " + error.domain());
  }
};

}  // namespace platform::audio::testing
