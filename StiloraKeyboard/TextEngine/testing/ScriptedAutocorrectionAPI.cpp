/*
 * Holds each request with its callback until a test answers it by index, so replies can come late
 * or out of order, and on the queue instead of inside autocorrect.
 */
#include "StiloraKeyboard/TextEngine/testing/ScriptedAutocorrectionAPI.h"

#include <stdexcept>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"

namespace stilora::testing {

ScriptedAutocorrectionAPI::ScriptedAutocorrectionAPI()
    : AutocorrectionAPIClient(foundationkit::testing::testDeviceInfo(), nullptr),
      transport_(std::make_unique<platform::dispatch::SerialQueue>("test.autocorrect.transport")) {}

ScriptedAutocorrectionAPI::~ScriptedAutocorrectionAPI() = default;

void ScriptedAutocorrectionAPI::autocorrect(const std::string& text,
                                            translationkit::DialectKey dialect,
                                            ResponseCallback response) {
  requests_.push_back(Request{text, dialect, std::move(response)});
}

std::vector<std::string> ScriptedAutocorrectionAPI::sentTexts() const {
  std::vector<std::string> out;
  for (const Request& request : requests_) out.push_back(request.text);
  return out;
}

// An index with no recorded request throws from at(), and a second answer throws before anything
// is queued.
void ScriptedAutocorrectionAPI::answer(std::size_t index, platform::Result<Response> result) {
  Request& request = requests_.at(index);
  if (request.answered) throw std::logic_error("request answered twice");
  request.answered = true;
  // The block takes its own copy of the callback, so it doesn't point into requests_, whose
  // elements move when a later request makes the vector grow.
  transport_->async(
      [callback = request.response, result = std::move(result)] { callback(result); });
}

AutocorrectionAPIClient::Response ScriptedAutocorrectionAPI::response(
    const std::string& text, const std::string& correctedText, std::vector<Edit> edits,
    const std::string& score) {
  return Response{"en", 0.1f, text, {Result{correctedText, score, std::move(edits)}}};
}

}  // namespace stilora::testing
