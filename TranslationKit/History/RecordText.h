#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "FoundationKit/CoreData/CoreDataStack.h"
#include "platform/objectstore/Value.h"

// Helpers shared by the history and favourites records.
namespace translationkit::detail {

platform::objectstore::Date toStoreDate(std::chrono::system_clock::time_point timestamp);

// Whether `query`, lower-cased and in NFC, occurs in `text`, lower-cased and
// in NFC, starting and ending on character boundaries. The empty query
// matches nothing.
bool containsText(std::string_view text, std::string_view query);

// The decimal texts of the given hash values, joined and hashed again.
std::size_t combinedHash(const std::vector<std::size_t>& hashes);

// One record's summary as the stores' notifications carry it.
using RecordSummary = std::map<std::string, std::string>;
RecordSummary summary(std::string source, std::string target, std::string text,
                      std::string translated);
// Posts `name` with the summaries under "object" and no sender; nothing for
// an empty list.
void postSummaries(const std::string& name, std::vector<RecordSummary> summaries);

void reportDeleteAllFailure(const platform::Error& error);

// Deletes every record of class T in the view context and saves, without
// notifications. A failure is written to standard error; with `rollBack`
// the context drops what the failed attempt left pending.
template <typename T>
void deleteAllRecords(const foundationkit::CoreDataStack& stack, bool rollBack) {
  stack.performViewTask([rollBack](const std::shared_ptr<platform::objectstore::Context>& context) {
    std::optional<platform::Error> failure;
    try {
      foundationkit::CoreDataFetcher<T>(context).deleteAll();
      auto saved = context->save();
      if (saved.isFailure()) failure = saved.failureError();
    } catch (const platform::Error& error) {
      failure = error;
    }
    if (!failure) return;
    if (rollBack) context->rollback();
    reportDeleteAllFailure(*failure);
  });
}

}  // namespace translationkit::detail
