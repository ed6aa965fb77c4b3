#pragma once

// The system speech recognizer: which locales it serves, a recognizer per
// locale, requests that audio is appended to, and tasks that report
// transcriptions to a handler on the recognizer's own serial queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio/PcmBuffer.h"
#include "platform/core/Error.h"

namespace platform::speech {

// One recognised word with the recognizer's confidence in it, 0 to 1.
struct TranscriptionSegment {
  std::string substring;
  float confidence = 0;
};

struct RecognizedTranscription {
  std::string formattedString;
  std::vector<TranscriptionSegment> segments;
};

struct RecognitionResult {
  RecognizedTranscription bestTranscription;
  bool isFinal = false;
};

// A recognizer failure: its code, and optionally the error that caused it
// (which has a code of its own).
struct RecognizerError {
  static constexpr std::string_view errorDomain = "platform.speech.Recognizer";
  int64_t code = 0;
  std::string message;
  std::shared_ptr<const Error> underlying;

  int64_t errorCode() const { return code; }
  std::string errorMessage() const { return message; }
};

Error recognizerError(int64_t code, std::string message,
                      std::optional<Error> underlying = std::nullopt);
// The cause carried by a recognizer error; null for any other error.
const Error* underlyingError(const Error& error);

// The codes this system's recognizers report.
enum class RecognizerErrorCode : int64_t {
  // The model files could not be loaded.
  modelUnavailable = 1,
  // The decoder refused the utterance.
  decodingFailed = 2,
  // The appended audio is in a format that cannot be converted.
  unsupportedAudio = 3,
};

enum class TaskHint : int64_t { unspecified = 0, dictation = 1, search = 2, confirmation = 3 };

// The audio of one recognition and how to treat it. The settings are read
// when the task starts; audio may be appended from any thread.
class RecognitionRequest {
 public:
  // Receives what was appended, in order.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void requestAppended(std::shared_ptr<const audio::PcmBuffer> buffer) = 0;
    virtual void requestEnded() = 0;
  };

  // Hints; a recognizer may ignore them.
  std::vector<std::string> contextualStrings;
  TaskHint taskHint = TaskHint::unspecified;
  std::optional<std::string> interactionIdentifier;
  bool shouldReportPartialResults = true;
  bool requiresOnDeviceRecognition = false;

  // A copy of the buffer's sound goes to the task; nothing after endAudio().
  void append(const audio::PcmBuffer& buffer);
  void endAudio();
  bool audioEnded() const;
  // Buffers taken so far.
  size_t appendedBufferCount() const;

  // The task's side: what was appended before goes to the sink at once.
  void attach(const std::shared_ptr<Sink>& sink);

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const audio::PcmBuffer>> pending_;
  std::weak_ptr<Sink> sink_;
  bool attached_ = false;
  bool ended_ = false;
  size_t appended_ = 0;
};

// A copy of the buffer's frames in use, in the same format.
std::shared_ptr<audio::PcmBuffer> copyPcmBuffer(const audio::PcmBuffer& buffer);

class RecognitionTask {
 public:
  virtual ~RecognitionTask() = default;
  // The error the task was created with, if any.
  virtual std::optional<Error> error() const = 0;
  // No more audio; the final result follows.
  virtual void finish() = 0;
  // Once this returns, the handler is not called again.
  virtual void cancel() = 0;
};

// A task made with an error (a model that cannot be loaded, say): it
// carries the error and never calls a handler.
class FailedRecognitionTask final : public RecognitionTask {
 public:
  explicit FailedRecognitionTask(Error error) : error_(std::move(error)) {}
  std::optional<Error> error() const override { return error_; }
  void finish() override {}
  void cancel() override {}

 private:
  const Error error_;
};

// Called with a result, or an error, repeatedly while results come.
using RecognitionResultHandler =
    std::function<void(const std::optional<RecognitionResult>&, const std::optional<Error>&)>;

class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual const std::string& locale() const = 0;
  // None when no task can be made. The handler runs on the recognizer's own
  // serial queue, never on main and never inside this call.
  virtual std::shared_ptr<RecognitionTask> recognitionTask(
      std::shared_ptr<RecognitionRequest> request, RecognitionResultHandler handler) = 0;
};

// The recognizers the system offers.
class RecognizerSystem {
 public:
  virtual ~RecognizerSystem() = default;

  // Locale identifiers as the recognizers name them ("en-US").
  virtual std::vector<std::string> supportedLocales() const = 0;
  // A recognizer for the locale, or none.
  virtual std::shared_ptr<Recognizer> make(const std::string& locale) = 0;
  // Loads what recognition needs ahead of the first task, so that the task
  // takes audio at once; nothing by default.
  virtual void prepare() {}
  // Calls the handler once with an authorization status (0 to 3, or a
  // value not known yet), on a queue of its own.
  virtual void requestAuthorization(std::function<void(int64_t status)> handler);

  // Whether a supported locale names the same locale as `identifier` in
  // ICU's canonical form ("en-US" is "en_US").
  bool supportsLocale(std::string_view identifier) const;

  // The installed system (tests), else none; see `install`.
  static RecognizerSystem* installed();
  // Put in place of the configured one until `install(nullptr)`; it must
  // outlive its installation.
  static void install(RecognizerSystem* system);
};

// ICU's canonical form of a locale identifier.
std::string canonicalLocale(std::string_view identifier);

}  // namespace platform::speech
