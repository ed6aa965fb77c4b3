#include "TranslationKit/Translation/MemoryTranslationCache.h"

#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/dispatch/MemoryWarning.h"

namespace translationkit {

// A store that keeps at most a number of entries, each with a weight, and
// drops the least recently used ones first. Not locked itself.
template <typename Value>
class LruStore {
 public:
  explicit LruStore(std::size_t limit) : limit_(limit) {}

  Value* find(const std::string& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->value;
  }

  // Stores `value` under `key` as the most recent entry, then drops the
  // oldest entries (never this one) while the weights exceed the limit.
  void put(const std::string& key, Value value, std::size_t weight) {
    if (const auto it = index_.find(key); it != index_.end()) {
      total_ -= it->second->weight;
      order_.erase(it->second);
      index_.erase(it);
    }
    order_.push_front({key, std::move(value), weight});
    index_.emplace(key, order_.begin());
    total_ += weight;
    while (total_ > limit_ && order_.size() > 1) {
      total_ -= order_.back().weight;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }

  void clear() {
    index_.clear();
    order_.clear();
    total_ = 0;
  }

 private:
  struct Entry {
    std::string key;
    Value value;
    std::size_t weight;
  };
  std::size_t limit_;
  std::size_t total_ = 0;
  std::list<Entry> order_;
  std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

struct MemoryTranslationCache::Stores {
  Stores(std::size_t textLimit, std::size_t partLimit) : text(textLimit), multipart(partLimit) {}

  void clear() {
    std::lock_guard lock(mutex);
    text.clear();
    multipart.clear();
  }

  std::mutex mutex;
  LruStore<std::any> text;
  // A pair's parts weigh one each, so the limit counts parts in all.
  LruStore<MultipartTranslation::Texts> multipart;
};

MemoryTranslationCache::MemoryTranslationCache(std::size_t textLimit, std::size_t partLimit)
    : stores_(std::make_shared<Stores>(textLimit, partLimit)) {
  // The centre holds the stores weakly and skips the observer once they are
  // gone; the callback reaches them only through that weak owner.
  std::weak_ptr<Stores> weak = stores_;
  observer_ = platform::dispatch::NotificationCenter::defaultCenter()->addObserver(
      platform::dispatch::kApplicationDidReceiveMemoryWarningNotification, nullptr, weak,
      [weak](const platform::dispatch::Notification&) {
        if (auto stores = weak.lock()) stores->clear();
      });
}

MemoryTranslationCache::~MemoryTranslationCache() {
  platform::dispatch::NotificationCenter::defaultCenter()->removeObserver(observer_);
  stores_->clear();
}

void MemoryTranslationCache::addTextTranslation(std::any textTranslation, const std::string& key) {
  std::lock_guard lock(stores_->mutex);
  stores_->text.put(key, std::move(textTranslation), 1);
}

std::any MemoryTranslationCache::textTranslation(const std::string& key) {
  std::lock_guard lock(stores_->mutex);
  if (const auto* found = stores_->text.find(key)) return *found;
  return {};
}

void MemoryTranslationCache::addMultipartTranslation(
    const MultipartTranslationResult& multipartTranslation) {
  const std::string key =
      pairKey(multipartTranslation.source().dialect(), multipartTranslation.target().dialect());
  // The whole read, change and write back under the lock, so that
  // concurrent adds for one pair all land.
  std::lock_guard lock(stores_->mutex);
  MultipartTranslation::Texts parts;
  if (auto* stored = stores_->multipart.find(key)) parts = std::move(*stored);
  for (const auto& [part, text] : multipartTranslation.target().data()) {
    parts.insert_or_assign(part, text);
  }
  const std::size_t weight = parts.size();
  stores_->multipart.put(key, std::move(parts), weight);
}

std::optional<MultipartMatch> MemoryTranslationCache::matchMultipartTranslations(
    const MultipartTranslation::Texts& texts, const Dialect& source, const Dialect& target) {
  MultipartMatch match{{}, texts};
  std::lock_guard lock(stores_->mutex);
  const auto* stored = stores_->multipart.find(pairKey(source, target));
  if (stored == nullptr || stored->empty()) return match;
  for (const auto& [part, text] : texts) {
    if (const auto it = stored->find(part); it != stored->end()) {
      match.hits.emplace(part, it->second);
      match.missing.erase(part);
    }
  }
  return match;
}

void MemoryTranslationCache::removeAllObjects() { stores_->clear(); }

std::string MemoryTranslationCache::pairKey(const Dialect& source, const Dialect& target) {
  return std::string(rawValue(source.key())) + std::string(rawValue(target.key()));
}

}  // namespace translationkit
