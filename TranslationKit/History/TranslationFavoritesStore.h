#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/CoreDataStack.h"
#include "TranslationKit/History/FavoriteRecord.h"
#include "platform/core/Error.h"

namespace translationkit {

// The translations the user marked as favourites, in a store file of their
// own. Every operation runs on the main-thread view context (the caller
// waits when it is elsewhere); completions and notifications run on main.
class TranslationFavoritesStore {
 public:
  using StoreType = foundationkit::CoreDataStack::StoreType;
  using Completion = std::function<void(std::optional<platform::Error>)>;

  // The raw value is the store file's name.
  enum class FavoriteStoreFile {
    translationFavorites,
    phrasebookFavorites,
    orvandaFavorites,
    tessalyFavorites,
    keyboardFavorites,
  };
  static std::string_view rawValue(FavoriteStoreFile file);
  // Exactly the five file names; none for any other text.
  static std::optional<FavoriteStoreFile> storeFile(std::string_view rawValue);

  // No store (an empty pointer) without a store file.
  static std::shared_ptr<TranslationFavoritesStore> make(
      std::optional<std::string> appGroupIdentifier, StoreType type,
      std::optional<FavoriteStoreFile> storeFile);
  explicit TranslationFavoritesStore(std::shared_ptr<foundationkit::CoreDataStack> coreDataStack);

  const std::shared_ptr<foundationkit::CoreDataStack>& coreDataStack() const {
    return coreDataStack_;
  }
  std::shared_ptr<platform::objectstore::Context> mainContext() const;

  static const std::string& saveNotificationName();
  static const std::string& deleteNotificationName();

  // The favourites of one pair, keys compared by canonical equivalence and
  // not swapped; a failed fetch gives the empty list.
  void fetchFavorites(
      std::string_view sourceDialect, std::string_view targetDialect,
      const std::function<void(std::vector<std::shared_ptr<FavoriteRecord>>)>& completion);
  // "saved" is posted only after a successful save. A failed save leaves
  // its record pending for the next one.
  void saveFavorite(std::string sourceDialect, std::string targetDialect, std::string sourceText,
                    std::string targetText, std::string resultData, TranslationInputType inputType,
                    std::chrono::system_clock::time_point timestamp, int16_t index,
                    const Completion& completion = nullptr);
  // Gone from fetches at once; the file changes with the next save.
  void deleteFavorite(const std::shared_ptr<FavoriteRecord>& record,
                      const Completion& completion = nullptr);

  static void postNotification(const std::string& name,
                               const std::vector<std::shared_ptr<FavoriteRecord>>& records);

  // Removes every favourite without notifications; a failure is written to
  // standard error.
  void debugDeleteAll();

 private:
  std::shared_ptr<foundationkit::CoreDataStack> coreDataStack_;
};

}  // namespace translationkit
