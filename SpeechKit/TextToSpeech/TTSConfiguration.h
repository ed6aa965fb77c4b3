#pragma once

namespace speechkit {

// A speech back end's settings: whether fetched audio may come from the disk
// cache, and the back end's own rate scale.
class TTSConfiguration {
 public:
  virtual ~TTSConfiguration() = default;
  virtual bool allowOfflineCaching() const = 0;
  virtual double defaultSpeechRate() const = 0;
  virtual double minimumSpeechRate() const = 0;
  virtual double maximumSpeechRate() const = 0;
};

// The device synthesizer's scale.
class AppleTTSConfiguration final : public TTSConfiguration {
 public:
  AppleTTSConfiguration() = default;
  bool allowOfflineCaching() const override { return true; }
  double defaultSpeechRate() const override { return 0.4; }
  double minimumSpeechRate() const override { return 0.1; }
  double maximumSpeechRate() const override { return 0.7; }
};

}  // namespace speechkit
