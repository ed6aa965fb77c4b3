/*
 * Feeds captured sound to a sink, either by replaying a sound file or by reading an ALSA device.
 * The file source converts the whole file to the asked format on start, then cuts it into buffers
 * that a serial queue delivers at the times a microphone would have filled them. The ALSA source
 * reads short periods on its own thread and paces them by the steady clock. Both hand bytes to
 * sink.frames and report the end of input through sink.stopped. A text spec picks between them.
 */
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/audio/AudioConverter.h"
#include "platform/audio/InputQueue.h"
#include "platform/audio/SndfileLibrary.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/SerialQueue.h"

namespace platform::audio {
namespace {

// The whole file in the queue's format, as interleaved bytes.
std::optional<std::vector<uint8_t>> readConverted(const std::filesystem::path& path,
                                                  const PcmFormat& format) {
  SF_INFO info{};
  SNDFILE* file = sndfile().open(path.c_str(), SFM_READ, &info);
  if (!file) return std::nullopt;
  const PcmFormat fileFormat{static_cast<double>(info.samplerate),
                             static_cast<uint32_t>(info.channels), CommonFormat::float32, true};
  // An empty file still gets room for one frame; the length set below is then 0.
  auto input =
      PcmBuffer::make(fileFormat, static_cast<uint32_t>(std::max<sf_count_t>(info.frames, 1)));
  if (!input) {
    sndfile().close(file);
    return std::nullopt;
  }
  // Interleaved data sits in one block, so channel pointer 0 takes all channels. The length is
  // what was really read, which may be less than the header says.
  input->setFrameLength(static_cast<uint32_t>(
      sndfile().readf_float(file, input->floatChannelData()[0], info.frames)));
  sndfile().close(file);
  const PcmFormat interleaved{format.sampleRate, format.channelCount, format.commonFormat, true};
  auto converter = AudioConverter::make(fileFormat, interleaved);
  if (!converter) return std::nullopt;
  std::vector<uint8_t> out;
  auto chunk = PcmBuffer::make(interleaved, 4096);
  bool handedOver = false;
  ConverterOutputStatus status;
  do {
    // The file goes in as one input buffer; the next request gets endOfStream, so the converter
    // knows no more will come and can finish.
    status = converter->convert(*chunk, [&](uint32_t, ConverterInputStatus& inputStatus) {
      if (handedOver) {
        inputStatus = ConverterInputStatus::endOfStream;
        return static_cast<const PcmBuffer*>(nullptr);
      }
      handedOver = true;
      inputStatus = ConverterInputStatus::haveData;
      return static_cast<const PcmBuffer*>(input.get());
    });
    const auto* bytes = static_cast<const uint8_t*>(chunk->data());
    // Appended before the status is tested, so frames that come with the last status are kept.
    out.insert(out.end(), bytes, bytes + chunk->dataByteSize());
  } while (status == ConverterOutputStatus::haveData);
  if (status == ConverterOutputStatus::error) return std::nullopt;
  return out;
}

class WavFileSource final : public CaptureSource {
 public:
  WavFileSource(std::filesystem::path file, bool silenceAfterEnd)
      : file_(std::move(file)),
        silenceAfterEnd_(silenceAfterEnd),
        queue_(std::make_shared<dispatch::SerialQueue>("platform.audio.wav-input")) {}
  // Dropping the play makes later deliveries return before they touch a member; the empty sync
  // waits for one already running, since the queued blocks hold a bare pointer to this object.
  ~WavFileSource() override {
    stop();
    queue_->sync([] {});
  }

  AudioStatus open(const PcmFormat&) override {
    return std::filesystem::is_regular_file(file_) ? audiostatus::ok : audiostatus::deviceMissing;
  }

  std::optional<PcmFormat> nativeFormat() const override {
    SF_INFO info{};
    SNDFILE* file = sndfile().open(file_.c_str(), SFM_READ, &info);
    if (!file) return std::nullopt;
    sndfile().close(file);
    return PcmFormat{static_cast<double>(info.samplerate), static_cast<uint32_t>(info.channels),
                     CommonFormat::float32, false};
  }

  AudioStatus start(const PcmFormat& format, size_t bufferBytes, Sink sink) override {
    auto bytes = readConverted(file_, format);
    // A zero buffer size would give buffers no duration and make no progress through the file.
    if (!bytes || bufferBytes == 0) return audiostatus::cannotStart;
    auto play = std::make_shared<Play>();
    play->bytes = std::move(*bytes);
    play->bufferBytes = bufferBytes;
    // Bytes to frames to seconds: 3200 bytes of 16-bit mono at 16000 Hz are 1600 frames, or 0.1 s.
    play->bufferSeconds = static_cast<double>(bufferBytes) /
                          (format.bytesPerSample() * format.channelCount) / format.sampleRate;
    play->sink = std::move(sink);
    play->startedAt = dispatch::Clock::current().now();
    {
      std::lock_guard lock(mutex_);
      // Replacing the pointer also retires an earlier play, whose pending deliveries no longer
      // match.
      play_ = play;
    }
    schedule(play, 1);
    return audiostatus::ok;
  }

  void stop() override {
    std::lock_guard lock(mutex_);
    play_.reset();
  }

 private:
  struct Play {
    std::vector<uint8_t> bytes;
    size_t bufferBytes = 0;
    double bufferSeconds = 0;
    double startedAt = 0;
    Sink sink;
  };

  // Buffer n (from 1) is due when its last frame has been "recorded".
  void schedule(const std::shared_ptr<Play>& play, size_t n) {
    std::weak_ptr<Play> weak = play;
    // Due times count from the start, not from the last delivery, so lateness does not add up:
    // with 0.1 s buffers, buffer 3 is due at 0.3 s.
    queue_->postAt(play->startedAt + static_cast<double>(n) * play->bufferSeconds,
                   [this, weak, n] { deliver(weak, n); });
  }

  // Sends buffer n and books the next. With 8000 bytes and 3200-byte buffers, the third holds 1600
  // bytes and then zeros; the fourth would start at 9600, so it reports the end or, with
  // silenceAfterEnd_, sends silence.
  void deliver(const std::weak_ptr<Play>& weak, size_t n) {
    auto play = weak.lock();
    if (!play || !current(play)) return;
    const size_t from = (n - 1) * play->bufferBytes;
    if (from >= play->bytes.size() && !silenceAfterEnd_) {
      play->sink.stopped();
      return;
    }
    std::vector<uint8_t> buffer(play->bufferBytes, 0);
    if (from < play->bytes.size()) {
      const size_t n0 = std::min(play->bufferBytes, play->bytes.size() - from);
      std::memcpy(buffer.data(), play->bytes.data() + from, n0);
    }
    play->sink.frames(buffer.data(), buffer.size());
    // The sink may have stopped this source, or started it again, during the call.
    if (!current(play)) return;
    schedule(play, n + 1);
  }

  bool current(const std::shared_ptr<Play>& play) {
    std::lock_guard lock(mutex_);
    return play_ == play;
  }

  std::filesystem::path file_;
  bool silenceAfterEnd_;
  std::shared_ptr<dispatch::SerialQueue> queue_;
  std::mutex mutex_;
  std::shared_ptr<Play> play_;
};

// ALSA returns errors as negated errno values, hence the sign change.
AudioStatus statusOfAlsaOpen(int error) {
  switch (-error) {
    case EACCES:
    case EPERM:
      return audiostatus::permissions;
    default:
      return audiostatus::deviceMissing;
  }
}

// An ALSA capture device through the plug layer, read in 20-ms periods on
// a thread of its own.
class AlsaSource final : public CaptureSource {
 public:
  explicit AlsaSource(std::string device) : device_(std::move(device)) {}
  ~AlsaSource() override { stop(); }

  // Opens and closes the device as a probe, so a missing or forbidden one shows up before start().
  AudioStatus open(const PcmFormat&) override {
    snd_pcm_t* pcm = nullptr;
    const int error = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (error < 0) return statusOfAlsaOpen(error);
    snd_pcm_close(pcm);
    return audiostatus::ok;
  }

  AudioStatus start(const PcmFormat& format, size_t, Sink sink) override {
    // Joins the earlier thread: assigning to a std::thread that is still joinable ends the
    // program.
    stop();
    snd_pcm_t* pcm = nullptr;
    int error = snd_pcm_open(&pcm, device_.c_str(), SND_PCM_STREAM_CAPTURE, 0);
    if (error < 0) return statusOfAlsaOpen(error);
    const snd_pcm_format_t sampleFormat = format.commonFormat == CommonFormat::float32
                                              ? SND_PCM_FORMAT_FLOAT_LE
                                              : SND_PCM_FORMAT_S16_LE;
    error = snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED,
                               format.channelCount, static_cast<unsigned>(format.sampleRate),
                               /*soft_resample=*/1, /*latency us=*/100000);
    if (error < 0) {
      snd_pcm_close(pcm);
      return audiostatus::cannotStart;
    }
    // stop() left this true; it is cleared before the thread starts, or the loop would end at
    // once.
    stopping_ = false;
    // A fiftieth of a second: 960 frames at 48000 Hz.
    const size_t periodFrames = static_cast<size_t>(format.sampleRate / 50);
    const size_t frameBytes = size_t{format.bytesPerSample()} * format.channelCount;
    const double rate = format.sampleRate;
    thread_ = std::thread([this, pcm, periodFrames, frameBytes, rate, sink = std::move(sink)] {
      std::vector<uint8_t> period(periodFrames * frameBytes);
      // A sound card gives its periods in real time; a device that does not
      // wait (alsa-lib's file PCM reading a file) is held to the same pace,
      // so that the queue's buffers keep up as with a card.
      const auto started = std::chrono::steady_clock::now();
      uint64_t framesRead = 0;
      while (!stopping_.load()) {
        snd_pcm_sframes_t got = snd_pcm_readi(pcm, period.data(), periodFrames);
        if (got == -EPIPE) {
          // An overrun: the device goes on from now.
          snd_pcm_prepare(pcm);
          continue;
        }
        if (got < 0) got = snd_pcm_recover(pcm, static_cast<int>(got), 1);
        if (got <= 0) {
          // The device ended (or a file device ran out).
          if (!stopping_.load()) sink.stopped();
          break;
        }
        sink.frames(period.data(), static_cast<size_t>(got) * frameBytes);
        framesRead += static_cast<uint64_t>(got);
        // Waits until the frames read so far would have taken their time: after 48000 at 48000 Hz,
        // one second from the start. With a card, the blocking read has already used up much of
        // that wait.
        std::this_thread::sleep_until(
            started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(static_cast<double>(framesRead) / rate)));
      }
      snd_pcm_drop(pcm);
      snd_pcm_close(pcm);
    });
    return audiostatus::ok;
  }

  // What the plug layer is asked for when nothing else is known: the rate
  // sound cards run at.
  std::optional<PcmFormat> nativeFormat() const override {
    return PcmFormat{48000, 1, CommonFormat::float32, false};
  }

  void stop() override {
    stopping_ = true;
    // The sink runs on the capture thread and may call stop() from there; a thread cannot join
    // itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  std::string device_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

std::shared_ptr<CaptureSource> makeWavFileSource(std::filesystem::path file, bool silenceAfterEnd) {
  return std::make_shared<WavFileSource>(std::move(file), silenceAfterEnd);
}

// "alsa:hw:1" opens device "hw:1" and plain "alsa" opens ALSA's "default"; text in none of these
// forms gives null.
std::shared_ptr<CaptureSource> makeCaptureSource(std::string_view spec) {
  if (spec.starts_with("wav:")) return makeWavFileSource(std::string(spec.substr(4)));
  if (spec == "alsa") return std::make_shared<AlsaSource>("default");
  if (spec.starts_with("alsa:")) return std::make_shared<AlsaSource>(std::string(spec.substr(5)));
  return nullptr;
}

}  // namespace platform::audio
