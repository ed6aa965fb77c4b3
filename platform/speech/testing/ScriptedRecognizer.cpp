/*
 * Plays a speech recognizer whose answers come from a script. Each buffer, and the end of a
 * request, selects the matching events, whose handler calls run on one serial queue and not in the
 * caller. Recognizers and tasks share the system's State through shared_ptr, so they stay usable
 * after the system object is gone. A task copies its events when it is created, so a later
 * setScript affects only tasks made after it.
 */
#include "platform/speech/testing/ScriptedRecognizer.h"

#include <atomic>
#include <utility>

namespace platform::speech::testing {

ScriptedEvent ScriptedEvent::resultAt(std::optional<size_t> afterBuffers, std::string text,
                                      std::vector<float> confidences, bool isFinal) {
  RecognitionResult result;
  result.bestTranscription.formattedString = std::move(text);
  // Segments carry only a confidence; their text stays empty. The confidences {0.9, 0.4} give two
  // segments, however many words the text has.
  for (float confidence : confidences)
    result.bestTranscription.segments.push_back({"", confidence});
  result.isFinal = isFinal;
  return {afterBuffers, std::move(result), std::nullopt};
}

ScriptedEvent ScriptedEvent::errorAt(std::optional<size_t> afterBuffers, int64_t code,
                                     std::optional<int64_t> underlyingCode) {
  std::optional<Error> underlying;
  if (underlyingCode) underlying = recognizerError(*underlyingCode, "underlying");
  return {afterBuffers, std::nullopt,
          recognizerError(code, "scripted error " + std::to_string(code), std::move(underlying))};
}

struct ScriptedRecognizerSystem::State {
  // Guards the script, the record, the held authorizations and each task's received_.
  mutable std::mutex mutex;
  Script script;
  Record record;
  std::vector<std::function<void()>> heldAuthorizations;
  // Declared last and so destroyed first, while the members above still exist.
  platform::dispatch::SerialQueue queue{"platform.speech.scripted-recognizer"};
};

namespace {

using State = ScriptedRecognizerSystem::State;

// Has to be owned by a shared_ptr, because fire calls shared_from_this().
class ScriptedTask final : public RecognitionTask,
                           public RecognitionRequest::Sink,
                           public std::enable_shared_from_this<ScriptedTask> {
 public:
  ScriptedTask(std::shared_ptr<State> state, std::vector<ScriptedEvent> events,
               RecognitionResultHandler handler)
      : state_(std::move(state)), events_(std::move(events)), handler_(std::move(handler)) {}

  std::optional<Error> error() const override { return std::nullopt; }

  // Each call is counted, but the closing events fire only for the first end, whether it comes
  // from here or from the request.
  void finish() override {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->record.finishes;
    }
    ended();
  }

  // Nothing is taken off the queue. Calls already waiting there find the flag set when their turn
  // comes and skip the handler.
  void cancel() override {
    {
      std::lock_guard lock(state_->mutex);
      ++state_->record.cancels;
    }
    cancelled_.store(true);
  }

  void requestAppended(std::shared_ptr<const audio::PcmBuffer>) override {
    size_t count = 0;
    {
      std::lock_guard lock(state_->mutex);
      ++state_->record.buffersReceived;
      count = ++received_;
    }
    // Matches by equality, so an event with afterBuffers 2 fires at the second buffer only.
    // Counting starts at 1, so one with 0 never fires, and one without a number waits for the end.
    fire([count](const ScriptedEvent& event) { return event.afterBuffers == count; });
  }

  void requestEnded() override { ended(); }

 private:
  void ended() {
    // The exchange lets just one caller through, even when finish and requestEnded arrive
    // together.
    if (ended_.exchange(true)) return;
    fire([](const ScriptedEvent& event) { return !event.afterBuffers; });
  }

  template <typename Pred>
  void fire(Pred&& matches) {
    for (const ScriptedEvent& event : events_) {
      if (!matches(event)) continue;
      // The job holds the task and a copy of the event, so both last until it runs. Matching
      // events are queued in script order.
      state_->queue.async([self = shared_from_this(), event] {
        if (!self->cancelled_.load()) self->handler_(event.result, event.error);
      });
    }
  }

  const std::shared_ptr<State> state_;
  const std::vector<ScriptedEvent> events_;
  const RecognitionResultHandler handler_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> ended_{false};
  size_t received_ = 0;  // under the state's mutex
};

class ScriptedRecognizer final : public Recognizer {
 public:
  ScriptedRecognizer(std::shared_ptr<State> state, std::string locale)
      : state_(std::move(state)), locale_(std::move(locale)) {}

  const std::string& locale() const override { return locale_; }

  std::shared_ptr<RecognitionTask> recognitionTask(std::shared_ptr<RecognitionRequest> request,
                                                   RecognitionResultHandler handler) override {
    RecognizerScript script;
    {
      std::lock_guard lock(state_->mutex);
      // Recorded before the script is consulted, so requests that get no task or a failed one
      // appear too.
      state_->record.requests.push_back(request);
      script = state_->script;
    }
    // Takes precedence over taskCreationError when both are set.
    if (script.taskUnavailable) return nullptr;
    if (script.taskCreationError)
      return std::make_shared<FailedRecognitionTask>(*script.taskCreationError);
    auto task = std::make_shared<ScriptedTask>(state_, script.events, std::move(handler));
    // Makes the task the request's sink; a failed task is never attached.
    request->attach(task);
    return task;
  }

 private:
  const std::shared_ptr<State> state_;
  const std::string locale_;
};

}  // namespace

ScriptedRecognizerSystem::ScriptedRecognizerSystem(Script script)
    : state_(std::make_shared<State>()) {
  // The script is in place before installation makes the system reachable.
  state_->script = std::move(script);
  RecognizerSystem::install(this);
}

ScriptedRecognizerSystem::~ScriptedRecognizerSystem() {
  // Uninstalled before draining, so that lookups stop finding this object, and handlers already
  // queued finish before the destructor returns. Authorizations still held are not answered.
  RecognizerSystem::install(nullptr);
  drain();
}

void ScriptedRecognizerSystem::setScript(Script script) {
  std::lock_guard lock(state_->mutex);
  state_->script = std::move(script);
}

std::vector<std::string> ScriptedRecognizerSystem::supportedLocales() const {
  std::lock_guard lock(state_->mutex);
  return state_->script.locales;
}

std::shared_ptr<Recognizer> ScriptedRecognizerSystem::make(const std::string& locale) {
  std::lock_guard lock(state_->mutex);
  state_->record.madeLocales.push_back(locale);
  if (state_->script.recognizerUnavailable) return nullptr;
  return std::make_shared<ScriptedRecognizer>(state_, locale);
}

void ScriptedRecognizerSystem::requestAuthorization(std::function<void(int64_t status)> handler) {
  std::function<void()> answer;
  {
    std::lock_guard lock(state_->mutex);
    ++state_->record.authorizationRequests;
    // The status is fixed at the time of the request: a later setScript does not change the
    // answer, even for a held one.
    answer = [handler = std::move(handler), status = state_->script.authorization] {
      handler(status);
    };
    if (state_->script.holdAuthorization) {
      state_->heldAuthorizations.push_back(std::move(answer));
      return;
    }
  }
  state_->queue.async(std::move(answer));
}

void ScriptedRecognizerSystem::releaseAuthorization() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(state_->mutex);
    // Swapped out under the lock and queued outside it, in the order of the requests. A second
    // call finds only what was held since.
    held.swap(state_->heldAuthorizations);
  }
  for (auto& answer : held) state_->queue.async(std::move(answer));
}

ScriptedRecognizerSystem::Record ScriptedRecognizerSystem::record() const {
  std::lock_guard lock(state_->mutex);
  return state_->record;
}

void ScriptedRecognizerSystem::drain() {
  // Twice: a handler may queue one more call.
  state_->queue.sync([] {});
  state_->queue.sync([] {});
}

}  // namespace platform::speech::testing
