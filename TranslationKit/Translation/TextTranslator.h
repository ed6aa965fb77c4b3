#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "TranslationKit/Translation/Translator.h"

namespace translationkit {

// Translates one text over its services in order, with a length limit, the
// cache and the history. A cache hit completes at once on the calling
// thread; every other answer completes on the main queue, after the result
// was recorded. Made with std::make_shared: a running request holds it only
// weakly, so releasing it records nothing more but still delivers.
class TextTranslator final : public Translator,
                             public TextTranslationTrait,
                             public std::enable_shared_from_this<TextTranslator> {
 public:
  using TargetAddition = translationkit::TargetAddition;

  // The longest text, in characters, that goes to a service.
  static constexpr std::size_t charactersLimit = 9999;

  // Throws std::invalid_argument for a null service. A cache given is
  // emptied at once.
  TextTranslator(std::shared_ptr<TranslationService> service, Services fallbackServices,
                 std::shared_ptr<TranslationCache> cache, std::shared_ptr<TranslationStore> store);

  const Services& services() const override { return services_; }
  std::shared_ptr<TranslationStore> store() const override { return store_; }
  std::shared_ptr<TranslationCache> cache() const override { return cache_; }

  void translate(const std::string& text, const Dialect& source, const Dialect& target,
                 const std::vector<TargetAddition>& targetAdditions, TextTranslationInputType input,
                 TextTranslationCallback callback) override;

  // The text as it is sent: trimmed, then cut to `charactersLimit`
  // characters.
  static std::string limitedText(std::string_view text);

 private:
  void record(const std::shared_ptr<const TextTranslationResult>& result,
              TextTranslationInputType input, const std::string& key) const;

  Services services_;
  std::shared_ptr<TranslationCache> cache_;
  std::shared_ptr<TranslationStore> store_;
};

}  // namespace translationkit
