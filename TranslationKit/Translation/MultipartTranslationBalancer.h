#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "TranslationKit/Translation/MultipartTranslator.h"

namespace translationkit {

// Translates a large multipart in chunks of at most `numberOfBlocksPerRequest`
// parts (in key order), all sent at once, and reports one assembled result:
// the whole request as source and data, every part some chunk translated as
// target. One balanced translation runs at a time; another `translate`
// meanwhile gets `busy` at once. Failed chunks only leave their parts out;
// nothing translated is `noResult`.
//
// Completions never run under the locks: each critical section notes what
// to call and calls it after releasing every lock, so a completion may call
// `translate` again. A cached last chunk delivers on the calling thread
// before `translate` returns; a service's on main. Made with
// std::make_shared; a pending chunk holds the balancer only weakly, and a
// balancer released while running never calls its completion.
class MultipartTranslationBalancer final
    : public Translator,
      public BalancedMultipartTranslationTrait,
      public std::enable_shared_from_this<MultipartTranslationBalancer> {
 public:
  // Throws std::invalid_argument for a null service or a chunk size below 1.
  MultipartTranslationBalancer(std::shared_ptr<TranslationService> service,
                               Services fallbackServices, std::shared_ptr<TranslationCache> cache,
                               std::shared_ptr<TranslationStore> store,
                               int numberOfBlocksPerRequest);

  const std::shared_ptr<MultipartTranslator>& translator() const { return translator_; }
  int numberOfBlocksPerRequest() const { return numberOfBlocksPerRequest_; }

  const Services& services() const override { return translator_->services(); }
  std::shared_ptr<TranslationStore> store() const override { return translator_->store(); }
  std::shared_ptr<TranslationCache> cache() const override { return translator_->cache(); }

  void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                 const Dialect& target, MultipartTranslationInputType input,
                 MultipartTranslationCallback callback) override;

 private:
  using Delivery = std::function<void()>;
  // Counts one chunk report (the caller holds `processingLock_`) and gives
  // the final delivery, if this report makes one, for calling after every
  // lock is released.
  Delivery process(const platform::Result<MultipartTranslationResult>& report);
  void report(const platform::Result<MultipartTranslationResult>& report);

  std::shared_ptr<MultipartTranslator> translator_;
  int numberOfBlocksPerRequest_;
  // Taken before `processingLock_` whenever both are held.
  std::mutex busyCheckLock_;
  std::mutex processingLock_;
  // Guarded by `processingLock_`.
  std::vector<MultipartTranslation::Texts> chunks_;
  std::size_t processedTasks_ = 0;
  std::optional<MultipartTranslationResult> translation_;
  MultipartTranslationCallback finalResultCallback_;
};

}  // namespace translationkit
