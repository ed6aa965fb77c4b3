#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "SpeechKit/Recording/PCMBufferAccess.h"
#include "platform/audio/PcmBuffer.h"

namespace speechkit {

// The voice-activity detector's C calls, as the installed library has them
// (it ships no header for them).
extern "C" {
struct VadInst;
VadInst* WebRtcVad_Create(void);
int WebRtcVad_Init(VadInst* handle);
int WebRtcVad_set_mode(VadInst* handle, int mode);
int WebRtcVad_Process(VadInst* handle, int fs, const int16_t* audio_frame, size_t frame_length);
void WebRtcVad_Free(VadInst* handle);
}

// One voice-activity detector instance behind the five calls, so that tests
// can script its answers and failures.
class VoiceActivityDetector {
 public:
  virtual ~VoiceActivityDetector() = default;
  // Null when no instance can be made.
  virtual VadInst* create() = 0;
  virtual int init(VadInst* handle) = 0;
  virtual int setMode(VadInst* handle, int mode) = 0;
  // 1 voiced, 0 silent, anything else an error.
  virtual int process(VadInst* handle, int sampleRate, const int16_t* frame, size_t length) = 0;
  virtual void free(VadInst* handle) = 0;
};

// The installed library's detector.
class WebRtcVoiceActivityDetector final : public VoiceActivityDetector {
 public:
  VadInst* create() override { return WebRtcVad_Create(); }
  int init(VadInst* handle) override { return WebRtcVad_Init(handle); }
  int setMode(VadInst* handle, int mode) override { return WebRtcVad_set_mode(handle, mode); }
  int process(VadInst* handle, int sampleRate, const int16_t* frame, size_t length) override {
    return WebRtcVad_Process(handle, sampleRate, frame, length);
  }
  void free(VadInst* handle) override { WebRtcVad_Free(handle); }
};

struct PreprocessorError {
  enum class Code { Create, Init, Mode, Process };
  static constexpr std::string_view errorDomain = "speechkit.PreprocessorError";
  Code code;
  int64_t errorCode() const { return static_cast<int64_t>(code); }
  std::string_view errorMessage() const;
  friend bool operator==(const PreprocessorError&, const PreprocessorError&) = default;
};

// Judges, buffer by buffer, whether 16-bit speech holds voice or has gone
// silent: each call is cut into 20-ms frames, decided by the majority of
// its frames, and runs of voiced and silent time set the two flags.
class Preprocessor {
 public:
  enum class SampleRate : int32_t { _8khz = 8000, _16khz = 16000, _32khz = 32000, _48khz = 48000 };
  enum class Mode : int32_t { low = 0, medium = 1, high = 2, extreme = 3 };
  static std::optional<SampleRate> sampleRateFrom(int32_t value);
  static std::optional<Mode> modeFrom(int32_t value);

  // Throws PreprocessorError (Create, Init or Mode); nothing stays
  // allocated then. Without a detector, the installed library's.
  Preprocessor(SampleRate sampleRate, Mode mode, double voiceTreshold, double silenceTreshold,
               std::shared_ptr<VoiceActivityDetector> detector = nullptr);
  ~Preprocessor();
  Preprocessor(const Preprocessor&) = delete;
  Preprocessor& operator=(const Preprocessor&) = delete;

  // Throws PreprocessorError::Process and leaves the state as it was.
  bool process(std::span<const int16_t> samples);
  // Channel 0 of the buffer, as its 16-bit samples or its float samples
  // scaled to 16 bits; false, and nothing changes, without them.
  bool process(const platform::audio::PcmBuffer& buffer, RecordingType type);

  SampleRate sampleRate() const { return sampleRate_; }
  Mode mode() const { return mode_; }
  double voiceTreshold() const { return voiceTreshold_; }
  double silenceTreshold() const { return silenceTreshold_; }
  bool hasVoice() const { return hasVoice_; }
  bool isSilent() const { return isSilent_; }

 private:
  std::shared_ptr<VoiceActivityDetector> detector_;
  SampleRate sampleRate_;
  Mode mode_;
  double voiceTreshold_;
  double silenceTreshold_;
  bool hasVoice_ = false;
  bool isSilent_ = false;
  VadInst* webrtc_ = nullptr;
  double totalVoiceTime_ = 0;
  double totalSilenceTime_ = 0;
};

}  // namespace speechkit
