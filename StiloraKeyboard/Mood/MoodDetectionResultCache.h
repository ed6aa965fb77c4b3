#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Mood/MoodDetectionResult.h"
#include "TranslationKit/Dialects/DialectKey.h"

namespace stilora {

// The last few classifications, oldest first. Lookups come from the main
// thread and insertions from the transport's queue, so one mutex guards
// the list.
class MoodDetectionResultCache {
 public:
  struct CacheItem {
    translationkit::DialectKey dialect;
    std::string text;
    std::vector<MoodDetectionResult> results;  // filtered and ordered
    bool operator==(const CacheItem&) const = default;
  };

  static constexpr std::size_t cacheLimit = 10;

  // The results of the oldest item with exactly this text and dialect.
  std::optional<std::vector<MoodDetectionResult>> results(const std::string& text,
                                                          translationkit::DialectKey dialect) const;
  // Appends an item, first dropping the oldest when the list is full. An
  // item with the same key is not looked for.
  void add(const std::string& text, translationkit::DialectKey dialect,
           std::vector<MoodDetectionResult> results);
  std::vector<CacheItem> cacheItems() const;

 private:
  mutable std::mutex mutex_;
  std::vector<CacheItem> cacheItems_;
};

}  // namespace stilora
