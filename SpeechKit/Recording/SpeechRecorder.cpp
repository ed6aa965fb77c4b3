/*
 * Captures speech through an audio queue and reports to a delegate from several threads. start
 * readies a fresh Preprocessor, enqueues the buffers and starts the queue; the queue's callback
 * then passes each filled buffer to processBuffer and enqueues it again. Meanwhile a display link
 * calls notifyLevel, whose silence count is a second way to end speech beside the Preprocessor's.
 * Changes in the queue's running state arrive in runningChanged, which gives the closing cue and
 * reports the stop. The paths share atomic flags, while queueLock_ keeps start and stop apart.
 */
#include "SpeechKit/Recording/SpeechRecorder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Logging/Log.h"
#include "SpeechKit/Recording/SpeechRecorderSound.h"
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"
#include "haptics/HapticFeedback.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/ui/Context.h"

namespace speechkit {
namespace {

using platform::audio::AudioStatus;

// Pairs a queue status with its text for SpeechRecorderError::errorMessage, which searches the
// table from the top.
struct StatusText {
  AudioStatus status;
  const char* text;
};
// clang-format off
constexpr StatusText kStatusTexts[] = {
      {-66687, "The specified buffer does not belong to the audio queue."},
      {-66686, "The buffer is empty (that is, the mAudioDataByteSize field = 0)."},
      {-66685, "The function cannot act on the audio queue because it is being asynchronously disposed of."},
      {-66684, "The specified property ID is invalid."},
      {-66683, "The size of the specified property is invalid."},
      {-66682, "The specified parameter ID is invalid."},
      {-66681, "The audio queue has encountered a problem and cannot start."},
      {-66680, "The device assigned to the queue could not be located, or is not properly configured."},
      {-66679, "The buffer cannot be disposed of when it is enqueued."},
      {-66678, "The queue is running but the function can only operate on the queue when it is stopped, or vice versa."},
      {-66677, "The queue is an input queue but the function can only operate on an output queue, or vice versa."},
      {-66676, "You do not have the required permissions to call  the function"},
      {-66675, "The specified property value is invalid."},
      {-66674, "During Prime, the queue's AudioConverter failed to convert the requested number of sample frames."},
      {-66673, "The required audio codec was not found."},
      {-66672, "Access to the required codec is not permitted (possibly due to incompatible AudioSession settings on iPhoneOS)."},
      {-66671, "On iPhoneOS, the audio server has exited, causing this audio queue to have become invalid."},
      {-66670, "There can only be one processing tap per audio queue."},
      {-66669, "GetTapSourceAudio can only be called from the tap's callback."},
      {-66668, "During recording, data was lost because there was no enqueued buffer into which to store it."},
      {-66667, "GetTapQueueTime can only be called on an output queue's tap."},
      {-66666, "A buffer was enqueued twice on an input queue (before being returned as a result of being filled or from Reset)."},
      {-66632, "During Reset, Stop, or Dispose, it is not permitted to enqueue buffers."},
      {-66626, "The operation requires the queue to be in offline mode but it isn't, or vice versa. (Offline mode is entered and exited via AudioQueueSetOfflineRenderFormat)."},
};
// clang-format on

std::shared_ptr<platform::audio::CaptureSource> configuredCaptureSource() {
  // A missing setting and one that yields no source both end at the default ALSA device.
  const auto spec = foundationkit::Configuration::current()->text("audio.input");
  if (auto source = platform::audio::makeCaptureSource(spec.value_or("alsa:default")))
    return source;
  return platform::audio::makeCaptureSource("alsa:default");
}

}  // namespace

// Only audioQueueError looks at the table: -66681 gives the text about a queue that cannot start.
// The other kinds and statuses not listed get the fallback.
std::string SpeechRecorderError::errorMessage() const {
  if (kind == Kind::audioQueueError)
    for (const auto& entry : kStatusTexts)
      if (entry.status == status) return entry.text;
  return "Unknown AudioQueue error";
}

// start creates its Preprocessor with the 16 kHz rate and processBuffer copies the bytes as float
// samples, so a change here has to be made in both places too.
platform::audio::PcmFormat SpeechRecorder::recordingFormat() {
  return {16000.0, 1, platform::audio::CommonFormat::float32, false};
}

// The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
// because start and the callbacks use shared_from_this and weak_from_this.
std::shared_ptr<SpeechRecorder> SpeechRecorder::make(FeedbackOptions audioFeedback,
                                                     FeedbackOptions hapticFeedback,
                                                     Devices devices) {
  return std::shared_ptr<SpeechRecorder>(
      new SpeechRecorder(audioFeedback, hapticFeedback, std::move(devices)));
}

// Pads need a lower peak for twice as many level updates before they count as silent: a peak of
// 0.07 is silence elsewhere but not on a pad. At 60 updates a second, 50 take about 0.8 s and 100
// about 1.7 s.
SpeechRecorder::SpeechRecorder(FeedbackOptions audioFeedback, FeedbackOptions hapticFeedback,
                               Devices devices)
    : audioFeedback(audioFeedback),
      hapticFeedback(hapticFeedback),
      devices_(std::move(devices)),
      silenceCountThreshold_(platform::ui::Device::current().userInterfaceIdiom() ==
                                     platform::ui::UserInterfaceIdiom::pad
                                 ? 100
                                 : 50),
      silenceLevel_(platform::ui::Device::current().userInterfaceIdiom() ==
                            platform::ui::UserInterfaceIdiom::pad
                        ? 0.05f
                        : 0.1f) {}

// The queue's callbacks hold weak references, so once destruction has begun their lock fails and
// they return without touching the recorder.
SpeechRecorder::~SpeechRecorder() {
  if (levelDisplayLink_) levelDisplayLink_->invalidate();
  if (audioQueue_) audioQueue_->dispose();
}

// The mutex is needed because delegate() is called from the queue's callback as well as from other
// threads, and a weak_ptr may not be read while it is being assigned.
void SpeechRecorder::setDelegate(std::weak_ptr<SpeechRecorderDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

// The returned shared pointer keeps the delegate alive during a call. The mutex is released before
// that call, so a delegate may call setDelegate from within it.
std::shared_ptr<SpeechRecorderDelegate> SpeechRecorder::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void SpeechRecorder::setUpQueue() {
  // The recorder owns the queue, so a strong reference in the queue's callbacks would keep both
  // alive for good.
  std::weak_ptr<SpeechRecorder> weak = weak_from_this();
  AudioStatus status = 0;
  auto source = devices_.source ? devices_.source : configuredCaptureSource();
  auto queue = platform::audio::InputQueue::create(
      recordingFormat(),
      [weak](platform::audio::InputQueue& queue,
             std::shared_ptr<platform::audio::InputQueueBuffer> buffer) {
        auto self = weak.lock();
        if (!self) return;
        self->processBuffer(*buffer);
        // Enqueued only after processBuffer is done with the data, since the queue may then fill
        // it again. This happens even when processBuffer gave up early; otherwise the queue would
        // run out of buffers.
        queue.enqueueBuffer(buffer);
      },
      std::move(source), &status);
  if (status != 0) throw SpeechRecorderError::audioQueueError(status);
  if (!queue) throw SpeechRecorderError{SpeechRecorderError::Kind::couldNotCreateInput, 0};
  audioQueue_ = queue;
  queue->setRunningListener([weak](platform::audio::InputQueue& q) {
    if (auto self = weak.lock()) self->runningChanged(q);
  });
  const auto format = recordingFormat();
  // At 16000 frames a second and 4 bytes a frame, 0.2 s comes to 12800 bytes, far below the cap of
  // 327680.
  const double bytes = format.sampleRate * format.bytesPerFrame() * bufferSizeSeconds;
  const auto size = static_cast<uint32_t>(std::min(bytes, double{0x50000}));
  for (auto& buffer : buffers_) buffer = queue->allocateBuffer(size);
  status = queue->setLevelMetering(true);
  if (status != 0) throw SpeechRecorderError::audioQueueError(status);
}

void SpeechRecorder::start() {
  // Held until start returns, also during the delegate calls made here. The mutex is not
  // recursive, so a delegate must not call start or stop from them.
  std::lock_guard lock(queueLock_);
  if (running_.load()) return;
  // Mutes the input from the first buffer on, before the queue runs. The start cue's completion at
  // the end of this method replaces the value.
  ignoreAudioPackets_.store(std::numeric_limits<int64_t>::max(), std::memory_order_relaxed);
  if (auto d = delegate()) d->speechRecorderWillStart(*this);
  // A new instance drops the voiced and silent time of the last recording, and it is also where
  // changed thresholds take effect. If it throws, the queue has not been touched.
  auto preprocessor =
      std::make_shared<Preprocessor>(Preprocessor::SampleRate::_16khz, Preprocessor::Mode::extreme,
                                     voiceTreshold, silenceThreshold, devices_.detector);
  {
    std::lock_guard guard(preprocessorMutex_);
    preprocessor_ = std::move(preprocessor);
  }
  speechDetected_.store(false, std::memory_order_relaxed);
  endOfSpeech_.store(false, std::memory_order_relaxed);
  // The queue and its buffers are made on the first start and reused by later ones.
  if (!audioQueue_) setUpQueue();
  if (!audioQueue_)
    throw SpeechRecorderError{SpeechRecorderError::Kind::audioQueueNotInitialized, 0};
  // The buffers are in place before the device starts, so that its first
  // periods find room (a device that does not wait would otherwise lose
  // them). A buffer still enqueued from a failed start is refused again,
  // harmlessly.
  for (const auto& buffer : buffers_)
    if (buffer) audioQueue_->enqueueBuffer(buffer);
  const AudioStatus status = audioQueue_->start();
  if (status != 0) throw SpeechRecorderError::audioQueueError(status);
  // Set only once the queue has started, so that a failed start can be tried again. notifyLevel
  // does nothing before this.
  running_.store(true);

  if (levelDisplayLink_) levelDisplayLink_->invalidate();
  // The link holds the recorder while it runs.
  levelDisplayLink_ = std::make_shared<platform::ui::DisplayLink>(
      [self = shared_from_this()](platform::ui::DisplayLink&) { self->notifyLevel(); });

  std::optional<float> volume;
  if (auto d = delegate()) volume = d->speechRecorderFeedbackVolume(*this);
  std::weak_ptr<SpeechRecorder> weak = weak_from_this();
  feedback(Feedback::start, volume, [weak](bool given) {
    // After a cue one more buffer stays muted, as it may still hold the cue's end. Without a cue
    // the sound counts from the next buffer on.
    if (auto self = weak.lock())
      self->ignoreAudioPackets_.store(given ? 1 : 0, std::memory_order_relaxed);
  });
}

// Does not report the stop itself: speechRecorderDidStop follows from runningChanged, after the
// closing cue.
void SpeechRecorder::stop() {
  std::lock_guard lock(queueLock_);
  if (!audioQueue_ || !running_.load()) return;
  // Dropping the link also lets go of the strong reference to the recorder in its handler, without
  // which the recorder could not be destroyed.
  if (levelDisplayLink_) {
    levelDisplayLink_->invalidate();
    levelDisplayLink_.reset();
  }
  audioQueue_->flush();
  const AudioStatus status = audioQueue_->stop();
  // A refused stop leaves running_ true, so that stop can be called again.
  if (status != 0) throw SpeechRecorderError::audioQueueError(status);
  running_.store(false);
}

// Makes the recorder listen for another utterance while the queue runs on, since processBuffer
// skips all buffers once endOfSpeech_ is set. A stop before new speech is heard then counts as a
// cancel.
void SpeechRecorder::proceed() {
  speechDetected_.store(false, std::memory_order_relaxed);
  endOfSpeech_.store(false, std::memory_order_relaxed);
}

void SpeechRecorder::processBuffer(platform::audio::InputQueueBuffer& buffer) {
  if (endOfSpeech_.load(std::memory_order_relaxed)) return;
  const uint32_t bytes = buffer.audioDataByteSize;
  // Muted while the start cue plays. Only this thread counts down; the
  // start cue's end may set the count meanwhile, and wins.
  int64_t ignore = ignoreAudioPackets_.load(std::memory_order_relaxed);
  // A muted buffer is zeroed, not dropped: it still goes through the Preprocessor and reaches the
  // delegate. A failed exchange reloads ignore, so a 0 stored by the cue's completion ends the
  // loop instead of turning into -1.
  if (ignore > 0) {
    if (bytes > 0) std::memset(buffer.audioData.data(), 0, bytes);
    while (ignore > 0 && !ignoreAudioPackets_.compare_exchange_weak(ignore, ignore - 1,
                                                                    std::memory_order_relaxed)) {
    }
  }
  const auto format = recordingFormat();
  // The division drops a trailing partial frame; a full buffer of 12800 bytes gives 3200 frames.
  auto pcm = platform::audio::PcmBuffer::make(format, bytes / format.bytesPerFrame());
  if (!pcm) return;
  pcm->setFrameLength(pcm->frameCapacity());
  std::memcpy(pcm->floatChannelData()[0], buffer.audioData.data(), pcm->dataByteSize());

  // Copied under the mutex and used outside it. If start puts in a new Preprocessor meanwhile,
  // this copy keeps the old one alive until the buffer is done.
  std::shared_ptr<Preprocessor> preprocessor;
  {
    std::lock_guard guard(preprocessorMutex_);
    preprocessor = preprocessor_;
  }
  if (!preprocessor) {
    foundationkit::logError("preprocessor not initialized");
    return;
  }
  // A buffer the detector fails on is logged and not passed to the delegate, but recording goes
  // on.
  try {
    preprocessor->process(*pcm, RecordingType::float32);
  } catch (const PreprocessorError& error) {
    foundationkit::logError("error: " + std::string(error.errorMessage()));
    return;
  }
  auto delegate = this->delegate();
  // Read once, so the buffer that first brings voice cannot end the speech as well. After that,
  // silence from either the level meter or the Preprocessor is enough.
  const bool detected = speechDetected_.load(std::memory_order_relaxed);
  if (detectEndOfSpeech.load() && detected && !endOfSpeech_.load(std::memory_order_relaxed) &&
      (isSilent_.load(std::memory_order_relaxed) || preprocessor->isSilent())) {
    // Set at once, so later buffers are skipped, while the delegate hears of it 0.2 s later on the
    // main loop. The current buffer is still delivered below.
    endOfSpeech_.store(true, std::memory_order_relaxed);
    std::weak_ptr<SpeechRecorder> weak = weak_from_this();
    platform::dispatch::RunLoop::main().asyncAfter(bufferSizeSeconds, [weak] {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->delegate()) d->speechRecorderDidDetectEndOfSpeech(*self);
    });
  } else if (!detected && preprocessor->hasVoice()) {
    speechDetected_.store(true, std::memory_order_relaxed);
    if (delegate) delegate->speechRecorderDidDetectSpeech(*this);
  }
  if (delegate) delegate->speechRecorderDidRecord(*this, *pcm);
}

void SpeechRecorder::notifyLevel() {
  // running_ is tested first because start stores it after audioQueue_ has been set.
  if (!running_.load() || !audioQueue_) return;
  std::vector<platform::audio::LevelMeterState> levels;
  audioQueue_->currentLevelMeter(levels);
  const platform::audio::LevelMeterState meter =
      levels.empty() ? platform::audio::LevelMeterState{} : levels[0];
  // Muting only zeroes the level that is reported; the silence count below goes on using the
  // measured peak.
  const float level = ignoreAudioPackets_.load(std::memory_order_relaxed) > 0
                          ? 0.0f
                          : std::fabs(meter.averagePower);
  if (meter.peakPower < silenceLevel_) {
    // Load and store are separate steps, so the count relies on notifyLevel not running on two
    // threads at once. One peak at or above silenceLevel_ starts it over.
    const int count = totalSilenceCount_.load(std::memory_order_relaxed) + 1;
    totalSilenceCount_.store(count, std::memory_order_relaxed);
    isSilent_.store(count >= silenceCountThreshold_, std::memory_order_relaxed);
  } else {
    totalSilenceCount_.store(0, std::memory_order_relaxed);
    isSilent_.store(false, std::memory_order_relaxed);
  }
  if (auto d = delegate()) d->speechRecorderDidUpdateLevel(*this, level);
}

void SpeechRecorder::runningChanged(platform::audio::InputQueue& queue) {
  // Read here and carried into the task, so that the task acts on this change even if the queue's
  // state has moved on by then.
  const bool running = queue.isRunning();
  auto callbacks = std::make_shared<platform::dispatch::SerialQueue>("Speech Recorder Callback");
  std::weak_ptr<SpeechRecorder> weak = weak_from_this();
  // The task keeps its queue: nothing else holds it.
  callbacks->async([weak, running, callbacks] {
    auto self = weak.lock();
    if (!self) return;
    if (running) {
      platform::dispatch::RunLoop::main().async([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->speechRecorderDidStart(*self);
      });
      return;
    }
    std::optional<float> volume;
    if (auto d = self->delegate()) volume = d->speechRecorderFeedbackVolume(*self);
    // Speech heard since start or the last proceed makes this a stop, otherwise a cancel. The
    // delegate is told from the completion, so a closing sound comes before the report.
    const bool detected = self->speechDetected();
    self->feedback(detected ? Feedback::stop : Feedback::cancel, volume, [weak](bool) {
      auto self = weak.lock();
      if (!self) return;
      if (auto d = self->delegate()) d->speechRecorderDidStop(*self, self->speechDetected());
    });
  });
}

// Tells completion whether a cue was given. With a sound it is called with true from the sound's
// own completion; otherwise it is called before this method returns, with true only if there was
// haptic feedback. An absent volume means 1.0.
void SpeechRecorder::feedback(Feedback kind, std::optional<float> volume,
                              std::function<void(bool)> completion) {
  const int option = kind == Feedback::start  ? FeedbackOptions::start
                     : kind == Feedback::stop ? FeedbackOptions::stop
                                              : FeedbackOptions::cancel;
  bool haptic = false;
  if (hapticFeedback.contains(option)) {
    haptics::HapticFeedback::success()->provide();
    haptic = true;
  }
  if (audioFeedback.contains(option)) {
    const auto name = kind == Feedback::start  ? SpeechRecorderSound::SoundName::start
                      : kind == Feedback::stop ? SpeechRecorderSound::SoundName::stop
                                               : SpeechRecorderSound::SoundName::cancel;
    auto sound = SpeechRecorderSound::make(name, devices_.output);
    sound->setVolume(volume.value_or(1.0f));
    sound->play([completion] { completion(true); });
    return;
  }
  completion(haptic);
}

}  // namespace speechkit
