/*
 * Decides whether speech or silence has lasted long enough, by running a voice-activity detector
 * over 20 ms frames. Each process call is judged as a whole by the majority of its frames and
 * extends either the running voice time or the running silence time, resetting the other. Those
 * totals carry over between calls, and comparing them with the two thresholds sets hasVoice_ and
 * isSilent_. The constructor obtains the detector handle that process uses and the destructor
 * frees.
 */
#include "SpeechKit/Recording/Preprocessor.h"

namespace speechkit {

std::string_view PreprocessorError::errorMessage() const {
  switch (code) {
    case Code::Create:
      return "The voice-activity detector could not be created.";
    case Code::Init:
      return "The voice-activity detector could not be initialised.";
    case Code::Mode:
      return "The voice-activity detector refused the mode.";
    case Code::Process:
      return "The voice-activity detector failed on a frame.";
  }
  // Reached only by a code outside the enumerators, which the compiler can't rule out.
  return "The voice-activity detector failed.";
}

std::optional<Preprocessor::SampleRate> Preprocessor::sampleRateFrom(int32_t value) {
  switch (value) {
    case 8000:
    case 16000:
    case 32000:
    case 48000:
      return static_cast<SampleRate>(value);
    default:
      return std::nullopt;
  }
}

std::optional<Preprocessor::Mode> Preprocessor::modeFrom(int32_t value) {
  if (value < 0 || value > 3) return std::nullopt;
  return static_cast<Mode>(value);
}

// The destructor doesn't run when a constructor throws, so each failure after create frees the
// handle itself before throwing.
Preprocessor::Preprocessor(SampleRate sampleRate, Mode mode, double voiceTreshold,
                           double silenceTreshold, std::shared_ptr<VoiceActivityDetector> detector)
    : detector_(detector ? std::move(detector) : std::make_shared<WebRtcVoiceActivityDetector>()),
      sampleRate_(sampleRate),
      mode_(mode),
      voiceTreshold_(voiceTreshold),
      silenceTreshold_(silenceTreshold) {
  VadInst* handle = detector_->create();
  if (!handle) throw PreprocessorError{PreprocessorError::Code::Create};
  if (detector_->init(handle) != 0) {
    detector_->free(handle);
    throw PreprocessorError{PreprocessorError::Code::Init};
  }
  if (detector_->setMode(handle, static_cast<int>(mode)) != 0) {
    detector_->free(handle);
    throw PreprocessorError{PreprocessorError::Code::Mode};
  }
  webrtc_ = handle;
}

Preprocessor::~Preprocessor() {
  if (webrtc_) detector_->free(webrtc_);
}

bool Preprocessor::process(std::span<const int16_t> samples) {
  const int rate = static_cast<int>(sampleRate_);
  // At 16 kHz this is 20 * 16 = 320 samples. A remainder shorter than a frame is left out and not
  // kept for the next call: 1000 samples make 3 frames and drop 40.
  const size_t frameLength = static_cast<size_t>(20 * (rate / 1000));
  size_t frames = 0, voiced = 0, silent = 0;
  for (size_t offset = 0; samples.size() - offset >= frameLength; offset += frameLength) {
    const int answer = detector_->process(webrtc_, rate, samples.data() + offset, frameLength);
    ++frames;
    if (answer == 1)
      ++voiced;
    else if (answer == 0)
      ++silent;
    else
      throw PreprocessorError{PreprocessorError::Code::Process};
  }
  const double duration = static_cast<double>(frames) * 20 / 1000;
  // A tie counts as voice. With 3 voiced and 2 silent frames, the full 0.1 s goes to the voice
  // time, not just the voiced 0.06 s.
  if (voiced >= silent) {
    totalVoiceTime_ += duration;
    totalSilenceTime_ = 0;
  } else {
    totalVoiceTime_ = 0;
    totalSilenceTime_ += duration;
  }
  // With a voice threshold of 0.25 s, the third voiced call of 0.1 s in a row turns this true, and
  // one mostly silent call turns it false again.
  hasVoice_ = totalVoiceTime_ >= voiceTreshold_;
  isSilent_ = totalSilenceTime_ >= silenceTreshold_;
  return hasVoice_;
}

// Returns false with totals and flags untouched when the buffer doesn't hold the sample type named
// by the caller.
bool Preprocessor::process(const platform::audio::PcmBuffer& buffer, RecordingType type) {
  if (type == RecordingType::int16) {
    auto samples = int16BufferForChannel(buffer, 0);
    if (!samples) return false;
    return process(*samples);
  }
  auto samples = int16BufferForChannelFromFloat32(buffer, 0);
  if (!samples) return false;
  return process(std::span<const int16_t>(*samples));
}

}  // namespace speechkit
