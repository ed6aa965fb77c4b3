#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TranslationKit/Translation/TranslationService.h"

namespace translationkit::testing {

// Parts "k000", "k001", … with texts "text 0", "text 1", …, in key order.
MultipartTranslation::Texts numberedParts(int count);

// Calls in the order they happened, across services and threads, written as
// "<service>.<operation>".
class CallLog {
 public:
  void add(std::string entry);
  std::vector<std::string> entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// A translation service that answers from a script: a fixed answer per
// kind, given at once, later on the main loop, from a thread of its own, or
// held until released or cancelled. Logs every call. Made with
// std::make_shared.
class ScriptedTranslationService final
    : public TranslationService,
      public std::enable_shared_from_this<ScriptedTranslationService> {
 public:
  enum class Delivery { immediately, onMain, onThread, held };

  struct TextCall {
    std::string text;
    DialectKey source;
    DialectKey target;
    std::vector<TargetAddition> targetAdditions;
    TranslationInputType input;
  };
  struct MultipartCall {
    MultipartTranslation::Texts texts;
    DialectKey source;
    DialectKey target;
    TranslationInputType input;
  };

  ScriptedTranslationService(std::string name, std::shared_ptr<CallLog> log,
                             Delivery delivery = Delivery::immediately);
  ~ScriptedTranslationService() override;

  void setTextAnswer(platform::Result<std::shared_ptr<const TextTranslationResult>> answer);
  void setMultipartAnswer(platform::Result<MultipartTranslationResult> answer);
  void setDelivery(Delivery delivery);
  // Answers each multipart request from its own texts instead of the fixed
  // answer.
  using MultipartResponder = std::function<platform::Result<MultipartTranslationResult>(
      const MultipartTranslation::Texts&, const Dialect& source, const Dialect& target)>;
  void setMultipartResponder(MultipartResponder responder);
  // Answers text requests of the chain with the multipart answer, as a
  // multipart output; the call is still logged as a text call.
  void setTextAnsweredWithParts(bool withParts);

  void prepare(const Dialect& source, const Dialect& target,
               std::function<void(bool)> done) override;
  void destroy() override;
  using TranslationService::translate;
  void translate(const std::string& text, const Dialect& source, const Dialect& target,
                 const std::vector<TargetAddition>& targetAdditions, TranslationInputType input,
                 TextTranslationCallback callback) override;
  void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                 const Dialect& target, TranslationInputType input,
                 MultipartTranslationCallback callback) override;
  void translate(const TranslatorRequest& request, TranslatorOutputCallback callback) override;
  // Answers every held request with the transport's cancellation.
  void cancelAll() override;

  // Answers the held requests with the scripted answers.
  void releaseHeld();
  std::size_t heldCount() const;

  std::vector<TextCall> textCalls() const;
  std::vector<MultipartCall> multipartCalls() const;
  // The threads that answered, in order.
  std::vector<std::thread::id> answeringThreads() const;
  // Waits for the answering threads.
  void joinThreads();

 private:
  using TextResult = platform::Result<std::shared_ptr<const TextTranslationResult>>;
  using MultipartResult = platform::Result<MultipartTranslationResult>;
  template <typename Answer>
  Answer scripted(Answer ScriptedTranslationService::*answer) const;
  // Delivers what `make` gives, as the script says; a held request calls
  // `make` when it is released.
  template <typename Answer>
  void respond(std::function<Answer()> make, std::function<void(Answer)> callback);
  void deliverWith(Delivery delivery, std::function<void()> answer);

  const std::string name_;
  const std::shared_ptr<CallLog> log_;
  mutable std::mutex mutex_;
  Delivery delivery_;
  platform::Result<std::shared_ptr<const TextTranslationResult>> textAnswer_;
  platform::Result<MultipartTranslationResult> multipartAnswer_;
  std::vector<TextCall> textCalls_;
  std::vector<MultipartCall> multipartCalls_;
  MultipartResponder responder_;
  bool textAnsweredWithParts_ = false;
  // A held request: how to answer it, and how to cancel it.
  struct Held {
    std::function<void()> answer;
    std::function<void()> cancel;
  };
  std::vector<Held> held_;
  std::vector<std::thread::id> answeringThreads_;
  std::vector<std::thread> threads_;
};

}  // namespace translationkit::testing
