#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Translation/MultipartTranslation.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "TranslationKit/Translation/TranslationInputType.h"
#include "TranslationKit/Translation/TranslatorRequest.h"
#include "platform/core/Result.h"

namespace translationkit {

using TextTranslationCallback =
    std::function<void(platform::Result<std::shared_ptr<const TextTranslationResult>>)>;
using MultipartTranslationCallback =
    std::function<void(platform::Result<MultipartTranslationResult>)>;
using TranslatorOutputCallback = std::function<void(platform::Result<TranslatorOutput>)>;

// One translation back end. Every translate calls its callback exactly once,
// on a thread of the service's choosing.
class TranslationService {
 public:
  virtual ~TranslationService() = default;

  // Readies the service for a dialect pair and reports whether it is ready.
  virtual void prepare(const Dialect& source, const Dialect& target,
                       std::function<void(bool)> done) = 0;
  // Releases what the service holds for a dialect pair. The service stays
  // usable: the fallback chain destroys services before it may ask them.
  virtual void destroy() = 0;
  virtual void translate(const std::string& text, const Dialect& source, const Dialect& target,
                         const std::vector<TargetAddition>& targetAdditions,
                         TranslationInputType input, TextTranslationCallback callback) = 0;
  virtual void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                         const Dialect& target, TranslationInputType input,
                         MultipartTranslationCallback callback) = 0;
  // Cancels every running request; their callbacks report the transport's
  // cancellation.
  virtual void cancelAll() = 0;

  // Runs a request through the operation of its kind; failures pass on
  // unchanged. The chain asks services through this entry, and a service
  // may answer here with an output of another kind than the request's.
  virtual void translate(const TranslatorRequest& request, TranslatorOutputCallback callback);
};

}  // namespace translationkit
