/*
 * Declares the recorder together with the error it throws and the delegate it reports to. A
 * recorder comes from make, since it hands out shared and weak references to itself, and is then
 * driven by start, stop and proceed. The audio queue and the display link bring in buffers and
 * levels on their own, so the state they share with callers is atomic or has a mutex. The delegate
 * is held weakly and has to be kept alive by its owner.
 */
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "SpeechKit/Recording/Preprocessor.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/InputQueue.h"
#include "platform/audio/PcmBuffer.h"

namespace platform::ui {
// A declaration is enough here, as the header only holds a shared_ptr to it.
class DisplayLink;
}

namespace speechkit {

class SpeechRecorder;

// Why recording could not start or stop.
struct SpeechRecorderError {
  enum class Kind { audioQueueError, couldNotCreateInput, audioQueueNotInitialized };
  static constexpr std::string_view errorDomain = "speechkit.SpeechRecorderError";
  Kind kind = Kind::audioQueueError;
  platform::audio::AudioStatus status = 0;

  static SpeechRecorderError audioQueueError(platform::audio::AudioStatus status) {
    return {Kind::audioQueueError, status};
  }
  // The queue status's text, or "Unknown AudioQueue error".
  std::string errorMessage() const;
  // 0 for the kinds that carry no queue status, so kind has to be checked to tell those apart.
  int64_t errorCode() const { return status; }
  friend bool operator==(const SpeechRecorderError&, const SpeechRecorderError&) = default;
};

// Calls come on different threads. speechRecorderWillStart runs on start's caller with queueLock_
// held, so it must not call start or stop. speechRecorderDidRecord and
// speechRecorderDidDetectSpeech run in the queue's callback and hold up the next buffer, while
// speechRecorderDidStart and speechRecorderDidDetectEndOfSpeech come on the main loop.
class SpeechRecorderDelegate {
 public:
  virtual ~SpeechRecorderDelegate() = default;
  virtual void speechRecorderWillStart(SpeechRecorder&) = 0;
  virtual void speechRecorderDidStart(SpeechRecorder&) = 0;
  virtual void speechRecorderDidStop(SpeechRecorder&, bool speechDetected) = 0;
  virtual void speechRecorderDidRecord(SpeechRecorder&, const platform::audio::PcmBuffer&) = 0;
  virtual void speechRecorderDidUpdateLevel(SpeechRecorder&, float level) = 0;
  virtual void speechRecorderDidDetectEndOfSpeech(SpeechRecorder&) = 0;
  virtual void speechRecorderDidDetectSpeech(SpeechRecorder&) = 0;
  virtual std::optional<float> speechRecorderFeedbackVolume(SpeechRecorder&) = 0;
};

// Records 16 kHz mono float speech in 0.2-s buffers, tells its level once a
// display refresh, decides when speech started and ended, and gives sound
// and haptic feedback at start, stop and cancel.
class SpeechRecorder : public std::enable_shared_from_this<SpeechRecorder> {
 public:
  struct FeedbackOptions {
    int rawValue = 0;
    static constexpr int start = 1, stop = 2, cancel = 4, all = 7;
    // All bits asked for have to be set: a rawValue of 5 contains start and cancel, but neither
    // stop nor all.
    bool contains(int option) const { return (rawValue & option) == option; }
    friend bool operator==(const FeedbackOptions&, const FeedbackOptions&) = default;
  };
  enum class Feedback { start, stop, cancel };

  // What the recorder captures from, plays its cues to and detects voice
  // with; absent ones are the configured input and output and the
  // installed detector.
  struct Devices {
    std::shared_ptr<platform::audio::CaptureSource> source;
    std::shared_ptr<platform::audio::AudioOutput> output;
    std::shared_ptr<VoiceActivityDetector> detector;
  };

  // Also the delay before the delegate hears of the end of speech.
  static constexpr double bufferSizeSeconds = 0.2;

  static std::shared_ptr<SpeechRecorder> make(FeedbackOptions audioFeedback = {7},
                                              FeedbackOptions hapticFeedback = {7},
                                              Devices devices = {});
  ~SpeechRecorder();

  // Throws SpeechRecorderError or PreprocessorError.
  void start();
  // Throws SpeechRecorderError.
  void stop();
  void proceed();
  void notifyLevel();

  FeedbackOptions audioFeedback{FeedbackOptions::all};
  FeedbackOptions hapticFeedback{FeedbackOptions::all};
  // Atomic because it is read for each processed buffer, so a change takes effect during a
  // recording.
  std::atomic<bool> detectEndOfSpeech{true};
  // Both thresholds are in seconds and are read by start only. With 0.2-s buffers, 0.25 takes two
  // voiced buffers in a row and 1.5 takes eight silent ones.
  double voiceTreshold = 0.25;
  double silenceThreshold = 1.5;
  void setDelegate(std::weak_ptr<SpeechRecorderDelegate> delegate);

  bool running() const { return running_.load(); }
  bool speechDetected() const { return speechDetected_.load(std::memory_order_relaxed); }
  bool endOfSpeech() const { return endOfSpeech_.load(std::memory_order_relaxed); }
  int silenceCountThreshold() const { return silenceCountThreshold_; }
  float silenceLevel() const { return silenceLevel_; }
  int64_t ignoreAudioPackets() const { return ignoreAudioPackets_.load(std::memory_order_relaxed); }
  // The recording format: 16 kHz mono float.
  static platform::audio::PcmFormat recordingFormat();

 private:
  SpeechRecorder(FeedbackOptions audioFeedback, FeedbackOptions hapticFeedback, Devices devices);
  std::shared_ptr<SpeechRecorderDelegate> delegate() const;
  void setUpQueue();
  void processBuffer(platform::audio::InputQueueBuffer& buffer);
  void runningChanged(platform::audio::InputQueue& queue);
  void feedback(Feedback kind, std::optional<float> volume, std::function<void(bool)> completion);

  Devices devices_;
  mutable std::mutex delegateMutex_;
  std::weak_ptr<SpeechRecorderDelegate> delegate_;
  std::atomic<bool> running_{false};
  std::atomic<bool> speechDetected_{false};
  std::atomic<bool> endOfSpeech_{false};
  // The level meter's verdict, written by notifyLevel and separate from the Preprocessor's own
  // isSilent.
  std::atomic<bool> isSilent_{false};
  std::atomic<int> totalSilenceCount_{0};
  const int silenceCountThreshold_;
  const float silenceLevel_;
  std::mutex queueLock_;
  // Guards only the pointer: start replaces it while the queue's callback may be copying it.
  std::mutex preprocessorMutex_;
  std::shared_ptr<Preprocessor> preprocessor_;
  std::shared_ptr<platform::audio::InputQueue> audioQueue_;
  std::array<std::shared_ptr<platform::audio::InputQueueBuffer>, 3> buffers_;
  // The number of buffers still to be muted. The maximum means muted until the start cue reports
  // its end.
  std::atomic<int64_t> ignoreAudioPackets_{std::numeric_limits<int64_t>::max()};
  std::shared_ptr<platform::ui::DisplayLink> levelDisplayLink_;
};

}  // namespace speechkit
