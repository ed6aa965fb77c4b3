/*
 * Stateless helpers that turn record data into what searches, identity numbers and notifications
 * need. The stores build summaries with summary and send them through postSummaries, while the
 * records search with containsText and mix their field hashes with combinedHash.
 */
#include "TranslationKit/History/RecordText.h"

#include <any>
#include <functional>
#include <iostream>

#include "platform/dispatch/NotificationCenter.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"

namespace translationkit::detail {

platform::objectstore::Date toStoreDate(std::chrono::system_clock::time_point timestamp) {
  return {std::chrono::duration<double>(timestamp.time_since_epoch()).count()};
}

bool containsText(std::string_view text, std::string_view query) {
  if (query.empty()) return false;
  const std::string needle = platform::text::nfc(platform::text::lowercased(query));
  const std::string haystack = platform::text::nfc(platform::text::lowercased(text));
  // find reports an empty needle at position 0, so one that became empty on the way must stop
  // here.
  if (needle.empty()) return false;
  // The search goes on one byte after a rejected hit, so a later or overlapping one still counts.
  // With the query "q" and a text of "q" plus a combining accent followed by a plain "q", the
  // first hit ends inside a character and the second one matches.
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    if (platform::text::isCharacterBoundary(haystack, at) &&
        platform::text::isCharacterBoundary(haystack, at + needle.size()))
      return true;
  }
  return false;
}

std::size_t combinedHash(const std::vector<std::size_t>& hashes) {
  std::string joined;
  // The order of the list matters: 1, 2 joins to "12", but 2, 1 joins to "21".
  for (auto hash : hashes) joined += std::to_string(hash);
  return std::hash<std::string>()(joined);
}

RecordSummary summary(std::string source, std::string target, std::string text,
                      std::string translated) {
  return {{"source", std::move(source)},
          {"target", std::move(target)},
          {"text", std::move(text)},
          {"translated", std::move(translated)}};
}

void postSummaries(const std::string& name, std::vector<RecordSummary> summaries) {
  if (summaries.empty()) return;
  platform::dispatch::NotificationCenter::defaultCenter()->post(
      name, nullptr, {{"object", std::any(std::move(summaries))}});
}

void reportDeleteAllFailure(const platform::Error& error) {
  std::cerr << "Error delete all records: " << error.localizedDescription() << std::endl;
}

}  // namespace translationkit::detail
