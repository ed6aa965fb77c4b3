/*
 * Builds the recognition layer's error values and maps service types to and from their text. An
 * error pairs its code with a shared, immutable optional, which connectionFailed() fills with the
 * transport error. Both text lookups scan one table, so the two directions cannot drift apart.
 */
#include "SpeechKit/Recognition/SpeechRecognitionService.h"

#include <array>
#include <utility>

namespace speechkit {

// The pointer is set even without a payload, to an empty optional, because underlyingError()
// dereferences it directly.
SpeechRecognitionServiceError::SpeechRecognitionServiceError(Code code)
    : code_(code), underlying_(std::make_shared<const std::optional<platform::Error>>()) {}

SpeechRecognitionServiceError SpeechRecognitionServiceError::connectionFailed(
    platform::Error underlyingError) {
  SpeechRecognitionServiceError error(Code::connectionFailed);
  // The pointee is const, so the payload goes in by pointing at a new optional; copies of the
  // error then share it.
  error.underlying_ =
      std::make_shared<const std::optional<platform::Error>>(std::move(underlyingError));
  return error;
}

const std::optional<platform::Error>& SpeechRecognitionServiceError::underlyingError() const {
  return *underlying_;
}

platform::Error speechRecognitionServiceError(SpeechRecognitionServiceError::Code code) {
  return SpeechRecognitionServiceError(code).toError();
}

namespace {

struct TypeName {
  SpeechRecognitionServiceType type;
  std::string_view text;
};

constexpr std::array<TypeName, 5> kTypeNames{{
    {SpeechRecognitionServiceType::apple, "apple"},
    {SpeechRecognitionServiceType::online, "online"},
    {SpeechRecognitionServiceType::quorvexOffline, "quorvexOffline"},
    {SpeechRecognitionServiceType::quorvexOnline, "quorvexOnline"},
    {SpeechRecognitionServiceType::unknown, "unknown"},
}};

}  // namespace

std::string_view toString(SpeechRecognitionServiceType type) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.type == type) return entry.text;
  }
  return "unknown";
}

// The text "unknown" has a row of its own, so it gives the value `unknown`, while "Apple" matches
// no row and gives none.
std::optional<SpeechRecognitionServiceType> serviceTypeFromString(std::string_view text) {
  for (const TypeName& entry : kTypeNames) {
    if (entry.text == text) return entry.type;
  }
  return std::nullopt;
}

const std::string& quorvexOnlineSpeechRecognitionServiceStartedRecognition() {
  static const std::string name =
      "com.quorvex.notification.QuorvexOnlineSpeechRecognitionServiceStartedRecognition";
  return name;
}

}  // namespace speechkit
