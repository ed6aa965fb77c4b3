#pragma once

#include <memory>

#include "TranslationKit/Translation/Translator.h"

namespace translationkit {

// Translates a multipart in one request: parts the cache knows are answered
// from it, only the others go to the services, and the new translations are
// cached. Nothing is recorded in the history (the store is held for the
// Translator face only). A fully cached request completes at once on the
// calling thread; every other one on the main queue, after the cache was
// updated. Made with std::make_shared: a running request holds it.
class MultipartTranslator final : public Translator,
                                  public std::enable_shared_from_this<MultipartTranslator> {
 public:
  // Throws std::invalid_argument for a null service. The cache is not
  // emptied.
  MultipartTranslator(std::shared_ptr<TranslationService> service, Services fallbackServices,
                      std::shared_ptr<TranslationCache> cache,
                      std::shared_ptr<TranslationStore> store);

  const Services& services() const override { return services_; }
  std::shared_ptr<TranslationStore> store() const override { return store_; }
  std::shared_ptr<TranslationCache> cache() const override { return cache_; }

  void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                 const Dialect& target, MultipartTranslationInputType input,
                 MultipartTranslationCallback callback);

  // The parts `cache` knows and those still to translate; with no cache, or
  // no answer from it, every part is missing.
  static MultipartMatch match(const std::shared_ptr<TranslationCache>& cache,
                              const MultipartTranslation::Texts& multipart, const Dialect& source,
                              const Dialect& target);

  // The end of a multipart request, shared with the balancer: a text output
  // is `noResult`; a multipart one first teaches the cache the parts as the
  // service gave them, then takes the `hits` the service did not answer.
  // The outcome goes to `callback` on the main queue, always later.
  static void complete(const std::shared_ptr<TranslationCache>& cache,
                       platform::Result<TranslatorOutput> output,
                       const MultipartTranslation::Texts& hits,
                       MultipartTranslationCallback callback);

 private:
  Services services_;
  std::shared_ptr<TranslationCache> cache_;
  std::shared_ptr<TranslationStore> store_;
};

}  // namespace translationkit
