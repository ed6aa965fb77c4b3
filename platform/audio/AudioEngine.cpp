/*
 * Records from a capture source through an input queue and hands each filled buffer, split into
 * one plane per channel, to a single tap. Three buffers of a tenth of a second circulate: the
 * queue fills one, the callback delivers it and then gives it back. The mutex guards the tap and
 * the queue pointer, which the caller's thread and the callback both use; the tap itself runs
 * outside the lock.
 */
#include "platform/audio/AudioEngine.h"

#include <cstring>

namespace platform::audio {

// Needs no lock, because the format is set in the constructor and not changed afterwards.
PcmFormat AudioEngine::InputNode::outputFormat(int) const { return engine_.format_; }

// The bus, size and format arguments have no effect: the tap gets the engine's own format and
// buffer size. An installed tap stays in place until it is removed.
bool AudioEngine::InputNode::installTap(int, uint32_t, const PcmFormat&, TapBlock block) {
  std::lock_guard lock(engine_.mutex_);
  if (engine_.tap_) return false;
  engine_.tap_ = std::move(block);
  return true;
}

void AudioEngine::InputNode::removeTap(int) {
  std::lock_guard lock(engine_.mutex_);
  engine_.tap_ = nullptr;
}

bool AudioEngine::InputNode::hasTap(int) const {
  std::lock_guard lock(engine_.mutex_);
  return static_cast<bool>(engine_.tap_);
}

AudioEngine::AudioEngine(std::shared_ptr<CaptureSource> source)
    : source_(std::move(source)), inputNode_(*this) {
  if (source_)
    if (auto native = source_->nativeFormat()) format_ = *native;
}

AudioEngine::~AudioEngine() { stop(); }

// Does its work once: with a queue already made, or without a usable source, it returns at once.
// Failure shows only as a queue that is still null, which `start` checks.
void AudioEngine::prepare() {
  std::lock_guard lock(mutex_);
  if (queue_ || !source_ || !format_.isValid()) return;
  // The queue captures interleaved frames; taps get them one plane each.
  const PcmFormat captured{format_.sampleRate, format_.channelCount, CommonFormat::float32, true};
  AudioStatus status = 0;
  queue_ = InputQueue::create(
      captured,
      [this](InputQueue& queue, std::shared_ptr<InputQueueBuffer> buffer) {
        // Delivery comes first, since an enqueued buffer may be filled again while its samples are
        // still being read.
        deliver(*buffer);
        queue.enqueueBuffer(buffer);
      },
      source_, &status);
  if (!queue_) return;
  // At 16000 Hz this is 1600 frames, or 6400 bytes for one float channel.
  const auto frames = static_cast<uint32_t>(format_.sampleRate / 10);
  for (int i = 0; i < 3; ++i)
    buffers_.push_back(queue_->allocateBuffer(frames * captured.bytesPerFrame()));
}

Result<void> AudioEngine::start() {
  prepare();
  std::shared_ptr<InputQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  if (!queue)
    return Result<void>::failure(
        Error::from(AudioEngineError{audiostatus::deviceMissing, "No input device."}));
  // A second start must not enqueue buffers that are already in circulation.
  if (queue->isRunning()) return Result<void>::success();
  // Room before the device starts, so that its first periods are kept.
  for (const auto& buffer : buffers_) queue->enqueueBuffer(buffer);
  const AudioStatus status = queue->start();
  if (status != audiostatus::ok)
    return Result<void>::failure(Error::from(AudioEngineError{status}));
  return Result<void>::success();
}

// Stops the queue outside the lock, because the callback takes the same mutex in `deliver`. The
// queue and its buffers are kept, so a later start uses them again.
void AudioEngine::pause() {
  std::shared_ptr<InputQueue> queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  if (queue) queue->stop();
}

void AudioEngine::stop() { pause(); }

bool AudioEngine::isRunning() const {
  std::lock_guard lock(mutex_);
  return queue_ && queue_->isRunning();
}

void AudioEngine::deliver(const InputQueueBuffer& buffer) {
  TapBlock tap;
  {
    std::lock_guard lock(mutex_);
    // Calling a copy without the lock lets the tap install or remove taps itself; a tap removed in
    // the meantime still gets this buffer.
    tap = tap_;
  }
  if (!tap) return;
  const uint32_t channels = format_.channelCount;
  const auto frames = static_cast<uint32_t>(buffer.audioDataByteSize / (4 * channels));
  auto pcm = PcmBuffer::make(format_, frames);
  if (!pcm) return;
  const auto* samples = reinterpret_cast<const float*>(buffer.audioData.data());
  // Frame f of channel c lies at f * channels + c: in stereo, frame 3 of the second channel is
  // sample 7.
  for (uint32_t c = 0; c < channels; ++c)
    for (uint32_t f = 0; f < frames; ++f) pcm->floatChannelData()[c][f] = samples[f * channels + c];
  pcm->setFrameLength(frames);
  tap(*pcm);
}

}  // namespace platform::audio
