#pragma once

#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/AutocorrectionAPIClient.h"
#include "platform/dispatch/SerialQueue.h"

namespace stilora::testing {

// A client that sends nothing: it records each request and answers when the
// test says so, on a serial queue of its own as the real transport does.
class ScriptedAutocorrectionAPI : public AutocorrectionAPIClient {
 public:
  struct Request {
    std::string text;
    translationkit::DialectKey dialect;
    ResponseCallback response;
    bool answered = false;
  };

  ScriptedAutocorrectionAPI();
  ~ScriptedAutocorrectionAPI() override;

  void autocorrect(const std::string& text, translationkit::DialectKey dialect,
                   ResponseCallback response) override;

  const std::vector<Request>& requests() const { return requests_; }
  std::vector<std::string> sentTexts() const;

  // Delivers the answer of request `index` on the transport queue; each
  // request can be answered once.
  void answer(std::size_t index, platform::Result<Response> result);
  void answer(std::size_t index, Response response) {
    answer(index, platform::Result<Response>::success(std::move(response)));
  }
  // An answer whose first result corrects `text` to `correctedText` with
  // `edits`.
  static Response response(const std::string& text, const std::string& correctedText,
                           std::vector<Edit> edits, const std::string& score = "0.9");

 private:
  std::vector<Request> requests_;
  std::unique_ptr<platform::dispatch::SerialQueue> transport_;
};

}  // namespace stilora::testing
