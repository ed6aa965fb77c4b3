#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/SerialQueue.h"
#include "platform/speech/Recognizer.h"

namespace platform::speech::testing {

// One scripted call of a task's handler: a result, an error, or (with
// neither) a call with nothing, fired when the task has received
// `afterBuffers` buffers, or on finish when that is none.
struct ScriptedEvent {
  std::optional<size_t> afterBuffers;
  std::optional<RecognitionResult> result;
  std::optional<Error> error;

  static ScriptedEvent resultAt(std::optional<size_t> afterBuffers, std::string text,
                                std::vector<float> confidences, bool isFinal);
  static ScriptedEvent errorAt(std::optional<size_t> afterBuffers, int64_t code,
                               std::optional<int64_t> underlyingCode = std::nullopt);
};

// What a scripted system answers.
struct RecognizerScript {
  std::vector<std::string> locales{"en-US"};
  // The status the authorization handler gets.
  int64_t authorization = 3;
  // Keeps authorization handlers until `releaseAuthorization()`.
  bool holdAuthorization = false;
  bool recognizerUnavailable = false;
  bool taskUnavailable = false;
  std::optional<Error> taskCreationError;
  std::vector<ScriptedEvent> events;
};

// A recognizer system that does what a test scripts and records what it is
// asked; installed for its lifetime. Handlers run on its own serial queue.
class ScriptedRecognizerSystem final : public RecognizerSystem {
 public:
  using Script = RecognizerScript;

  explicit ScriptedRecognizerSystem(Script script = {});
  ~ScriptedRecognizerSystem() override;
  ScriptedRecognizerSystem(const ScriptedRecognizerSystem&) = delete;
  ScriptedRecognizerSystem& operator=(const ScriptedRecognizerSystem&) = delete;

  void setScript(Script script);

  std::vector<std::string> supportedLocales() const override;
  std::shared_ptr<Recognizer> make(const std::string& locale) override;
  void requestAuthorization(std::function<void(int64_t status)> handler) override;

  // What was asked, as recorded.
  struct Record {
    size_t authorizationRequests = 0;
    std::vector<std::string> madeLocales;
    std::vector<std::shared_ptr<RecognitionRequest>> requests;
    // Buffers that reached a task, over all tasks.
    size_t buffersReceived = 0;
    size_t finishes = 0;
    size_t cancels = 0;
  };
  Record record() const;
  // Answers the authorization requests held so far.
  void releaseAuthorization();
  // Blocks until everything queued so far on the handler queue has run.
  void drain();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace platform::speech::testing
