/*
 * Splits a request into chunks, answers from the cache what it can, sends the rest to the services
 * and joins the reports into one result. `translate` claims the balancer, then deals out the
 * chunks; a fully cached chunk goes straight to `process`, the others come back through `report`.
 * `process` counts each report, success or failure, and the one that completes the count clears
 * the running state and yields the final call.
 */
#include "TranslationKit/Translation/MultipartTranslationBalancer.h"

#include <stdexcept>
#include <utility>

#include "FoundationKit/Utilities/Collections.h"
#include "TranslationKit/Translation/TranslatorError.h"

namespace translationkit {

using MultipartResult = platform::Result<MultipartTranslationResult>;

namespace {

// `make` turns the error into the type the result carries; `as<TranslatorError>()` gets it back.
MultipartResult failure(TranslatorError error) {
  return MultipartResult::failure(TranslatorError::make(std::move(error)));
}

}  // namespace

MultipartTranslationBalancer::MultipartTranslationBalancer(
    std::shared_ptr<TranslationService> service, Services fallbackServices,
    std::shared_ptr<TranslationCache> cache, std::shared_ptr<TranslationStore> store,
    int numberOfBlocksPerRequest)
    : translator_(std::make_shared<MultipartTranslator>(
          std::move(service), std::move(fallbackServices), std::move(cache), std::move(store))),
      numberOfBlocksPerRequest_(numberOfBlocksPerRequest) {
  if (numberOfBlocksPerRequest < 1) {
    throw std::invalid_argument("numberOfBlocksPerRequest must be at least 1");
  }
}

void MultipartTranslationBalancer::translate(const MultipartTranslation::Texts& multipart,
                                             const Dialect& source, const Dialect& target,
                                             MultipartTranslationInputType input,
                                             MultipartTranslationCallback callback) {
  // What to call once every lock is released, in order.
  std::vector<Delivery> deliveries;
  {
    // Held until every chunk is dealt out, so a `translate` on another thread waits here instead
    // of starting in the middle of this one.
    std::lock_guard busy(busyCheckLock_);
    std::vector<MultipartTranslation::Texts> chunks;
    bool running = false;
    {
      // `report` changes the same fields without taking `busyCheckLock_`, so the check needs this
      // lock too.
      std::lock_guard processing(processingLock_);
      running = finalResultCallback_ || translation_;
      if (!running) {
        finalResultCallback_ = callback;
        translation_.emplace(MultipartTranslation(multipart, source),
                             MultipartTranslation({}, target), nlohmann::json(multipart));
        chunks_ = foundationkit::chunk(multipart, numberOfBlocksPerRequest_);
        processedTasks_ = 0;
        // The copy lets the loop below run without `processingLock_`, which is not recursive and
        // is taken again for each fully cached chunk.
        chunks = chunks_;
      }
    }
    if (running) {
      deliveries.push_back([callback] { callback(failure(TranslatorError::busy())); });
    } else {
      const auto cache = translator_->cache();
      const std::weak_ptr<MultipartTranslationBalancer> weak = weak_from_this();
      for (const auto& chunk : chunks) {
        auto [hits, missing] = MultipartTranslator::match(cache, chunk, source, target);
        if (missing.empty()) {
          // Copies the hits before they are moved into the target below.
          const nlohmann::json data = hits;
          const auto cached = MultipartResult::success(
              MultipartTranslationResult(MultipartTranslation(chunk, source),
                                         MultipartTranslation(std::move(hits), target), data));
          std::lock_guard processing(processingLock_);
          if (auto delivery = process(cached)) deliveries.push_back(std::move(delivery));
          continue;
        }
        // Only the missing parts are sent; the hits travel inside the completion to `complete`.
        TranslatorRequest request{MultipartInput{source, target, std::move(missing)},
                                  toInputType(input).value_or(TranslationInputType::lens)};
        Translator::translate(
            services(), std::move(request),
            [weak, cache, hits = std::move(hits)](platform::Result<TranslatorOutput> output) {
              MultipartTranslator::complete(cache, std::move(output), hits,
                                            [weak](MultipartResult report) {
                                              if (auto self = weak.lock()) self->report(report);
                                            });
            });
      }
    }
  }
  for (auto& delivery : deliveries) delivery();
}

void MultipartTranslationBalancer::report(const MultipartResult& chunkReport) {
  Delivery delivery;
  {
    std::lock_guard processing(processingLock_);
    delivery = process(chunkReport);
  }
  if (delivery) delivery();
}

MultipartTranslationBalancer::Delivery MultipartTranslationBalancer::process(
    const MultipartResult& chunkReport) {
  // The caller holds `processingLock_`.
  ++processedTasks_;
  if (!translation_) {
    processedTasks_ = 0;
    auto held = std::exchange(finalResultCallback_, nullptr);
    if (!held) return {};
    return [held] { held(failure(TranslatorError::noResult())); };
  }
  if (chunkReport.isSuccess())
    translation_->mergeWithTranslated(chunkReport.successValue().target().data());
  if (processedTasks_ < chunks_.size()) return {};
  // The running state is cleared before the completion is called, so a `translate` from inside it
  // is accepted. Moving out of `translation_` leaves the optional engaged; without the reset the
  // next call would be told busy.
  auto held = std::exchange(finalResultCallback_, nullptr);
  MultipartTranslationResult assembled = std::move(*translation_);
  translation_.reset();
  processedTasks_ = 0;
  if (assembled.target().data().empty()) {
    return [held] { held(failure(TranslatorError::noResult())); };
  }
  return [held, assembled = std::move(assembled)] { held(MultipartResult::success(assembled)); };
}

}  // namespace translationkit
