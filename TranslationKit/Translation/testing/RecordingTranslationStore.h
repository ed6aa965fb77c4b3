/*
 * Records each save under a mutex and reports success at once, so a test can read back what was
 * stored from any thread.
 */
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "TranslationKit/Translation/TranslationStore.h"

namespace translationkit::testing {

// A history store that keeps every save in memory, in order.
class RecordingTranslationStore final : public TranslationStore {
 public:
  struct Save {
    std::shared_ptr<const TextTranslationResult> translation;
    TextTranslationInputType input;
    TranslationStoreType type;
    std::chrono::system_clock::time_point timestamp;
  };

  void save(std::shared_ptr<const TextTranslationResult> translation,
            TextTranslationInputType input, TranslationStoreType type,
            std::chrono::system_clock::time_point timestamp,
            std::function<void(std::optional<platform::Error>)> completion) override {
    {
      std::lock_guard lock(mutex_);
      saves_.push_back({std::move(translation), input, type, timestamp});
    }
    // Called after the lock is released: the mutex is not recursive, so a completion that calls
    // saves() or save() would otherwise block itself. An empty completion is allowed.
    if (completion) completion(std::nullopt);
  }

  std::vector<Save> saves() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, which later saves do not change; the translations in it are shared.
    return saves_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Save> saves_;
};

}  // namespace translationkit::testing
