#pragma once

#include <any>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "TranslationKit/Translation/TranslationCache.h"
#include "platform/dispatch/NotificationCenter.h"

namespace translationkit {

// The in-memory cache of the translators: text results by request key, and
// translated parts by dialect pair. Both stores are bounded and drop the
// least recently used entries (a whole dialect pair for the parts), and both
// empty on the memory warning. Safe from any thread: one mutex guards both.
class MemoryTranslationCache final : public TranslationCache {
 public:
  static constexpr std::size_t kDefaultTextLimit = 512;
  static constexpr std::size_t kDefaultPartLimit = 20'000;

  explicit MemoryTranslationCache(std::size_t textLimit = kDefaultTextLimit,
                                  std::size_t partLimit = kDefaultPartLimit);
  // Stops observing the memory warning, then empties both stores.
  ~MemoryTranslationCache() override;
  MemoryTranslationCache(const MemoryTranslationCache&) = delete;
  MemoryTranslationCache& operator=(const MemoryTranslationCache&) = delete;

  void addTextTranslation(std::any textTranslation, const std::string& key) override;
  std::any textTranslation(const std::string& key) override;
  // Learns the target's parts under the result's own dialects (those the
  // answer named); a part already known takes the new text.
  void addMultipartTranslation(const MultipartTranslationResult& multipartTranslation) override;
  // Matches parts by key alone; always answers.
  std::optional<MultipartMatch> matchMultipartTranslations(const MultipartTranslation::Texts& texts,
                                                           const Dialect& source,
                                                           const Dialect& target) override;
  void removeAllObjects() override;

  // The source key followed by the target key, with no separator.
  static std::string pairKey(const Dialect& source, const Dialect& target);

  struct Stores;

 private:
  std::shared_ptr<Stores> stores_;
  platform::dispatch::NotificationCenter::Token observer_ = 0;
};

}  // namespace translationkit
