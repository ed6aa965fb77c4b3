/*
 * Gets the audio for one utterance, from a disk cache if the provider allows it and otherwise over
 * HTTP. The utterance's values become a key, the key's MD5 a file name, and that name a path,
 * which main() reads from and complete() writes to. main() either ends at once as cached or
 * failed, or starts a download whose answer reaches complete() through a weak pointer. The mutex
 * guards the task and the audio, which other threads may ask for. Data or error is stored before
 * the state changes, since a state change tells others that the result can be read.
 */
#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>

#include "FoundationKit/Api/FileUrl.h"
#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Logging/Log.h"
#include "FoundationKit/Utilities/Digests.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Bundle.h"

namespace speechkit {
namespace {

std::string cacheFolderName() {
  if (auto identifier = platform::files::Bundle::main().bundleIdentifier()) return *identifier;
  return foundationkit::Configuration::current()
      ->text("identity.fallbackBundleIdentifier")
      .value_or("");
}

platform::net::SessionConfiguration retrievalConfiguration(double resourceTimeout) {
  auto configuration = platform::net::SessionConfiguration::ephemeral();
  // Bounds the transfer as a whole; a server that keeps sending a few bytes at a time cannot hold
  // it open longer.
  configuration.timeoutIntervalForResource = resourceTimeout;
  return configuration;
}

}  // namespace

// Examples: 0.5 gives "0.5", 1.0 gives "1" and then "1.0", and 100000.0 gives "1e+05", which is
// left alone. Negative zero gives "-0.0" and so a different key from 0.0. The text ends at
// result.ptr, as to_chars writes no terminator, and 64 bytes exceed the longest shortest-form
// double.
std::string formattedRate(std::optional<double> rate) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), rate.value_or(0.0));
  std::string text(buffer.data(), result.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "n": nan, inf
  return text;
}

// For "hello", "en-US", "female" and 0.5 this gives "_hello + en-US + female + 0.5". The text goes
// in untrimmed, so a trailing space makes another key. Any change to this format leaves the files
// cached so far unfound.
std::string ttsCacheKey(std::string_view text, std::string_view dialect, std::string_view gender,
                        std::optional<double> rate) {
  std::string key = "_";
  key.append(text);
  key += " + ";
  key.append(dialect);
  key += " + ";
  key.append(gender);
  key += " + ";
  key += formattedRate(rate);
  return key;
}

std::optional<std::string> ttsCacheFileName(std::string_view providerName, std::string_view text,
                                            std::string_view dialect, std::string_view gender,
                                            std::optional<double> rate) {
  const auto digest = foundationkit::md5(ttsCacheKey(text, dialect, gender, rate));
  if (!digest) return std::nullopt;
  // The provider's name stays outside the digest, so two providers never share a file for the same
  // text.
  return std::string(providerName) + "_" + *digest + ".mp3";
}

bool looksLikeAudio(std::span<const uint8_t> bytes) {
  auto startsWith = [&](std::string_view prefix, size_t at = 0) {
    // The length is checked before any byte is read, so short or empty input is simply no match.
    // WAVE at offset 8 needs twelve bytes.
    if (bytes.size() < at + prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (bytes[at + i] != static_cast<uint8_t>(prefix[i])) return false;
    }
    return true;
  };
  if (startsWith("ID3")) return true;
  if (startsWith("RIFF") && startsWith("WAVE", 8)) return true;
  // An MPEG audio frame header: eleven set sync bits, a version other than
  // the reserved one, a layer, and a bit-rate index other than "bad".
  if (bytes.size() >= 4 && bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) {
    // For FF FB 90 this gives version 3, layer 1, bit-rate index 9 and sample-rate index 0, which
    // passes. An ADTS AAC stream also starts with the sync bits but has layer 0, so it is turned
    // down. Sample-rate index 3 is reserved.
    const int version = (bytes[1] >> 3) & 0x3;
    const int layer = (bytes[1] >> 1) & 0x3;
    const int bitrate = bytes[2] >> 4;
    const int sampleRate = (bytes[2] >> 2) & 0x3;
    return version != 1 && layer != 0 && bitrate != 0xF && sampleRate != 3;
  }
  return false;
}

std::string requestNotGeneratedLogLine(std::string_view providerName, std::string_view text,
                                       std::string_view dialect, std::optional<double> rate) {
  return "Request for provider '" + std::string(providerName) +
         "' could not be generated with text of " + std::to_string(text.size()) +
         " bytes, 'voice '" + std::string(dialect) + "' and rate '" + formattedRate(rate) + "'";
}

std::optional<std::filesystem::path> ttsCacheFileURL(std::string_view providerName,
                                                     std::string_view text,
                                                     std::string_view dialect,
                                                     std::string_view gender,
                                                     std::optional<double> rate) {
  // The name comes first, so no folder is made for text that cannot be named. Otherwise even a
  // mere lookup may create the folders.
  auto name = ttsCacheFileName(providerName, text, dialect, gender, rate);
  if (!name) return std::nullopt;
  return foundationkit::cachedFileURL(*name, std::vector<std::string>{cacheFolderName(), "tts"});
}

std::optional<platform::net::Bytes> readCachedAudio(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  // Opening a folder read-only succeeds, so this check is what rejects it. Asking the descriptor,
  // not the path, makes sure the file examined is the one read.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // Read straight into the result, sized by the file; one more read finds
  // the end (or bytes added since).
  platform::net::Bytes bytes(static_cast<size_t>(status.st_size) + 1);
  size_t filled = 0;
  bool failed = false;
  for (;;) {
    // A read into zero bytes would return 0 and pass for the end of the file. For a file of 100
    // bytes the buffer holds 101: one read fills 100, the next asks for 1 and gets 0, and nothing
    // grows.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  // A failed read leaves the file in place, since it says nothing about the contents.
  if (failed) return std::nullopt;
  bytes.resize(filled);
  // An empty file fails this test too and is removed.
  if (!looksLikeAudio(bytes)) {
    (void)platform::files::removeItemIfPresent(file);
    return std::nullopt;
  }
  return bytes;
}

// The name resourceTimeout means the class constant here; in the constructor below, the parameter
// hides it.
RetreiveAudioFileHTTPClient::RetreiveAudioFileHTTPClient(foundationkit::TranslationApp application,
                                                         foundationkit::DeviceInfo deviceInfo)
    : RetreiveAudioFileHTTPClient(application, std::move(deviceInfo), resourceTimeout) {}

RetreiveAudioFileHTTPClient::RetreiveAudioFileHTTPClient(foundationkit::TranslationApp application,
                                                         foundationkit::DeviceInfo deviceInfo,
                                                         double resourceTimeout)
    : caller_(std::make_shared<foundationkit::HttpSession>(retrievalConfiguration(resourceTimeout),
                                                           /*mergeDeviceInfoHeaders=*/true,
                                                           application, std::move(deviceInfo))) {}

RetreiveAudioFileOperation::RetreiveAudioFileOperation(
    const Utterance& utterance, std::shared_ptr<const OnlineTTSRequestProvider> requestProvider,
    foundationkit::TranslationApp application, foundationkit::DeviceInfo deviceInfo)
    : RetreiveAudioFileOperation(
          utterance, std::move(requestProvider),
          std::make_shared<RetreiveAudioFileHTTPClient>(application, std::move(deviceInfo))) {}

// The values are copied into const members, so main(), complete() and removeCachedFile() can work
// out the file name without the lock and from the same inputs.
RetreiveAudioFileOperation::RetreiveAudioFileOperation(
    const Utterance& utterance, std::shared_ptr<const OnlineTTSRequestProvider> requestProvider,
    std::shared_ptr<foundationkit::HttpApiClient> httpClient)
    : text(utterance.speechString),
      dialect(translationkit::rawValue(utterance.dialect)),
      gender(translationkit::rawValue(utterance.voice.gender)),
      rate(utterance.rate),
      requestProvider(std::move(requestProvider)),
      httpClient(std::move(httpClient)) {}

std::optional<std::filesystem::path> RetreiveAudioFileOperation::cacheFile() const {
  return ttsCacheFileURL(requestProvider->name(), text, dialect, gender, rate);
}

void RetreiveAudioFileOperation::main() {
  // This gates reading only. complete() stores an answer whether or not the provider allows
  // caching.
  if (requestProvider->allowOfflineCaching()) {
    if (auto file = cacheFile()) {
      if (auto bytes = readCachedAudio(*file)) {
        {
          // The inner scope frees the mutex before setState(). It is not recursive, so anyone who
          // reacts to the new state by calling ttsData() on this thread would deadlock.
          std::lock_guard lock(mutex_);
          ttsData_ = std::move(*bytes);
        }
        setState(State::cached);
        return;
      }
    }
  }

  platform::net::Request request;
  try {
    request = requestProvider->generateRequest(text, dialect, gender, rate);
  } catch (const OnlineTTSRequestProviderError& error) {
    foundationkit::logError(
        requestNotGeneratedLogLine(requestProvider->name(), text, dialect, rate), "tts");
    setError(platform::Error::from(error));
    setState(State::finished);
    return;
  }

  foundationkit::logInfo("Fetching online TTS data with provider '" + requestProvider->name() +
                             "' for '" + dialect + "'",
                         "TTS");
  // The weak pointer keeps a pending download from prolonging the operation's life; once the
  // operation is gone, the answer is dropped. shared_from_this() needs an owning shared_ptr.
  auto weak = std::weak_ptr<RetreiveAudioFileOperation>(
      std::static_pointer_cast<RetreiveAudioFileOperation>(shared_from_this()));
  auto task =
      httpClient->send(request, [weak](platform::Result<foundationkit::HttpResponse> result) {
        if (auto operation = weak.lock()) operation->complete(std::move(result));
      });
  {
    std::lock_guard lock(mutex_);
    downloadTask_ = task;
  }
  // A cancel that came while the request was being sent found no task.
  if (task && isCancelled()) task->cancel();
}

void RetreiveAudioFileOperation::complete(platform::Result<foundationkit::HttpResponse> result) {
  // A transport failure keeps its own error. A status other than 200 or 201 becomes an error in
  // this class's domain.
  platform::Result<platform::net::Bytes> data =
      result.isFailure() ? platform::Result<platform::net::Bytes>::failure(result.failureError())
                         : result.successValue().dataResult(errorDomain, {200, 201});
  if (data.isFailure()) {
    setError(data.failureError());
  } else if (const auto& bytes = data.successValue(); !bytes.empty()) {
    // An answer that is not audio (a captive portal's page) still reaches
    // the player, which reports it, but is never served from disk.
    if (looksLikeAudio(bytes)) {
      // The file is written before the lock is taken, so disk work never blocks a reader. The
      // write's outcome is ignored, as the audio in memory can be played without it.
      if (auto file = cacheFile()) {
        (void)platform::files::writeFileAtomically(
            *file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      }
    }
    std::lock_guard lock(mutex_);
    ttsData_ = bytes;
  }
  // The lock above ended with its branch. A cancelled download arrives here as well, so finished
  // may be set again after cancel().
  setState(State::finished);
}

// Marks the operation cancelled and then looks for the task, while main() stores the task and then
// looks for the mark. With these opposite orders at least one of them sees the other's step, so no
// download slips through. Swapping either pair would open a gap.
void RetreiveAudioFileOperation::cancel() {
  ConcurrentTTSOperation::cancel();
  if (auto task = downloadTask()) task->cancel();
}

std::shared_ptr<platform::net::UrlSessionTask> RetreiveAudioFileOperation::downloadTask() const {
  std::lock_guard lock(mutex_);
  return downloadTask_;
}

// Returns a copy, so the caller holds nothing that the mutex guards.
std::optional<platform::net::Bytes> RetreiveAudioFileOperation::ttsData() const {
  std::lock_guard lock(mutex_);
  return ttsData_;
}

// Changes only the bytes in memory, neither the state nor the cached file.
void RetreiveAudioFileOperation::setTTSData(std::optional<platform::net::Bytes> data) {
  std::lock_guard lock(mutex_);
  ttsData_ = std::move(data);
}

void RetreiveAudioFileOperation::removeCachedFile() const {
  if (auto file = cacheFile()) (void)platform::files::removeItemIfPresent(*file);
}

std::optional<float> RetreiveAudioFileOperation::playbackDuration() const {
  std::lock_guard lock(mutex_);
  return playbackDuration_;
}

}  // namespace speechkit
