#include "SpeechKit/Recording/PCMEncoder.h"

#include <algorithm>

namespace speechkit {

using platform::audio::ConverterInputStatus;
using platform::audio::ConverterOutputStatus;

void PCMEncoder::encodeBuffer(const platform::audio::PcmBuffer& buffer, const Callback& callback) {
  if (!converter_) {
    // Sized once, from the first buffer: later ones go into the same room.
    convertBuffer_ = platform::audio::PcmBuffer::make(targetFormat, buffer.frameCapacity());
    if (!convertBuffer_) return;
    convertBuffer_->setFrameLength(convertBuffer_->frameCapacity());
    converter_ = platform::audio::AudioConverter::make(buffer.format(), targetFormat);
    if (!converter_) return;
  }
  if (!convertBuffer_) return;
  // Each buffer is handed over once per conversion: asked again, there is
  // nothing new yet, so no sample reaches the recognizer twice.
  bool handedOver = false;
  const auto status =
      converter_->convert(*convertBuffer_, [&](uint32_t, ConverterInputStatus& inputStatus) {
        if (handedOver) {
          inputStatus = ConverterInputStatus::noDataNow;
          return static_cast<const platform::audio::PcmBuffer*>(nullptr);
        }
        handedOver = true;
        inputStatus = ConverterInputStatus::haveData;
        return &buffer;
      });
  // A conversion that ran dry still delivers what it made.
  const bool delivered =
      status == ConverterOutputStatus::haveData ||
      (status == ConverterOutputStatus::inputRanDry && convertBuffer_->frameLength() > 0);
  if (!delivered) return;
  const auto* bytes = static_cast<const uint8_t*>(convertBuffer_->data());
  const size_t total = convertBuffer_->dataByteSize();
  for (size_t offset = 0; offset < total; offset += chunkSize)
    callback(std::span<const uint8_t>(bytes + offset, std::min(chunkSize, total - offset)));
}

}  // namespace speechkit
