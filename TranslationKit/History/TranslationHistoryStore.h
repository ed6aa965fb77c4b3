#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/CoreData/CoreDataStack.h"
#include "TranslationKit/History/TranslationRecord.h"
#include "TranslationKit/Translation/TranslationStore.h"

namespace translationkit {

// The user's past text translations in a store file of the app group: at
// most `maxTranslations` records, the newest first, a repeat of the latest
// record dropped. Saved and removed records are announced by notifications
// once the save that wrote them succeeded.
//
// Every operation runs on the main-thread view context: at once on main,
// otherwise the caller waits for main to run it. Completions and
// notifications run on main.
class TranslationHistoryStore final : public TranslationStore {
 public:
  using StoreType = foundationkit::CoreDataStack::StoreType;

  // The store file is the prefix followed by "history.store". A negative
  // limit throws std::invalid_argument.
  TranslationHistoryStore(int64_t maxTranslations, StoreType type,
                          std::optional<std::string> appGroupIdentifier,
                          std::optional<std::string> prefix);
  TranslationHistoryStore(std::shared_ptr<foundationkit::CoreDataStack> coreDataStack,
                          int64_t maxTranslations);

  const std::shared_ptr<foundationkit::CoreDataStack>& coreDataStack() const {
    return coreDataStack_;
  }
  int64_t maxTranslations() const { return maxTranslations_; }

  static const std::string& saveNotificationName();
  static const std::string& deleteNotificationName();

  // A failed save is rolled back, so it leaves nothing pending behind, posts
  // nothing and hands its error to the completion.
  void save(std::shared_ptr<const TextTranslationResult> translation,
            TextTranslationInputType input, TranslationStoreType type,
            std::chrono::system_clock::time_point timestamp,
            std::function<void(std::optional<platform::Error>)> completion) override;

  // Posts `name` with one summary (source, target, text, translated) per
  // record; nothing for an empty list.
  static void postNotification(const std::string& name,
                               const std::vector<std::shared_ptr<TextRecord>>& records);

  // Removes every text record (website records stay) without notifications;
  // a failure is written to standard error.
  void debugDeleteAll();

 private:
  std::shared_ptr<foundationkit::CoreDataStack> coreDataStack_;
  int64_t maxTranslations_;
};

}  // namespace translationkit
