/*
 * Plays a translation service whose answers, and the moment and thread of their delivery, are set
 * by a test. Direct text and multipart calls are recorded and go through respond(), which either
 * parks the request or makes its answer and hands it to deliverWith(). One mutex guards the
 * script, the records, the held requests and the thread handles. It is not recursive, so
 * callbacks, responders and answer makers run with it released.
 */
#include "TranslationKit/Translation/testing/ScriptedTranslationService.h"

#include <cstdio>
#include <utility>

#include "TranslationKit/Translation/TranslatorError.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"

namespace translationkit::testing {

MultipartTranslation::Texts numberedParts(int count) {
  MultipartTranslation::Texts out;
  for (int i = 0; i < count; ++i) {
    char key[16];
    // Zero padding keeps the keys' string order equal to their number order up to k999; "k1000"
    // would sort before "k101".
    std::snprintf(key, sizeof key, "k%03d", i);
    out[key] = "text " + std::to_string(i);
  }
  return out;
}

void CallLog::add(std::string entry) {
  // The log has its own mutex because several services may share it; the order in which they take
  // it is the order of the entries.
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

std::vector<std::string> CallLog::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

// Until a test sets an answer, both kinds of request fail with noResult.
ScriptedTranslationService::ScriptedTranslationService(std::string name,
                                                       std::shared_ptr<CallLog> log,
                                                       Delivery delivery)
    : name_(std::move(name)),
      log_(std::move(log)),
      delivery_(delivery),
      textAnswer_(platform::Result<std::shared_ptr<const TextTranslationResult>>::failure(
          TranslatorError::make(TranslatorError::noResult()))),
      multipartAnswer_(platform::Result<MultipartTranslationResult>::failure(
          TranslatorError::make(TranslatorError::noResult()))) {}

ScriptedTranslationService::~ScriptedTranslationService() {
  // The last holder may be a callback running on one of these threads.
  for (auto& thread : threads_) {
    if (!thread.joinable()) continue;
    // A thread cannot join itself: join() would throw, and an exception leaving a destructor ends
    // the process.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void ScriptedTranslationService::setTextAnswer(
    platform::Result<std::shared_ptr<const TextTranslationResult>> answer) {
  std::lock_guard lock(mutex_);
  textAnswer_ = std::move(answer);
}

void ScriptedTranslationService::setMultipartAnswer(
    platform::Result<MultipartTranslationResult> answer) {
  std::lock_guard lock(mutex_);
  multipartAnswer_ = std::move(answer);
}

void ScriptedTranslationService::setDelivery(Delivery delivery) {
  // Affects later requests only; those already held stay held until releaseHeld() or cancelAll().
  std::lock_guard lock(mutex_);
  delivery_ = delivery;
}

void ScriptedTranslationService::setMultipartResponder(MultipartResponder responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

void ScriptedTranslationService::setTextAnsweredWithParts(bool withParts) {
  std::lock_guard lock(mutex_);
  textAnsweredWithParts_ = withParts;
}

void ScriptedTranslationService::translate(const TranslatorRequest& request,
                                           TranslatorOutputCallback callback) {
  const auto* text = std::get_if<TextInput>(&request.data);
  {
    std::lock_guard lock(mutex_);
    if (text == nullptr || !textAnsweredWithParts_) {
      // From here on a null pointer means "leave it to the base class", whether the request is no
      // text or the switch is off.
      text = nullptr;
    } else {
      // Recorded here because this path bypasses the text overload, which otherwise does it.
      textCalls_.push_back({text->text, text->source.key(), text->target.key(),
                            text->targetAdditions, request.input});
    }
  }
  if (text == nullptr) {
    TranslationService::translate(request, std::move(callback));
    return;
  }
  respond<platform::Result<TranslatorOutput>>(
      [this] {
        return scripted(&ScriptedTranslationService::multipartAnswer_)
            .map([](const auto& parts) -> TranslatorOutput { return MultipartOutput{parts}; });
      },
      std::move(callback));
}

void ScriptedTranslationService::prepare(const Dialect&, const Dialect&,
                                         std::function<void(bool)> done) {
  log_->add(name_ + ".prepare");
  // Runs before prepare() returns and reports success for every pair of dialects.
  done(true);
}

void ScriptedTranslationService::destroy() { log_->add(name_ + ".destroy"); }

void ScriptedTranslationService::translate(const std::string& text, const Dialect& source,
                                           const Dialect& target,
                                           const std::vector<TargetAddition>& targetAdditions,
                                           TranslationInputType input,
                                           TextTranslationCallback callback) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before respond(), so a callback that is run at once already finds its own call in
    // textCalls(). The lock ends first because respond() takes it again.
    textCalls_.push_back({text, source.key(), target.key(), targetAdditions, input});
  }
  respond<TextResult>([this] { return scripted(&ScriptedTranslationService::textAnswer_); },
                      std::move(callback));
}

void ScriptedTranslationService::translate(const MultipartTranslation::Texts& multipart,
                                           const Dialect& source, const Dialect& target,
                                           TranslationInputType input,
                                           MultipartTranslationCallback callback) {
  MultipartResponder responder;
  {
    std::lock_guard lock(mutex_);
    multipartCalls_.push_back({multipart, source.key(), target.key(), input});
    // Copied out so that the responder runs unlocked and may itself call the service. It takes
    // precedence over the fixed multipart answer.
    responder = responder_;
  }
  if (responder) {
    // Made from the request now; delivered as the script says.
    auto made = responder(multipart, source, target);
    respond<MultipartResult>([made] { return made; }, std::move(callback));
    return;
  }
  respond<MultipartResult>(
      [this] { return scripted(&ScriptedTranslationService::multipartAnswer_); },
      std::move(callback));
}

// The member pointer selects the fixed answer to copy, textAnswer_ or multipartAnswer_. Takes the
// mutex, so the caller must not hold it.
template <typename Answer>
Answer ScriptedTranslationService::scripted(Answer ScriptedTranslationService::*answer) const {
  std::lock_guard lock(mutex_);
  return this->*answer;
}

template <typename Answer>
void ScriptedTranslationService::respond(std::function<Answer()> make,
                                         std::function<void(Answer)> callback) {
  log_->add(name_ + ".translate");
  // One callback shared by the two closures of a held request, of which only one gets to run.
  auto shared = std::make_shared<std::function<void(Answer)>>(std::move(callback));
  std::unique_lock lock(mutex_);
  // Read under the same lock that parks the request, so a concurrent setDelivery() cannot come
  // between the choice and the parking.
  const auto delivery = delivery_;
  if (delivery == Delivery::held) {
    // A held request is answered from the script as it is when released.
    held_.push_back({[make, shared] { (*shared)(make()); },
                     [shared] {
                       (*shared)(Answer::failure(platform::net::UrlError::make(
                           platform::net::UrlError::Code::cancelled)));
                     }});
    return;
  }
  // Both make(), through scripted(), and deliverWith() may lock the mutex again.
  lock.unlock();
  // The answer is made now, on the caller's thread. With onMain or onThread, a script changed
  // after the request no longer alters it.
  deliverWith(delivery, [shared, now = make()] { (*shared)(now); });
}

void ScriptedTranslationService::cancelAll() {
  log_->add(name_ + ".cancelAll");
  std::vector<Held> held;
  {
    std::lock_guard lock(mutex_);
    // Swapping the list out gives each held request to one caller, so it is either cancelled or
    // answered, never both. A callback may make a new request; if held, it lands in the emptied
    // list and is not part of this pass.
    held.swap(held_);
  }
  for (auto& request : held) request.cancel();
}

void ScriptedTranslationService::releaseHeld() {
  std::vector<Held> held;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_);
  }
  // Runs in order of arrival on the caller's thread. These answers do not pass through
  // deliverWith(), so answeringThreads() does not list them.
  for (auto& request : held) request.answer();
}

std::size_t ScriptedTranslationService::heldCount() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

std::vector<ScriptedTranslationService::TextCall> ScriptedTranslationService::textCalls() const {
  std::lock_guard lock(mutex_);
  return textCalls_;
}

std::vector<ScriptedTranslationService::MultipartCall> ScriptedTranslationService::multipartCalls()
    const {
  std::lock_guard lock(mutex_);
  return multipartCalls_;
}

std::vector<std::thread::id> ScriptedTranslationService::answeringThreads() const {
  std::lock_guard lock(mutex_);
  return answeringThreads_;
}

void ScriptedTranslationService::joinThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Joined outside the lock, since an answering thread needs the mutex to record its id and
    // would otherwise never finish. Threads started meanwhile are left for the next call or the
    // destructor.
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void ScriptedTranslationService::deliverWith(Delivery delivery, std::function<void()> answer) {
  // The weak reference keeps a queued answer from prolonging the service's life. If the service is
  // gone, the answer is still delivered and only the thread id goes unrecorded.
  auto recorded = [weak = weak_from_this(), answer = std::move(answer)] {
    if (auto self = weak.lock()) {
      // Declared after self, so the mutex is released before a reference that may be the last one
      // is dropped.
      std::lock_guard lock(self->mutex_);
      self->answeringThreads_.push_back(std::this_thread::get_id());
    }
    answer();
  };
  switch (delivery) {
    case Delivery::immediately:
    case Delivery::held:
      recorded();
      break;
    case Delivery::onMain:
      platform::dispatch::RunLoop::main().async(std::move(recorded));
      break;
    case Delivery::onThread: {
      // The new thread needs this lock to record its id, so its handle is in threads_ before it
      // answers.
      std::lock_guard lock(mutex_);
      threads_.emplace_back(std::move(recorded));
      break;
    }
  }
}

}  // namespace translationkit::testing
