/*
 * Collects captured bytes into buffers the queue has allocated and hands each to the callback once
 * it is full. The source pushes data into take(), which meters it and fills the front buffer; the
 * owner enqueues a buffer again to keep the flow going. running_ decides whether data is taken,
 * mutex_ guards the buffer lists, the listener and the disposed flag, and meterMutex_ guards the
 * published levels. Neither lock is held while the callback or listener runs, so both may call
 * back into the queue.
 */
#include "platform/audio/InputQueue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::audio {

std::shared_ptr<InputQueue> InputQueue::create(const PcmFormat& format, InputCallback callback,
                                               std::shared_ptr<CaptureSource> source,
                                               AudioStatus* status) {
  // Also the answer for an invalid format or a null source.
  AudioStatus opened = audiostatus::deviceMissing;
  if (format.isValid() && source) opened = source->open(format);
  if (status) *status = opened;
  if (opened != audiostatus::ok) return nullptr;
  return std::shared_ptr<InputQueue>(
      new InputQueue(format, std::move(callback), std::move(source)));
}

InputQueue::InputQueue(const PcmFormat& format, InputCallback callback,
                       std::shared_ptr<CaptureSource> source)
    : format_(format), callback_(std::move(callback)), source_(std::move(source)) {
  // Levels are published per 20 ms: 882 frames at 44100 Hz, and at least one.
  sliceFrames_ = std::max<size_t>(1, static_cast<size_t>(std::lround(format.sampleRate * 0.02)));
  sliceSquares_.assign(format.channelCount, 0.0);
  slicePeaks_.assign(format.channelCount, 0.0f);
  levels_.assign(format.channelCount, LevelMeterState{});
}

InputQueue::~InputQueue() { dispose(); }

void InputQueue::dispose() {
  {
    std::lock_guard lock(mutex_);
    if (disposed_) return;
    disposed_ = true;
  }
  // The exchange lets one caller stop the source; the listener is not told.
  if (running_.exchange(false)) source_->stop();
}

void InputQueue::setRunningListener(RunningListener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

std::shared_ptr<InputQueueBuffer> InputQueue::allocateBuffer(uint32_t bytes) {
  auto buffer = std::make_shared<InputQueueBuffer>();
  buffer->audioData.assign(bytes, 0);
  std::lock_guard lock(mutex_);
  // Kept so that enqueueBuffer can refuse buffers this queue did not make.
  owned_.push_back(buffer);
  return buffer;
}

AudioStatus InputQueue::enqueueBuffer(const std::shared_ptr<InputQueueBuffer>& buffer) {
  std::lock_guard lock(mutex_);
  if (!buffer || std::find(owned_.begin(), owned_.end(), buffer) == owned_.end())
    return audiostatus::bufferNotOwned;
  // A buffer enqueued twice on an input queue.
  if (std::find(enqueued_.begin(), enqueued_.end(), buffer) != enqueued_.end()) return -66666;
  buffer->audioDataByteSize = 0;
  enqueued_.push_back(buffer);
  return audiostatus::ok;
}

AudioStatus InputQueue::start() {
  if (running_.load()) return audiostatus::ok;
  size_t bufferBytes = 0;
  {
    std::lock_guard lock(mutex_);
    if (disposed_) return audiostatus::cannotStart;
    // The source is told the size of the buffer to be filled first, or else of the first one
    // allocated; with none it gets 0, which the WAV file source refuses.
    if (!enqueued_.empty())
      bufferBytes = enqueued_.front()->audioDataBytesCapacity();
    else if (!owned_.empty())
      bufferBytes = owned_.front()->audioDataBytesCapacity();
  }
  // The queue holds the source, which keeps the sink; a strong pointer here would let the two keep
  // each other alive.
  std::weak_ptr<InputQueue> weak = weak_from_this();
  CaptureSource::Sink sink{[weak](const uint8_t* bytes, size_t size) {
                             if (auto self = weak.lock()) self->take(bytes, size);
                           },
                           [weak] {
                             if (auto self = weak.lock()) self->sourceStopped();
                           }};
  const AudioStatus status = source_->start(format_, bufferBytes, std::move(sink));
  if (status != audiostatus::ok) return status;
  setRunning(true);
  return audiostatus::ok;
}

AudioStatus InputQueue::stop() {
  if (!running_.load()) return audiostatus::ok;
  // Called without mutex_: the ALSA source joins its thread here, and that thread may be waiting
  // for the lock in take().
  source_->stop();
  {
    std::lock_guard lock(mutex_);
    // Stopped at once: a buffer half filled keeps nothing, and every buffer
    // comes back to its owner.
    enqueued_.clear();
  }
  setRunning(false);
  return audiostatus::ok;
}

// Empties the buffer being filled but leaves it queued, so its room is used again from the start.
AudioStatus InputQueue::flush() {
  std::lock_guard lock(mutex_);
  if (!enqueued_.empty()) enqueued_.front()->audioDataByteSize = 0;
  return audiostatus::ok;
}

void InputQueue::setRunning(bool running) {
  running_.store(running);
  RunningListener listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(*this);
}

void InputQueue::sourceStopped() {
  // Nothing is reported if the queue is already stopped or disposed. Buffers stay enqueued, and a
  // half-filled one is not handed over.
  if (!running_.exchange(false)) return;
  RunningListener listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(*this);
}

// Data can span buffers: with 3200-byte buffers and pieces of 1920, the second piece puts 1280 in
// the first buffer, which is handed over, and 640 in the next.
void InputQueue::take(const uint8_t* bytes, size_t size) {
  if (!running_.load()) return;
  meter(bytes, size);
  while (size > 0) {
    std::shared_ptr<InputQueueBuffer> full;
    {
      std::lock_guard lock(mutex_);
      if (enqueued_.empty()) return;  // no buffer to take it: the data is lost
      auto& buffer = *enqueued_.front();
      const size_t room = buffer.audioDataBytesCapacity() - buffer.audioDataByteSize;
      const size_t n = std::min(room, size);
      std::memcpy(buffer.audioData.data() + buffer.audioDataByteSize, bytes, n);
      buffer.audioDataByteSize += static_cast<uint32_t>(n);
      bytes += n;
      size -= n;
      if (buffer.audioDataByteSize == buffer.audioDataBytesCapacity()) {
        full = enqueued_.front();
        enqueued_.pop_front();
      }
    }
    if (full && callback_) callback_(*this, full);
  }
}

void InputQueue::meter(const uint8_t* bytes, size_t size) {
  if (!metering_) return;
  const uint32_t channels = format_.channelCount;
  const size_t frameBytes = size_t{format_.bytesPerSample()} * channels;
  const size_t frames = size / frameBytes;
  for (size_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < channels; ++c) {
      const uint8_t* at = bytes + f * frameBytes + size_t{c} * format_.bytesPerSample();
      float value;
      if (format_.commonFormat == CommonFormat::float32) {
        // Copied rather than cast, since the bytes need not be aligned for a float.
        std::memcpy(&value, at, sizeof value);
      } else {
        int16_t sample;
        std::memcpy(&sample, at, sizeof sample);
        value = static_cast<float>(sample) / 32768.0f;
      }
      sliceSquares_[c] += static_cast<double>(value) * value;
      slicePeaks_[c] = std::max(slicePeaks_[c], std::fabs(value));
    }
    // The count carries over between calls, so a slice may be made up of several pieces of data.
    if (++sliceFilled_ == sliceFrames_) {
      std::lock_guard lock(meterMutex_);
      for (uint32_t c = 0; c < channels; ++c) {
        // A linear root mean square, not decibels: a steady 0.5 gives 0.5.
        levels_[c].averagePower =
            static_cast<float>(std::sqrt(sliceSquares_[c] / static_cast<double>(sliceFrames_)));
        levels_[c].peakPower = slicePeaks_[c];
        sliceSquares_[c] = 0;
        slicePeaks_[c] = 0;
      }
      sliceFilled_ = 0;
    }
  }
}

AudioStatus InputQueue::setLevelMetering(bool enabled) {
  // Only switching on asks the source, so switching off cannot fail.
  if (enabled) {
    const AudioStatus status = source_->metering();
    if (status != audiostatus::ok) return status;
  }
  metering_ = enabled;
  return audiostatus::ok;
}

AudioStatus InputQueue::currentLevelMeter(std::vector<LevelMeterState>& levels) const {
  // Metering not switched on: the property is not available.
  if (!metering_) return -66684;
  std::lock_guard lock(meterMutex_);
  // Copied under the lock, so the levels of all channels come from the same slice.
  levels = levels_;
  return audiostatus::ok;
}

}  // namespace platform::audio
