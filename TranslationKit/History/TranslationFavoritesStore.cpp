/*
 * Keeps favourite translations in a Core Data style stack and announces changes to them. Each
 * operation hands a block to the stack's view context, works there through a CoreDataFetcher, and
 * reports through the completion it was given. Saving creates a record, writes the context, then
 * posts and completes; deleting takes the record out of the context and leaves the writing to a
 * later save. Both post before they complete, so observers hear of a change ahead of the caller.
 */
#include "TranslationKit/History/TranslationFavoritesStore.h"

#include <array>
#include <utility>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "FoundationKit/CoreData/CoreDataNotifications.h"
#include "TranslationKit/History/FavouritesManagedObjectModel.h"
#include "TranslationKit/History/RecordText.h"
#include "platform/text/Normalize.h"

namespace translationkit {

namespace os = platform::objectstore;
using foundationkit::CoreDataFetcher;

static_assert(foundationkit::CoreDataNotifications<TranslationFavoritesStore>);

namespace {

using File = TranslationFavoritesStore::FavoriteStoreFile;
// The one table behind both rawValue and storeFile, which read it in opposite directions. A new
// enum case needs a row here and a larger array size. Changing a name makes the store open a
// different file, so favourites saved under the old name no longer show up.
constexpr std::array<std::pair<File, std::string_view>, 5> fileNames{{
    {File::translationFavorites, "favorites.store"},
    {File::phrasebookFavorites, "phrasebookFavorites.store"},
    {File::orvandaFavorites, "orvandaFavorites.store"},
    {File::tessalyFavorites, "tessalyFavorites.store"},
    {File::keyboardFavorites, "keyboardFavorites.store"},
}};

detail::RecordSummary summaryOf(const FavoriteRecord& record) {
  return detail::summary(record.source(), record.target(), record.text(), record.translated());
}

}  // namespace

std::string_view TranslationFavoritesStore::rawValue(FavoriteStoreFile file) {
  for (const auto& [known, name] : fileNames)
    if (known == file) return name;
  // Reached by a value that has no row in the table.
  return {};
}

std::optional<TranslationFavoritesStore::FavoriteStoreFile> TranslationFavoritesStore::storeFile(
    std::string_view rawValue) {
  for (const auto& [file, name] : fileNames)
    if (name == rawValue) return file;
  return std::nullopt;
}

std::shared_ptr<TranslationFavoritesStore> TranslationFavoritesStore::make(
    std::optional<std::string> appGroupIdentifier, StoreType type,
    std::optional<FavoriteStoreFile> storeFile) {
  // Callers can pass the result of storeFile straight in: an unknown name arrives here as nullopt
  // and gives a null pointer, so the result of make has to be checked before use.
  if (!storeFile) return nullptr;
  return std::make_shared<TranslationFavoritesStore>(std::make_shared<foundationkit::CoreDataStack>(
      type, FavouritesManagedObjectModel::model(), std::move(appGroupIdentifier),
      std::string(rawValue(*storeFile)), false));
}

TranslationFavoritesStore::TranslationFavoritesStore(
    std::shared_ptr<foundationkit::CoreDataStack> coreDataStack)
    : coreDataStack_(std::move(coreDataStack)) {}

std::shared_ptr<os::Context> TranslationFavoritesStore::mainContext() const {
  return coreDataStack_->mainContext();
}

const std::string& TranslationFavoritesStore::saveNotificationName() {
  // A function-local static, so every call returns a reference to the same string, which stays
  // valid for the rest of the run.
  static const std::string name = "TranslationFavoritesStore.saved";
  return name;
}

const std::string& TranslationFavoritesStore::deleteNotificationName() {
  static const std::string name = "TranslationFavoritesStore.deleted";
  return name;
}

void TranslationFavoritesStore::fetchFavorites(
    std::string_view sourceDialect, std::string_view targetDialect,
    const std::function<void(std::vector<std::shared_ptr<FavoriteRecord>>)>& completion) {
  // The block captures the arguments by reference, the string views and the completion among them.
  // That holds because performViewTask does not return before the block has run; a version that
  // queued the block and returned would leave them dangling.
  coreDataStack_->performViewTask([&](const std::shared_ptr<os::Context>& context) {
    std::vector<std::shared_ptr<FavoriteRecord>> found;
    auto all = CoreDataFetcher<FavoriteRecord>(context).all();
    if (all.isSuccess()) {
      // The pair is filtered in memory, after all favourites have been fetched, so the cost grows
      // with the whole store and not with the matches. The order of the fetch is kept.
      for (const auto& record : all.successValue())
        if (platform::text::equalsCanonically(record->source(), sourceDialect) &&
            platform::text::equalsCanonically(record->target(), targetDialect))
          found.push_back(record);
    }
    // Called without a check for an empty function, unlike the completions of saving and deleting,
    // so the caller must supply one.
    completion(std::move(found));
  });
}

void TranslationFavoritesStore::saveFavorite(std::string sourceDialect, std::string targetDialect,
                                             std::string sourceText, std::string targetText,
                                             std::string resultData, TranslationInputType inputType,
                                             std::chrono::system_clock::time_point timestamp,
                                             int16_t index, const Completion& completion) {
  coreDataStack_->performViewTask([&](const std::shared_ptr<os::Context>& context) {
    auto finish = [&](std::optional<platform::Error> error) {
      if (completion) completion(std::move(error));
    };
    auto created = CoreDataFetcher<FavoriteRecord>(context).create([&](const auto& record) {
      // The strings are moved out of the captured parameters, so the block can fill one record and
      // must not be run a second time.
      record->update(std::move(sourceDialect), std::move(targetDialect), std::move(sourceText),
                     std::move(targetText), std::move(resultData), inputType, timestamp);
      record->setValue("index", index);
    });
    // Each way out calls finish exactly once: with the creation error, with the save error, or
    // with nullopt after the notification.
    if (created.isFailure()) return finish(created.failureError());
    auto saved = context->save();
    if (saved.isFailure()) return finish(saved.failureError());
    postNotification(saveNotificationName(), {created.successValue()});
    finish(std::nullopt);
  });
}

void TranslationFavoritesStore::deleteFavorite(const std::shared_ptr<FavoriteRecord>& record,
                                               const Completion& completion) {
  coreDataStack_->performViewTask([&](const std::shared_ptr<os::Context>& context) {
    try {
      // delete_ reports failure by throwing, whereas create and save return a result. After an
      // error nothing is posted and the completion receives that error. No save follows here, so
      // the deletion stays pending in the context.
      CoreDataFetcher<FavoriteRecord>(context).delete_(record);
    } catch (const platform::Error& error) {
      if (completion) completion(error);
      return;
    }
    postNotification(deleteNotificationName(), {record});
    if (completion) completion(std::nullopt);
  });
}

void TranslationFavoritesStore::postNotification(
    const std::string& name, const std::vector<std::shared_ptr<FavoriteRecord>>& records) {
  std::vector<detail::RecordSummary> summaries;
  for (const auto& record : records) summaries.push_back(summaryOf(*record));
  detail::postSummaries(name, std::move(summaries));
}

void TranslationFavoritesStore::debugDeleteAll() {
  // Without rollback, deletions from a failed attempt stay pending in the context and go out with
  // its next save.
  detail::deleteAllRecords<FavoriteRecord>(*coreDataStack_, false);
}

}  // namespace translationkit
