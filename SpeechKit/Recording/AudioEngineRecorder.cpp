/*
 * Captures sound through an audio engine and passes the tapped buffers, converted to one output
 * format, to a weakly held delegate. prepare makes the converter and puts a tap on the input node,
 * whose callback runs convert. start prepares when no converter is in place, pause leaves the
 * converter alone, and stop drops it together with the tap. The mutex guards just the converter
 * and delegate pointers, which the callers and the tap thread share.
 */
#include "SpeechKit/Recording/AudioEngineRecorder.h"

#include <cmath>
#include <limits>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Logging/Log.h"

namespace speechkit {
namespace {

using platform::audio::ConverterInputStatus;
using platform::audio::ConverterOutputStatus;

// A configured source that can't be made gives way to the default device; the result can still be
// null.
std::shared_ptr<platform::audio::CaptureSource> configuredInput() {
  const auto spec = foundationkit::Configuration::current()->text("audio.input");
  if (auto source = platform::audio::makeCaptureSource(spec.value_or("alsa:default")))
    return source;
  return platform::audio::makeCaptureSource("alsa:default");
}

}  // namespace

AudioEngineRecorder::AudioEngineRecorder(platform::audio::PcmFormat outputPCMFormat,
                                         std::shared_ptr<platform::audio::CaptureSource> source)
    : outputPCMFormat(outputPCMFormat),
      audioEngine_(source ? std::move(source) : configuredInput()) {}

// The tap calls back through a bare this, and the converter, delegate and mutex are destroyed
// before the engine member, so the engine has to stop first.
AudioEngineRecorder::~AudioEngineRecorder() { audioEngine_.stop(); }

void AudioEngineRecorder::setDelegate(std::weak_ptr<AudioEngineRecorderDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool AudioEngineRecorder::prepared() const {
  std::lock_guard lock(mutex_);
  return converter_ != nullptr;
}

void AudioEngineRecorder::prepare() {
  {
    std::lock_guard lock(mutex_);
    if (converter_) return;
  }
  auto& node = audioEngine_.inputNode();
  const auto inputFormat = node.outputFormat(0);
  std::shared_ptr<platform::audio::AudioConverter> converter =
      platform::audio::AudioConverter::make(inputFormat, outputPCMFormat);
  {
    std::lock_guard lock(mutex_);
    converter_ = converter;
  }
  // One tap only: a tap that stayed from a failed prepare is kept.
  if (!node.hasTap(0))
    node.installTap(0, 1024, inputFormat,
                    [this](const platform::audio::PcmBuffer& buffer) { convert(buffer); });
  audioEngine_.prepare();
}

platform::Result<void> AudioEngineRecorder::start() {
  if (!prepared()) prepare();
  return audioEngine_.start();
}

void AudioEngineRecorder::pause() { audioEngine_.pause(); }

void AudioEngineRecorder::stop() {
  audioEngine_.stop();
  audioEngine_.inputNode().removeTap(0);
  std::lock_guard lock(mutex_);
  converter_.reset();
}

void AudioEngineRecorder::convert(const platform::audio::PcmBuffer& buffer) {
  std::shared_ptr<platform::audio::AudioConverter> converter;
  std::shared_ptr<AudioEngineRecorderDelegate> delegate;
  {
    // Strong copies keep both objects alive for this whole conversion, even if stop or setDelegate
    // runs meanwhile. The lock ends here because the mutex isn't recursive: a delegate calling
    // prepared() from its callback would otherwise deadlock.
    std::lock_guard lock(mutex_);
    converter = converter_;
    delegate = delegate_.lock();
  }
  if (!converter || outputPCMFormat.sampleRate == 0) return;
  // Input frames per output frame: 4800 frames at 48 kHz give a ratio of 3 and room for 1600
  // frames at 16 kHz.
  const double ratio = buffer.format().sampleRate / outputPCMFormat.sampleRate;
  const double capacity = static_cast<double>(buffer.frameCapacity()) / ratio;
  // An input rate of 0 makes the capacity infinite or NaN, and casting such a value, or one beyond
  // uint32_t, is undefined behaviour, so the check comes before the cast.
  if (!std::isfinite(capacity) || capacity < 0 || capacity > std::numeric_limits<uint32_t>::max())
    return;
  auto output = platform::audio::PcmBuffer::make(outputPCMFormat, static_cast<uint32_t>(capacity));
  if (!output) return;
  // The tapped buffer is handed over once: asked again in the same
  // conversion, there is nothing new, so no sound is repeated.
  bool handedOver = false;
  std::optional<platform::Error> error;
  const auto status = converter->convert(
      *output,
      [&](uint32_t, ConverterInputStatus& inputStatus) -> const platform::audio::PcmBuffer* {
        if (handedOver) {
          inputStatus = ConverterInputStatus::noDataNow;
          return nullptr;
        }
        handedOver = true;
        inputStatus = ConverterInputStatus::haveData;
        return &buffer;
      },
      &error);
  if (status == ConverterOutputStatus::error) {
    foundationkit::logError("error: " + (error ? error->message() : std::string("conversion")));
    return;
  }
  // A conversion that ran dry delivers the frames it made.
  const bool delivered =
      status == ConverterOutputStatus::haveData ||
      (status == ConverterOutputStatus::inputRanDry && output->frameLength() > 0);
  if (delivered && delegate) delegate->audioEngineRecorderDidRecord(*this, *output);
}

}  // namespace speechkit
