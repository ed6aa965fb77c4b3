/*
 * Decodes a whole encoded sound held in memory into interleaved floats, using libsndfile through a
 * set of callbacks that present the bytes as a file. Size limits apply at three points: on the
 * bytes before the library sees them, on the length the header announces, and on the frames really
 * decoded. The callbacks share one cursor that lives on the decoding function's stack and
 * therefore has to outlive the open file.
 */
#include "platform/audio/AudioDecoder.h"

#include <algorithm>
#include <cstring>

#include "platform/audio/SndfileLibrary.h"

namespace platform::audio {
namespace {

// The bytes as libsndfile's virtual file: read-only, seekable.
struct Memory {
  // A view, not a copy: the caller's bytes must stay in place until decoding returns.
  std::span<const uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t length(void* user) {
  return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size());
}

// Moves the cursor only to a place within 0..size; the end itself is allowed. A refused target
// gives -1 and leaves the cursor where it was, which keeps the range that `read` relies on.
sf_count_t seek(sf_count_t offset, int whence, void* user) {
  auto* memory = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(memory->bytes.size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = memory->position + offset;
  if (whence == SEEK_END) target = size + offset;
  if (target < 0 || target > size) return -1;
  memory->position = target;
  return target;
}

sf_count_t read(void* destination, sf_count_t count, void* user) {
  auto* memory = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(memory->bytes.size());
  // With 100 bytes and the cursor at 90, a request for 20 gives 10, and the next one gives 0,
  // which means end of file. The upper bound cannot be negative because the cursor never passes
  // the size.
  const sf_count_t n = std::clamp<sf_count_t>(count, 0, size - memory->position);
  if (n > 0)
    std::memcpy(destination, memory->bytes.data() + memory->position, static_cast<size_t>(n));
  memory->position += n;
  return n;
}

sf_count_t write(const void*, sf_count_t, void*) { return 0; }

sf_count_t tell(void* user) { return static_cast<Memory*>(user)->position; }

Result<DecodedAudio> failure(AudioDecoderError::Code code, std::string detail = {}) {
  return Result<DecodedAudio>::failure(Error::from(AudioDecoderError{code, std::move(detail)}));
}

}  // namespace

std::string AudioDecoderError::errorMessage() const {
  std::string message;
  switch (code) {
    case Code::unrecognized:
      message = "The data is not audio in a known format.";
      break;
    case Code::tooLarge:
      message = "The audio is too large.";
      break;
    case Code::unreadable:
      message = "The audio could not be read.";
      break;
  }
  if (!detail.empty()) message += " (" + detail + ")";
  return message;
}

Result<DecodedAudio> decodeAudio(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaximumEncodedBytes) return failure(AudioDecoderError::Code::tooLarge);
  if (bytes.empty()) return failure(AudioDecoderError::Code::unrecognized);

  Memory memory{bytes};
  SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
  SF_INFO info{};
  // There is no open file to ask when this fails, so the reason is read with a null handle, which
  // gives the library's last open error.
  SNDFILE* file = sndfile().open_virtual(&io, SFM_READ, &info, &memory);
  if (file == nullptr) {
    return failure(AudioDecoderError::Code::unrecognized, sndfile().strerror(nullptr));
  }
  // Closes the file on each return below. It is declared after `memory` and `io`, so it is
  // destroyed before them and the callbacks still have their data while the file closes.
  struct Closer {
    SNDFILE* file;
    ~Closer() { sndfile().close(file); }
  } closer{file};

  if (info.channels <= 0 || info.samplerate <= 0 || info.channels > 8) {
    return failure(AudioDecoderError::Code::unreadable);
  }
  // At 16000 Hz the 900 seconds allow 14,400,000 frames, whatever the number of channels.
  const auto maximumFrames =
      static_cast<sf_count_t>(kMaximumDecodedSeconds * static_cast<double>(info.samplerate));
  // The header's count is a promise at most (an MP3's is an estimate, a cut
  // file's too long): read until the decoder stops, within the limit.
  if (info.frames > maximumFrames && info.frames != SF_COUNT_MAX) {
    return failure(AudioDecoderError::Code::tooLarge);
  }

  DecodedAudio audio;
  audio.sampleRate = info.samplerate;
  audio.channels = info.channels;
  // Room for what the header announces, when it is within the limit: a
  // long answer is then not copied again and again as it grows.
  if (info.frames > 0 && info.frames <= maximumFrames)
    audio.samples.reserve(static_cast<size_t>(info.frames * info.channels));
  constexpr sf_count_t kChunkFrames = 4096;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames * info.channels));
  sf_count_t frames = 0;
  // Ends at the first read that gives nothing, whether from the end or an error, so a damaged file
  // keeps the frames before the damage. The limit is checked before a chunk is appended, so the
  // result never grows past it.
  for (;;) {
    const sf_count_t n = sndfile().readf_float(file, chunk.data(), kChunkFrames);
    if (n <= 0) break;
    frames += n;
    if (frames > maximumFrames) return failure(AudioDecoderError::Code::tooLarge);
    audio.samples.insert(audio.samples.end(), chunk.begin(),
                         chunk.begin() + static_cast<std::ptrdiff_t>(n * info.channels));
  }
  // A header was accepted but not one frame followed; the file is still open here, so its own
  // error text can be asked for.
  if (frames == 0) return failure(AudioDecoderError::Code::unreadable, sndfile().strerror(file));
  return Result<DecodedAudio>::success(std::move(audio));
}

}  // namespace platform::audio
