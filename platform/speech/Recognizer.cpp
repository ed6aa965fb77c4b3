/*
 * Carries audio from whoever appends it to the task that decodes it, and holds the parts that do
 * not depend on a particular recognizer: errors with a cause, locale matching and the installed
 * system. A request stores copies of its buffers until a sink is attached, then passes them
 * straight on. One mutex covers the stored buffers, the attachment and the end mark, so the sink
 * sees buffers in order and the end last.
 */
#include "platform/speech/Recognizer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/speech/RecognizerAuthorization.h"
#include "platform/text/Locale.h"

namespace platform::speech {

Error recognizerError(int64_t code, std::string message, std::optional<Error> underlying) {
  RecognizerError kind{code, std::move(message), nullptr};
  // The cause moves to the heap behind a shared pointer, since an error cannot contain another by
  // value.
  if (underlying) kind.underlying = std::make_shared<const Error>(std::move(*underlying));
  return Error::from(std::move(kind));
}

const Error* underlyingError(const Error& error) {
  const auto* kind = error.as<RecognizerError>();
  return kind ? kind->underlying.get() : nullptr;
}

std::shared_ptr<audio::PcmBuffer> copyPcmBuffer(const audio::PcmBuffer& buffer) {
  const audio::PcmFormat& format = buffer.format();
  // Capacity is at least one frame, so an empty buffer still gets a valid copy, whose length is
  // then set to 0.
  auto copy = audio::PcmBuffer::make(format, std::max<uint32_t>(buffer.frameLength(), 1));
  if (!copy) return nullptr;
  copy->setFrameLength(buffer.frameLength());
  // Interleaved channels share one plane; otherwise each channel has its own. The byte count below
  // relies on bytesPerFrame() being the size of a frame within one plane.
  const uint32_t planes = format.interleaved ? 1 : format.channelCount;
  const size_t bytes = size_t{buffer.frameLength()} * format.bytesPerFrame();
  for (uint32_t plane = 0; plane < planes; ++plane) {
    const void* from = format.commonFormat == audio::CommonFormat::int16
                           ? static_cast<const void*>(buffer.int16ChannelData()[plane])
                           : static_cast<const void*>(buffer.floatChannelData()[plane]);
    void* to = format.commonFormat == audio::CommonFormat::int16
                   ? static_cast<void*>(copy->int16ChannelData()[plane])
                   : static_cast<void*>(copy->floatChannelData()[plane]);
    if (bytes) std::memcpy(to, from, bytes);
  }
  return copy;
}

// The sink only queues what it is given, so it is called under the lock:
// that keeps the buffers in order across the hand-over in attach().
void RecognitionRequest::append(const audio::PcmBuffer& buffer) {
  // Copied before the lock is taken, so other threads do not wait for it. The caller may reuse its
  // buffer as soon as this returns.
  std::shared_ptr<const audio::PcmBuffer> copy = copyPcmBuffer(buffer);
  if (!copy) return;
  std::lock_guard lock(mutex_);
  if (ended_) return;
  // Counts each buffer accepted, including one dropped below because the sink is already gone.
  ++appended_;
  if (!attached_) {
    pending_.push_back(std::move(copy));
  } else if (auto sink = sink_.lock()) {
    sink->requestAppended(std::move(copy));
  }
}

void RecognitionRequest::endAudio() {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  ended_ = true;
  // With no sink yet the end is only remembered; attach() passes it on after the stored buffers.
  if (!attached_) return;
  if (auto sink = sink_.lock()) sink->requestEnded();
}

bool RecognitionRequest::audioEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

size_t RecognitionRequest::appendedBufferCount() const {
  std::lock_guard lock(mutex_);
  return appended_;
}

void RecognitionRequest::attach(const std::shared_ptr<Sink>& sink) {
  std::lock_guard lock(mutex_);
  // The first sink keeps the request; a later one receives nothing.
  if (attached_) return;
  attached_ = true;
  sink_ = sink;
  for (auto& buffer : pending_) sink->requestAppended(std::move(buffer));
  pending_.clear();
  if (ended_) sink->requestEnded();
}

void RecognizerSystem::requestAuthorization(std::function<void(int64_t status)> handler) {
  // The qualified name reaches the namespace's function; unqualified, it would find this member
  // instead.
  platform::speech::requestAuthorization(
      [handler = std::move(handler)](RecognizerAuthorizationStatus status) {
        handler(static_cast<int64_t>(status));
      });
}

std::string canonicalLocale(std::string_view identifier) {
  return text::Locale::fromIdentifier(identifier).identifier;
}

bool RecognizerSystem::supportsLocale(std::string_view identifier) const {
  const std::string wanted = canonicalLocale(identifier);
  // Both sides are canonicalised, so "en-US" in the list matches a request for "en_US".
  for (const std::string& locale : supportedLocales())
    if (canonicalLocale(locale) == wanted) return true;
  return false;
}

namespace {
std::atomic<RecognizerSystem*>& installedSlot() {
  // Created on first use, so it is ready even for a caller that runs during static initialisation.
  static std::atomic<RecognizerSystem*> slot{nullptr};
  return slot;
}
}  // namespace

RecognizerSystem* RecognizerSystem::installed() { return installedSlot().load(); }

void RecognizerSystem::install(RecognizerSystem* system) { installedSlot().store(system); }

}  // namespace platform::speech
