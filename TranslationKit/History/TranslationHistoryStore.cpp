/*
 * Records finished translations and holds the history to its limit in a single pass. A save looks
 * up the latest record, inserts the new one, drops it again if it repeats the latest, trims the
 * oldest records, and then writes all of this with one context save. Notifications are collected
 * on the way and sent after that write, so a failed save is rolled back without observers having
 * heard anything. The order of these steps matters, since each one reads what the previous one
 * left in the context.
 */
#include "TranslationKit/History/TranslationHistoryStore.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "FoundationKit/CoreData/CoreDataNotifications.h"
#include "TranslationKit/History/HistoryManagedObjectModel.h"
#include "TranslationKit/History/RecordText.h"

namespace translationkit {

namespace os = platform::objectstore;
using foundationkit::CoreDataFetcher;
using foundationkit::RequestConfig;

static_assert(foundationkit::CoreDataNotifications<TranslationHistoryStore>);

namespace {

int64_t checkedLimit(int64_t maxTranslations) {
  // Checked while the store is being constructed, because save casts the limit to size_t: -1 would
  // become a huge index and the trimming loop would never run. Zero is allowed and keeps no
  // records.
  if (maxTranslations < 0)
    throw std::invalid_argument("a history store keeps 0 or more translations");
  return maxTranslations;
}

// Without a limit the request covers all text records; save asks for one record to find the latest
// and for all of them to trim.
RequestConfig newestFirst(std::optional<int64_t> limit) {
  RequestConfig configuration;
  configuration.sortDescriptors = TextRecord::defaultSortDescriptors();
  configuration.fetchLimit = limit;
  return configuration;
}

// Among records of the same date the one inserted later is newer: stored
// rows in row order, then unsaved inserts in the order they were made.
bool insertedLater(const TextRecord& a, const TextRecord& b) {
  const auto ia = a.objectID();
  const auto ib = b.objectID();
  // When just one of the two is unsaved, that one is newer. Row numbers are compared only within
  // the same kind.
  if (ia.temporary != ib.temporary) return ia.temporary;
  return ia.row > ib.row;
}

detail::RecordSummary summaryOf(const TextRecord& record) {
  return detail::summary(record.source(), record.target(), record.text(), record.translated());
}

}  // namespace

TranslationHistoryStore::TranslationHistoryStore(int64_t maxTranslations, StoreType type,
                                                 std::optional<std::string> appGroupIdentifier,
                                                 std::optional<std::string> prefix)
    : TranslationHistoryStore(
          std::make_shared<foundationkit::CoreDataStack>(
              type, HistoryManagedObjectModel::model(), std::move(appGroupIdentifier),
              prefix.value_or("") + "history.store", false),
          maxTranslations) {}

TranslationHistoryStore::TranslationHistoryStore(
    std::shared_ptr<foundationkit::CoreDataStack> coreDataStack, int64_t maxTranslations)
    : coreDataStack_(std::move(coreDataStack)), maxTranslations_(checkedLimit(maxTranslations)) {}

const std::string& TranslationHistoryStore::saveNotificationName() {
  static const std::string name = "TranslationHistoryStore.saved";
  return name;
}

const std::string& TranslationHistoryStore::deleteNotificationName() {
  static const std::string name = "TranslationHistoryStore.deleted";
  return name;
}

void TranslationHistoryStore::save(std::shared_ptr<const TextTranslationResult> translation,
                                   TextTranslationInputType input, TranslationStoreType type,
                                   std::chrono::system_clock::time_point timestamp,
                                   std::function<void(std::optional<platform::Error>)> completion) {
  coreDataStack_->performViewTask([&](const std::shared_ptr<os::Context>& context) {
    auto finish = [&](std::optional<platform::Error> error) {
      if (completion) completion(std::move(error));
    };
    CoreDataFetcher<TextRecord> fetcher(context);
    // Fetched before the new record is created; afterwards the new record could itself come back
    // as the latest and be taken for its own repeat.
    auto latest = fetcher.all(newestFirst(1));
    auto created = fetcher.create(
        [&](const auto& record) { record->update(*translation, input, type, timestamp); });
    if (created.isFailure()) return finish(created.failureError());
    const auto& record = created.successValue();

    // Posted only once the save has written what they announce.
    std::vector<std::pair<const std::string*, detail::RecordSummary>> posts;
    // The summary copies the texts now, before the deletions below can remove the record. The name
    // is kept as a pointer, which stays valid because it refers to a function-local static.
    posts.emplace_back(&saveNotificationName(), summaryOf(*record));
    if (latest.isSuccess() && !latest.successValue().empty() &&
        latest.successValue().front()->equalIgnoringDate(*record))
      context->deleteObject(record);

    auto all = fetcher.all(newestFirst(std::nullopt));
    if (all.isSuccess()) {
      auto records = all.successValue();
      // The fetch sorts by date alone, so ties are settled here by insertion order; otherwise it
      // would be open which of two records with the same date gets trimmed.
      std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        if (a->createdAt() != b->createdAt()) return a->createdAt() > b->createdAt();
        return insertedLater(*a, *b);
      });
      // Index maxTranslations_ is the first record beyond the limit. With a limit of 2 and stored
      // dates 20 and 10, a new record dated 15 pushes out the one dated 10, while a new record
      // dated 5 lands at index 2 and is itself removed.
      for (size_t i = static_cast<size_t>(maxTranslations_); i < records.size(); ++i) {
        posts.emplace_back(&deleteNotificationName(), summaryOf(*records[i]));
        context->deleteObject(records[i]);
      }
    }

    auto saved = context->save();
    if (saved.isFailure()) {
      // Anything left pending would fail every later save with it.
      context->rollback();
      return finish(saved.failureError());
    }
    // The saved notification goes first, then one per trimmed record from newer to older, and the
    // completion comes last.
    for (auto& [name, summary] : posts) detail::postSummaries(*name, {std::move(summary)});
    finish(std::nullopt);
  });
}

void TranslationHistoryStore::postNotification(
    const std::string& name, const std::vector<std::shared_ptr<TextRecord>>& records) {
  std::vector<detail::RecordSummary> summaries;
  for (const auto& record : records) summaries.push_back(summaryOf(*record));
  detail::postSummaries(name, std::move(summaries));
}

void TranslationHistoryStore::debugDeleteAll() {
  // With rollback, a failed attempt leaves no pending deletions that a later save would carry out.
  detail::deleteAllRecords<TextRecord>(*coreDataStack_, true);
}

}  // namespace translationkit
