/*
 * Keeps classifications in a short list, appended at the back and searched from the front under
 * one lock.
 */
#include "StiloraKeyboard/Mood/MoodDetectionResultCache.h"

namespace stilora {

std::optional<std::vector<MoodDetectionResult>> MoodDetectionResultCache::results(
    const std::string& text, translationkit::DialectKey dialect) const {
  std::lock_guard lock(mutex_);
  for (const CacheItem& item : cacheItems_)
    if (item.text == text && item.dialect == dialect) return item.results;
  return std::nullopt;
}

void MoodDetectionResultCache::add(const std::string& text, translationkit::DialectKey dialect,
                                   std::vector<MoodDetectionResult> results) {
  std::lock_guard lock(mutex_);
  // With ten items held, the front one goes before the new one is added, so the list never exceeds
  // ten and stays oldest first.
  if (cacheItems_.size() >= cacheLimit) cacheItems_.erase(cacheItems_.begin());
  cacheItems_.push_back(CacheItem{dialect, text, std::move(results)});
}

std::vector<MoodDetectionResultCache::CacheItem> MoodDetectionResultCache::cacheItems() const {
  std::lock_guard lock(mutex_);
  return cacheItems_;
}

}  // namespace stilora
