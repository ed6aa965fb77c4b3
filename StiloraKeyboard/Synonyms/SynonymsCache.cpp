/*
 * Answers a request for a word's contextual synonyms from memory when it can and from the server
 * otherwise. fetchContextualSynonyms looks in cachedContextualSynonyms_ first; on a miss it
 * converts the word's UTF-16 range to character offsets, counts the request and sends it. The
 * answer crosses to the main queue, where receive counts it off and then stores it or reports the
 * error. The map and the counter have no lock, so that hop is what keeps them on one thread.
 */
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"

#include "FoundationKit/Dispatch/DispatchQueue.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

// The word's characters start ..< end in `text`: absent when its UTF-16
// range lies outside the text or a bound splits a surrogate pair.
std::optional<std::pair<int64_t, int64_t>> characterBounds(std::string_view text,
                                                           keyboardkit::Utf16Range range) {
  // The last test subtracts instead of adding, so the sum of location and length used below stays
  // at or under kNotFound and cannot overflow.
  if (range.location < 0 || range.length < 0 ||
      range.location == keyboardkit::Utf16Range::kNotFound ||
      range.length > keyboardkit::Utf16Range::kNotFound - range.location)
    return std::nullopt;
  const auto lower =
      platform::text::byteOffsetOfUtf16(text, static_cast<std::size_t>(range.location));
  const auto upper = platform::text::byteOffsetOfUtf16(
      text, static_cast<std::size_t>(range.location + range.length));
  if (!lower || !upper) return std::nullopt;
  // For an emoji, a space and "big", the word's UTF-16 range 3 to 6 is bytes 5 to 8 and characters
  // 2 to 5.
  const platform::text::TextIndex index(text);
  return std::pair(static_cast<int64_t>(index.characterIndexOfByte(*lower)),
                   static_cast<int64_t>(index.characterIndexOfByte(*upper)));
}

}  // namespace

std::shared_ptr<SynonymsCache> SynonymsCache::make(std::shared_ptr<SynonymsAPIClient> synonymsAPI) {
  return std::make_shared<SynonymsCache>(Token{}, std::move(synonymsAPI));
}

SynonymsCache::SynonymsCache(Token, std::shared_ptr<SynonymsAPIClient> synonymsAPI)
    : synonymsAPI_(std::move(synonymsAPI)) {}

SynonymsCache::WordSynonyms SynonymsCache::contextualSynonyms(const std::string& text) const {
  const auto found = cachedContextualSynonyms_.find(text);
  return found == cachedContextualSynonyms_.end() ? WordSynonyms{} : found->second;
}

void SynonymsCache::fetchContextualSynonyms(const Word& word, const std::string& text,
                                            const keyboardkit::StringIndexRange& range,
                                            translationkit::LanguageKey language) {
  if (const auto sentence = cachedContextualSynonyms_.find(text);
      sentence != cachedContextualSynonyms_.end() && sentence->second.contains(word)) {
    if (auto listener = delegate.lock()) listener->synonymsCacheDidLoadSynonyms(text, range);
    return;
  }
  const auto bounds = characterBounds(text, word.range);
  if (!bounds) return;
  // Counted before the request goes out, so the matching -1 in receive cannot take the counter
  // below zero.
  changeActiveRequests(+1);
  // The word, text and range are copied into the callback because the caller's references may be
  // gone when the answer comes.
  synonymsAPI_->synonyms(text, bounds->first, bounds->second, language,
                         [weak = weak_from_this(), word, text,
                          range](platform::Result<SynonymsAPIClient::Response> result) mutable {
                           foundationkit::DispatchQueue::onMainQueue(
                               [weak, word = std::move(word), text = std::move(text), range,
                                result = std::move(result)]() mutable {
                                 if (auto self = weak.lock())
                                   self->receive(word, text, range, std::move(result));
                               });
                         });
}

// For two overlapping requests the counter runs 0, 1, 2, 1, 0; the delegate hears true at the
// first step and false at the last.
void SynonymsCache::changeActiveRequests(int by) {
  const int before = numberOfActiveRequets_;
  numberOfActiveRequets_ += by;
  const bool started = before == 0 && numberOfActiveRequets_ > 0;
  const bool stopped = before > 0 && numberOfActiveRequets_ == 0;
  if (!started && !stopped) return;
  if (auto listener = delegate.lock()) listener->synonymsCacheDidChangeActivity(started);
}

void SynonymsCache::receive(const Word& word, const std::string& text,
                            const keyboardkit::StringIndexRange& range,
                            platform::Result<SynonymsAPIClient::Response> result) {
  // Comes first on both outcomes, so the delegate hears that work has stopped before it hears of
  // the last answer or error.
  changeActiveRequests(-1);
  if (result.isFailure()) {
    if (auto listener = delegate.lock()) listener->synonymsCacheDidFail(result.failureError());
    return;
  }
  cachedContextualSynonyms_[text][word] = result.successValue().result;
  if (auto listener = delegate.lock()) listener->synonymsCacheDidLoadSynonyms(text, range);
}

}  // namespace stilora
