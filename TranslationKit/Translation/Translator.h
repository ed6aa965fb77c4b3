#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Translation/MultipartTranslation.h"
#include "TranslationKit/Translation/TranslationCache.h"
#include "TranslationKit/Translation/TranslationInputType.h"
#include "TranslationKit/Translation/TranslationService.h"
#include "TranslationKit/Translation/TranslationStore.h"
#include "TranslationKit/Translation/TranslatorRequest.h"
#include "platform/core/Error.h"

namespace translationkit {

// Whether `error` is the transport's report of a cancelled request. Only the
// URL-loading domain's -999 counts; -999 in any other domain is an ordinary
// failure.
bool isCancellation(const platform::Error& error);

// Runs requests over an ordered list of services, with an optional cache and
// history store.
class Translator {
 public:
  using Services = std::vector<std::shared_ptr<TranslationService>>;

  virtual ~Translator() = default;

  // The primary service first, then the fallbacks in the order tried.
  virtual const Services& services() const = 0;
  virtual std::shared_ptr<TranslationStore> store() const = 0;
  virtual std::shared_ptr<TranslationCache> cache() const = 0;

  // Cancels on every service, in list order.
  void cancelAll();

  // The fallback chain: every fallback is destroyed, then the head asked;
  // a failure destroys the head and, unless it was a cancellation, runs the
  // chain again over the rest. The callback runs once, on the answering
  // service's thread, with the first success or the last failure. An empty
  // list calls nothing.
  static void translate(Services services, TranslatorRequest request,
                        TranslatorOutputCallback callback);
};

// The text face of a translator.
class TextTranslationTrait {
 public:
  virtual ~TextTranslationTrait() = default;
  virtual void translate(const std::string& text, const Dialect& source, const Dialect& target,
                         const std::vector<TargetAddition>& targetAdditions,
                         TextTranslationInputType input, TextTranslationCallback callback) = 0;
};

// The multipart face of a translator that splits large requests.
class BalancedMultipartTranslationTrait {
 public:
  virtual ~BalancedMultipartTranslationTrait() = default;
  virtual void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                         const Dialect& target, MultipartTranslationInputType input,
                         MultipartTranslationCallback callback) = 0;
};

// The multipart face of a translator; nothing adopts it yet.
class MultipartTranslationTrait {
 public:
  virtual ~MultipartTranslationTrait() = default;
  virtual void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                         const Dialect& target, MultipartTranslationInputType input,
                         MultipartTranslationCallback callback) = 0;
};

}  // namespace translationkit
