#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "platform/audio/PcmBuffer.h"
#include "platform/core/Error.h"

// The vocabulary shared by every recognition back end, the chain over them
// and the session model they own.
namespace speechkit {

// One recognised text. Deliberately without equality: two recognitions of
// the same words are not the same event.
struct Transcription {
  std::string text;
  float confidence = 0;
};

// The recognition layer's error kinds. As a `platform::Error` its domain is
// the module-qualified type name and its code the case's position.
class SpeechRecognitionServiceError {
 public:
  enum class Code : int64_t {
    connectionFailed = 0,
    emptyText = 1,
    dialectNotSupported = 2,
    authorizationDenied = 3,
    authorizationNotDetermined = 4,
    authorizationRestricted = 5,
    couldNotInitialize = 6,
    futureUndefined = 7,
  };
  static constexpr std::string_view errorDomain = "SpeechKit.SpeechRecognitionServiceError";

  // The transport error that ended the online connection.
  static SpeechRecognitionServiceError connectionFailed(platform::Error underlyingError);
  static constexpr Code emptyText = Code::emptyText;

  // Any case but `connectionFailed`.
  explicit SpeechRecognitionServiceError(Code code);

  Code code() const { return code_; }
  int64_t errorCode() const { return static_cast<int64_t>(code_); }
  // Present for `connectionFailed` only.
  const std::optional<platform::Error>& underlyingError() const;

  platform::Error toError() const { return platform::Error::from(*this); }

 private:
  Code code_;
  // Shared so that the kind stays copyable into an error's payload.
  std::shared_ptr<const std::optional<platform::Error>> underlying_;
};

// Shorthand for the error value of a case without payload.
platform::Error speechRecognitionServiceError(SpeechRecognitionServiceError::Code code);

// A failure handed to a delegate, with the decision whether another service
// may take over. Never thrown.
class ASRError {
 public:
  static ASRError recoverable(platform::Error error) { return ASRError(true, std::move(error)); }
  static ASRError unrecoverable(platform::Error error) { return ASRError(false, std::move(error)); }

  bool isRecoverable() const { return recoverable_; }
  const platform::Error& underlyingError() const { return error_; }

 private:
  ASRError(bool recoverable, platform::Error error)
      : recoverable_(recoverable), error_(std::move(error)) {}
  bool recoverable_;
  platform::Error error_;
};

// The platform recognizer's task hints, with its values.
enum class SpeechRecognizableTaskHint : int64_t {
  unspecified = 0,
  dictation = 1,
  search = 2,
  confirmation = 3,
};

// The kind of back end; the strings are its stored form.
enum class SpeechRecognitionServiceType : uint8_t {
  apple,
  online,
  quorvexOffline,
  quorvexOnline,
  unknown,
};
std::string_view toString(SpeechRecognitionServiceType type);
// Exact, case-sensitive; none for any other text.
std::optional<SpeechRecognitionServiceType> serviceTypeFromString(std::string_view text);

// The name of the notification the online service posts, with no object and
// no user information, when it starts a session.
const std::string& quorvexOnlineSpeechRecognitionServiceStartedRecognition();

using TranslationResultPtr = std::shared_ptr<const translationkit::TextTranslationResult>;

// The operations a caller drives a session with, shared by every service and
// by the chain.
class SpeechRecognizable {
 public:
  virtual ~SpeechRecognizable() = default;

  virtual bool cancelled() const = 0;
  virtual bool hasSpeech() const = 0;
  virtual bool done() const = 0;
  virtual SpeechRecognitionServiceType serviceType() const = 0;

  // The long form with no contextual strings, partial results and no hint.
  virtual void startRecognition() {
    startRecognition({}, true, SpeechRecognizableTaskHint::unspecified);
  }
  virtual void startRecognition(const std::vector<std::string>& contextualStrings,
                                bool shouldReportPartialResults,
                                SpeechRecognizableTaskHint taskHint) = 0;
  virtual void appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) = 0;
  virtual void speechDetected() = 0;
  virtual void cancel() = 0;
  virtual void finish() = 0;
};

class SpeechRecognitionServiceDelegate;

// One recognition back end.
class SpeechRecognitionService : public SpeechRecognizable {
 public:
  virtual translationkit::Dialect dialect() const = 0;
  // Held weakly.
  virtual std::shared_ptr<SpeechRecognitionServiceDelegate> recognitionServiceDelegate() const = 0;
  virtual void setRecognitionServiceDelegate(
      std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) = 0;
};

// Receives a service's results; the service passes itself.
class SpeechRecognitionServiceDelegate {
 public:
  virtual ~SpeechRecognitionServiceDelegate() = default;
  virtual void speechRecognitionService(SpeechRecognitionService& service,
                                        const ASRError& error) = 0;
  virtual void speechRecognitionService(SpeechRecognitionService& service,
                                        const Transcription& receivedTranscription) = 0;
  // Once per session, with the last transcription and its translation.
  virtual void speechRecognitionServiceSessionComplete(
      SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
      const TranslationResultPtr& translation) = 0;
};

// What a service does for the session model it owns.
class SpeechRecognizerModelDelegate : public SpeechRecognitionServiceDelegate {
 public:
  // Ends the audio and waits for the final answer; may fail.
  virtual std::optional<platform::Error> finalizeSpeechRecognitionService(
      SpeechRecognitionService& service) = 0;
  // Releases what the session holds.
  virtual void resetSpeechRecognitionService(SpeechRecognitionService& service) = 0;
};

}  // namespace speechkit
