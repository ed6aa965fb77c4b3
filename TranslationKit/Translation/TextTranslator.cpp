/*
 * Translates one text, answering from the cache when it can and from the services otherwise. The
 * text is trimmed and limited first, and that form is used for both the cache key and the request.
 * Successful results go through record, which saves them and caches them before the callback is
 * run or scheduled. The cache and the store are both optional.
 */
#include "TranslationKit/Translation/TextTranslator.h"

#include <any>
#include <stdexcept>
#include <utility>

#include "TranslationKit/Api/TranslationApiKey.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"

namespace translationkit {

using TextResult = platform::Result<std::shared_ptr<const TextTranslationResult>>;

TextTranslator::TextTranslator(std::shared_ptr<TranslationService> service,
                               Services fallbackServices, std::shared_ptr<TranslationCache> cache,
                               std::shared_ptr<TranslationStore> store)
    : cache_(std::move(cache)), store_(std::move(store)) {
  // The main service is required; it goes first in services_, with the fallbacks after it in the
  // order given.
  if (!service) throw std::invalid_argument("TextTranslator needs a service");
  services_.push_back(std::move(service));
  for (auto& fallback : fallbackServices) services_.push_back(std::move(fallback));
  // Constructing a translator empties the cache it receives, which matters if that cache is shared
  // with another owner.
  if (cache_) cache_->removeAllObjects();
}

// Trimming comes before the cut, so leading whitespace does not use up the limit. The cut counts
// characters, not bytes, and so does not split one. A text within the limit has no cut offset and
// stays whole.
std::string TextTranslator::limitedText(std::string_view text) {
  std::string_view trimmed = platform::text::trimmingWhitespaceAndNewlines(text);
  // Walks at most `charactersLimit` characters, whatever the text's length.
  if (const auto cut = platform::text::byteOffsetOfCharacter(trimmed, charactersLimit)) {
    trimmed = trimmed.substr(0, *cut);
  }
  return std::string(trimmed);
}

void TextTranslator::translate(const std::string& text, const Dialect& source,
                               const Dialect& target,
                               const std::vector<TargetAddition>& targetAdditions,
                               TextTranslationInputType input, TextTranslationCallback callback) {
  std::string limited = limitedText(text);
  // Must be computed before limited is moved into the request. Since the text is already trimmed,
  // " house " and "house" share a key.
  std::string key = calculateApiKey(source, target, {limited});

  // The key covers only the dialects and the text, not the additions, so a request with additions
  // skips the lookup.
  if (targetAdditions.empty() && cache_) {
    const std::any cached = cache_->textTranslation(key);
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing; the next line also rules out a null shared_ptr.
    const auto* hit = std::any_cast<std::shared_ptr<const TextTranslationResult>>(&cached);
    if (hit != nullptr && *hit) {
      record(*hit, input, key);
      // On a hit the callback runs before translate returns, on the caller's thread; service
      // answers arrive later through the main run loop.
      callback(TextResult::success(*hit));
      return;
    }
  }

  TranslatorRequest request{TextInput{source, target, targetAdditions, std::move(limited)},
                            toInputType(input).value_or(TranslationInputType::translationWidget)};
  // A weak reference keeps a pending request from extending the translator's life. If the
  // translator is gone by then, the callback still gets the result, but nothing is saved or
  // cached.
  std::weak_ptr<const TextTranslator> weak = weak_from_this();
  Translator::translate(
      services_, std::move(request),
      [weak, input, key = std::move(key),
       callback = std::move(callback)](platform::Result<TranslatorOutput> output) {
        // This failure stands when the output succeeds but holds something other than a
        // TextOutput.
        TextResult result = TextResult::failure(TranslatorError::make(TranslatorError::noResult()));
        if (output.isFailure()) {
          result = TextResult::failure(output.failureError());
        } else if (const auto* text = std::get_if<TextOutput>(&output.successValue())) {
          result = TextResult::success(text->result);
          if (auto self = weak.lock()) self->record(text->result, input, key);
        }
        platform::dispatch::RunLoop::main().async(
            [callback, result = std::move(result)] { callback(result); });
      });
}

// Reached only with successful results, both fresh ones and cache hits, so a repeated translation
// is saved again with the current time.
void TextTranslator::record(const std::shared_ptr<const TextTranslationResult>& result,
                            TextTranslationInputType input, const std::string& key) const {
  if (store_) {
    store_->save(result, input, TranslationStoreType::text,
                 platform::dispatch::Clock::current().wallNow(), nullptr);
  }
  if (cache_) cache_->addTextTranslation(result, key);
}

}  // namespace translationkit
