/*
 * Splits a multipart into the parts the cache can answer and those a service must translate, then
 * joins both into one result. A request starts with the cache lookup; if nothing is missing, the
 * callback runs on the spot. Otherwise the missing parts go through the base class over the list
 * of services, and the handler given to it updates the cache, adds the hits and posts the outcome
 * to the main queue.
 */
#include "TranslationKit/Translation/MultipartTranslator.h"

#include <stdexcept>
#include <utility>

#include "TranslationKit/Translation/TranslatorError.h"
#include "platform/dispatch/RunLoop.h"

namespace translationkit {

using MultipartResult = platform::Result<MultipartTranslationResult>;

MultipartTranslator::MultipartTranslator(std::shared_ptr<TranslationService> service,
                                         Services fallbackServices,
                                         std::shared_ptr<TranslationCache> cache,
                                         std::shared_ptr<TranslationStore> store)
    : cache_(std::move(cache)), store_(std::move(store)) {
  if (!service) throw std::invalid_argument("MultipartTranslator needs a service");
  // The primary goes in first and the fallbacks follow in the order given, so the list is never
  // empty and index 0 is the primary.
  services_.push_back(std::move(service));
  for (auto& fallback : fallbackServices) services_.push_back(std::move(fallback));
}

MultipartMatch MultipartTranslator::match(const std::shared_ptr<TranslationCache>& cache,
                                          const MultipartTranslation::Texts& multipart,
                                          const Dialect& source, const Dialect& target) {
  if (cache) {
    if (auto found = cache->matchMultipartTranslations(multipart, source, target)) {
      return std::move(*found);
    }
  }
  return {{}, multipart};
}

void MultipartTranslator::complete(const std::shared_ptr<TranslationCache>& cache,
                                   platform::Result<TranslatorOutput> output,
                                   const MultipartTranslation::Texts& hits,
                                   MultipartTranslationCallback callback) {
  // Starts as `noResult`, so a successful output that holds no MultipartOutput passes both
  // branches below and is reported that way.
  MultipartResult result =
      MultipartResult::failure(TranslatorError::make(TranslatorError::noResult()));
  if (output.isFailure()) {
    result = MultipartResult::failure(output.failureError());
  } else if (const auto* multipart = std::get_if<MultipartOutput>(&output.successValue())) {
    // A copy, because the output is only read here and the merge below changes the target.
    MultipartTranslationResult answered = multipart->result;
    // Must come before the merge. Afterwards the hits would be stored again too, under the source
    // dialect the answer names, which can differ from the one they were looked up with.
    if (cache) cache->addMultipartTranslation(answered);
    if (!hits.empty()) answered.mergeWithTranslated(hits);
    result = MultipartResult::success(std::move(answered));
  }
  platform::dispatch::RunLoop::main().async(
      [callback = std::move(callback), result = std::move(result)] { callback(result); });
}

void MultipartTranslator::translate(const MultipartTranslation::Texts& multipart,
                                    const Dialect& source, const Dialect& target,
                                    MultipartTranslationInputType input,
                                    MultipartTranslationCallback callback) {
  auto [hits, missing] = match(cache_, multipart, source, target);
  // Also true for an empty multipart, with or without a cache.
  if (missing.empty()) {
    // Built before `hits` is moved into the target below; afterwards the map could no longer be
    // relied on.
    const nlohmann::json data = hits;
    callback(MultipartResult::success(
        MultipartTranslationResult(MultipartTranslation(multipart, source),
                                   MultipartTranslation(std::move(hits), target), data)));
    return;
  }
  // Every multipart input type has a common counterpart.
  TranslatorRequest request{MultipartInput{source, target, std::move(missing)},
                            toInputType(input).value_or(TranslationInputType::lens)};
  // `self` is not read in the handler; it only keeps the translator alive while the request runs.
  // The cache is captured on its own because `complete` is static and sees no members.
  Translator::translate(
      services_, std::move(request),
      [self = weak_from_this().lock(), cache = cache_, hits = std::move(hits),
       callback = std::move(callback)](platform::Result<TranslatorOutput> output) {
        complete(cache, std::move(output), hits, callback);
      });
}

}  // namespace translationkit
