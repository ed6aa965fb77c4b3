/*
 * Answers two questions about a text: which of its sentences still need the server, and which
 * replacements the stored answers give it now. A fetch sends one request per unanswered sentence
 * and counts it; each answer hops to the main queue, where it is stored, the delegate is told and
 * the count goes down. Reading is a separate path that looks sentences up by their exact text and
 * shifts each stored answer to where the sentence stands. The map and the count have no lock,
 * which is why everything meets on main.
 */
#include "StiloraKeyboard/TextEngine/AutocorrectionsCache.h"

#include "KeyboardKit/Text/TextClassification.h"
#include "SharedAppKit/Environment/Environment.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/NumberText.h"

namespace stilora {
namespace {

namespace text = platform::text;
using translationkit::DialectKey;

// A single word of up to 10 characters is not worth a request.
bool worthSending(std::string_view sentence) {
  const text::CharSet& spaces = text::CharSet::whitespaces();
  std::size_t count = 0;
  for (std::string_view character : text::characters(sentence)) {
    // The first space settles it: "Thank you" goes out with 9 characters, while "Wonderful!" with
    // 10 stays back.
    if (spaces.contains(character)) return true;
    ++count;
  }
  // Counts characters, not bytes: "Grüße!" is 6 here although it takes 8 bytes in UTF-8.
  return count > 10;
}

}  // namespace

DialectKey requestDialect(const foundationkit::SharedSettings& shared,
                          translationkit::DialectProvider& dialects) {
  const std::string code = shared.keyboardLanguage(foundationkit::TranslationApp::stilora);
  const std::optional<translationkit::Dialect> dialect = dialects.dialectForString(code);
  return dialect ? dialect->key() : DialectKey::en_us;
}

DialectKey environmentDialect() {
  // Held in a local so that the environment stays alive while the two references taken from it are
  // in use.
  const std::shared_ptr<sharedappkit::Environment> environment =
      sharedappkit::Environment::current();
  return requestDialect(environment->settings().shared(), environment->dialects());
}

AutocorrectionsCache::AutocorrectionsCache(
    std::shared_ptr<AutocorrectionAPIClient> autocorrectionAPI)
    : AutocorrectionsCache(std::move(autocorrectionAPI), environmentDialect) {}

AutocorrectionsCache::AutocorrectionsCache(
    std::shared_ptr<AutocorrectionAPIClient> autocorrectionAPI, DialectChooser chooseDialect)
    : autocorrectionAPI_(std::move(autocorrectionAPI)), chooseDialect_(std::move(chooseDialect)) {}

// Dropping `alive_` expires the weak pointers in pending answers, which is how they learn that the
// cache is gone.
AutocorrectionsCache::~AutocorrectionsCache() = default;

int64_t AutocorrectionsCache::fetchAutocorrections(std::string_view content, bool filter) {
  // Announced before anything is known to be missing, so a fetch that sends nothing still gives
  // the delegate a true and a false.
  notifyLoading(true);
  std::vector<std::string> toSend;
  for (keyboardkit::SentenceWithRange& sentence :
       keyboardkit::splitIntoSentencesWithRanges(content)) {
    if (filter && !worthSending(sentence.text)) continue;
    if (cachedCorrections_.contains(sentence.text)) continue;
    // Moved only after both checks have read the text.
    toSend.push_back(std::move(sentence.text));
  }
  if (toSend.empty()) {
    notifyLoading(false);
    return 0;
  }
  for (const std::string& sentence : toSend) {
    // Counted before the request goes out, so the decrement in `handle` has something to take
    // away.
    setNumberOfActiveRequets(numberOfActiveRequets_ + 1);
    // No content: the text around a sentence is looked at where its answer
    // is placed (`textReplacements`), not when it arrives.
    requestAutocorrections(sentence, chooseDialect_(), std::nullopt, std::nullopt);
  }
  return static_cast<int64_t>(toSend.size());
}

void AutocorrectionsCache::requestAutocorrections(const std::string& sentence, DialectKey dialect,
                                                  const std::optional<std::string>&,
                                                  std::optional<TextReplacementAnchor> anchor,
                                                  Completion completion) {
  // The sentence is captured by value because the answer may outlive the caller's string. The raw
  // `this` may be used only after `alive` has been locked on main.
  autocorrectionAPI_->autocorrect(
      sentence, dialect,
      [this, alive = std::weak_ptr<int>(alive_), sentence, anchor,
       completion = std::move(completion)](
          platform::Result<AutocorrectionAPIClient::Response> answer) mutable {
        platform::dispatch::RunLoop::main().onMainQueue(
            [this, alive, sentence = std::move(sentence), anchor,
             completion = std::move(completion), answer = std::move(answer)] {
              // A waiting completion still gets its one call, with an empty list, and no member is
              // read.
              if (!alive.lock()) {
                if (completion) completion({});
                return;
              }
              handle(sentence, anchor, completion, answer);
            });
      });
}

// Uses the first result and ignores further ones. A failure, or a success without results, stores
// nothing, so a later fetch sends the sentence again.
void AutocorrectionsCache::handle(
    const std::string& sentence, std::optional<TextReplacementAnchor> anchor,
    const Completion& completion,
    const platform::Result<AutocorrectionAPIClient::Response>& answer) {
  if (answer.isFailure()) {
    if (auto receiver = delegate.lock())
      receiver->autocorrectionsCacheDidFail(answer.failureError());
  } else if (!answer.successValue().result.empty()) {
    // Stored as the server sent it; a space missing after the sentence
    // depends on the text it stands in, so placement decides that.
    auto [stored, inserted] = cachedCorrections_.insert_or_assign(
        sentence, Autocorrections(sentence, 0, answer.successValue().result.front()));
    // Told after the insertion, so a delegate that reads the replacements from this call already
    // sees the new answer.
    if (auto receiver = delegate.lock()) receiver->autocorrectionsCacheDidUpdateCorrections();
    // The stored answer sits at 0, so these ranges count from the start of the sentence. The early
    // return skips the count, which a request with a completion leaves alone.
    if (completion) {
      completion(stored->second.textReplacements(
          anchor.value_or(TextReplacementAnchor::relativeToKnownText), sentence));
      return;
    }
  }
  if (completion) {
    completion({});
  } else {
    setNumberOfActiveRequets(numberOfActiveRequets_ - 1);
  }
}

std::vector<TextReplacement> AutocorrectionsCache::textReplacements(
    std::string_view content, TextReplacementAnchor anchor) const {
  std::vector<TextReplacement> out;
  if (cachedCorrections_.empty()) return out;
  // One text shared by every record.
  const std::optional<SharedText> context = SharedText(content);
  // Built once, so that finding the character after each sentence costs no
  // walk from the start of the text.
  std::optional<text::TextIndex> index;
  for (const keyboardkit::SentenceWithRange& sentence :
       keyboardkit::splitIntoSentencesWithRanges(content)) {
    if (!sentence.range) continue;
    auto stored = cachedCorrections_.find(sentence.text);
    if (stored == cachedCorrections_.end()) continue;
    const Autocorrections placed = stored->second.starting(sentence.range->lowerBound());
    std::vector<TextReplacement> records = placed.textReplacements(anchor, context);
    out.insert(out.end(), std::make_move_iterator(records.begin()),
               std::make_move_iterator(records.end()));

    // Built at the first sentence with an answer, so a text without one never pays for it.
    if (!index) index.emplace(content);
    std::optional<std::string_view> following;
    const auto end = static_cast<std::size_t>(sentence.range->upperBound().rawValue);
    // In "Hello!How" the sentence ends at 6 and `following` becomes "H". At the end of the text it
    // stays empty.
    if (end < index->characterCount())
      following =
          content.substr(index->boundary(end), index->boundary(end + 1) - index->boundary(end));
    if (needsSentenceGap(sentence.text, following))
      out.push_back(
          sentenceGapReplacement(*sentence.range, anchor, text::toFloat(placed.score), context));
  }
  return out;
}

// Reports only the steps away from and back to zero: a count running 1, 2, 3, 2, 1, 0 gives one
// true and one false.
void AutocorrectionsCache::setNumberOfActiveRequets(int64_t value) {
  const int64_t old = numberOfActiveRequets_;
  numberOfActiveRequets_ = value;
  if (old == 0 && value >= 1) notifyLoading(true);
  if (old >= 1 && value == 0) notifyLoading(false);
}

void AutocorrectionsCache::notifyLoading(bool loading) const {
  if (auto receiver = delegate.lock()) receiver->autocorrectionsCacheDidChangeLoading(loading);
}

}  // namespace stilora
