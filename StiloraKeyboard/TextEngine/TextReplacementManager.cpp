#include "StiloraKeyboard/TextEngine/TextReplacementManager.h"

#include <algorithm>
#include <utility>

#include "FoundationKit/Settings/LocalSettings.h"
#include "KeyboardKit/Text/TextClassification.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/TextEngine/PredictionInput.h"
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

namespace stilora {
namespace {

namespace text = platform::text;
using platform::dispatch::RunLoop;

// Case-folded equality is the platform's case-insensitive comparison (full
// folding, no locale); folding each word once lets a lookup replace a scan
// of the list.
std::shared_ptr<const std::unordered_set<std::string>> folded(
    const std::vector<std::string>& words) {
  auto set = std::make_shared<std::unordered_set<std::string>>();
  set->reserve(words.size());
  for (const auto& word : words) set->insert(text::caseFolded(word));
  return set;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool isUppercaseCharacter(std::string_view character) {
  auto scalar = text::firstScalar(character);
  return scalar && text::isUppercase(*scalar);
}

// Trimmed of white space and newlines, every punctuation character taken
// out, lower case: what a case or punctuation fix leaves alike.
std::string normalised(std::string_view value) {
  std::string kept;
  for (std::string_view character : text::characters(text::trimmingWhitespaceAndNewlines(value))) {
    if (!text::isPunctuationCharacter(character)) kept += character;
  }
  return text::lowercased(kept);
}

// The last non-empty piece of `value` split at white space and newlines.
std::string lastPiece(std::string_view value) {
  const text::CharSet& separators = text::CharSet::whitespacesAndNewlines();
  std::string last;
  std::string piece;
  for (std::string_view character : text::characters(value)) {
    if (separators.contains(character)) {
      if (!piece.empty()) last = std::move(piece);
      piece.clear();
    } else {
      piece += character;
    }
  }
  if (!piece.empty()) last = std::move(piece);
  return last;
}

bool isEligibleType(const std::optional<TextReplacementType>& type, AutocompletionLevel level) {
  if (!type) return false;
  if (type->is<TextReplacementType::LocalCorrection>() ||
      type->is<TextReplacementType::UserDictionaryEntry>()) {
    return true;
  }
  return level == AutocompletionLevel::aggressive &&
         (type->is<TextReplacementType::LocalPrediction>() ||
          type->is<TextReplacementType::SystemPrediction>());
}

float threshold(AutocompletionLevel level, bool misspelled, bool single) {
  const bool aggressive = level == AutocompletionLevel::aggressive;
  if (!misspelled) return aggressive ? 0.75f : 0.95f;
  if (single) return aggressive ? 0.05f : 0.25f;
  return aggressive ? 0.5f : 0.75f;
}

// The bytes of the characters of `range` in `text`; absent when the range
// does not lie within it. In ASCII text without a CR LF pair (the one ASCII
// character made of two) characters are bytes: most texts are such, and
// skipping the grapheme walk keeps an edit of a long text cheap.
std::optional<keyboardkit::StringIndexRange> byteRange(std::string_view text,
                                                       const Range<CharacterPosition>& range) {
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; }) &&
      text.find("\r\n") == std::string_view::npos;
  if (!plain) return keyboardkit::stringIndexRange(range, text);
  const int64_t lower = range.lowerBound().rawValue;
  const int64_t upper = range.upperBound().rawValue;
  if (lower < 0 || upper > static_cast<int64_t>(text.size())) return std::nullopt;
  return keyboardkit::StringIndexRange(static_cast<std::size_t>(lower),
                                       static_cast<std::size_t>(upper));
}

// `context` with `newString` in place of the characters of `range`; the
// empty text when there is no range or it does not lie within the context.
SharedText replacing(const SharedText& context,
                     const std::optional<Range<CharacterPosition>>& range,
                     std::string_view newString) {
  if (!range) return SharedText();
  auto bytes = byteRange(context.str(), *range);
  if (!bytes) return SharedText();
  std::string edited = context.str();
  edited.replace(bytes->lowerBound(), bytes->upperBound() - bytes->lowerBound(), newString);
  return SharedText(std::move(edited));
}

// Where the replacement changed the text, so that records can be moved past
// it. Records of its own anchor are compared in that anchor's coordinates.
// Records of another anchor are compared in known-text coordinates, which
// needs the cursor's known-text position from before the replacement; the
// host-text access tells it as it is now, after the replacement, and the
// whole-field editor put the user's cursor back where the edit left it:
// unmoved in front of the replaced range, moved by the length change behind
// it (an insertion at the cursor leaves the cursor after the new text).
class AppliedChange {
 public:
  AppliedChange(const TextReplacement& replacement, std::optional<int64_t> cursorNow)
      : replacement_(replacement),
        probe_(replacement),
        delta_(keyboardkit::length(replacement.newString) -
               keyboardkit::length(replacement.previousString)),
        cursorNow_(cursorNow) {
    if (replacement.replacementAnchor == TextReplacementAnchor::relativeToCursor) {
      cursorShift_ = cursorShiftOfCursorReplacement();
    }
    if (cursorNow_) cursorBefore_ = cursorBeforeReplacement(*cursorNow_);
    if (cursorBefore_)
      knownRange_ =
          toKnownText(replacement.replacementAnchor, replacement.previousRange, *cursorBefore_);
  }

  // Moves `record` past the change; false when it overlapped the replaced
  // text or its place cannot be told.
  bool adjust(TextReplacement& record) const {
    const TextReplacementAnchor anchor = replacement_.replacementAnchor;
    if (record.replacementAnchor == anchor && anchor != TextReplacementAnchor::replaceSelection) {
      auto moved = movedPast(record.previousRange, replacement_.previousRange);
      if (!moved) return false;
      if (anchor == TextReplacementAnchor::relativeToCursor) {
        // The origin itself moved: counted from the cursor, what lies in
        // front of the replacement is now d further back and what lies
        // behind it is where it was.
        if (!cursorShift_) return false;
        moved = moved->rangeOffset(-*cursorShift_);
      }
      record.previousRange = *moved;
      if (record.context) {
        // Where the replaced characters lie in this record's context.
        probe_.cursorInContext = record.cursorInContext;
        record.context = editedContext(*record.context, probe_.rangeInContext());
        if (anchor == TextReplacementAnchor::relativeToCursor && record.cursorInContext) {
          record.cursorInContext = CursorPosition(record.cursorInContext->rawValue + *cursorShift_);
        }
      }
      return true;
    }
    record.context.reset();
    record.cursorInContext.reset();
    // A selection replacement has no range to move, and replaces whatever
    // is selected when it is applied.
    if (record.replacementAnchor == TextReplacementAnchor::replaceSelection) return true;
    if (!knownRange_) return false;
    auto known = toKnownText(record.replacementAnchor, record.previousRange, *cursorBefore_);
    if (!known) return false;
    auto moved = movedPast(*known, *knownRange_);
    if (!moved) return false;
    if (record.replacementAnchor == TextReplacementAnchor::relativeToCursor) {
      moved = moved->rangeOffset(-*cursorNow_);
    }
    record.previousRange = *moved;
    return true;
  }

  // Records of one text share it; they share its edited form too, so that
  // the edit costs one copy of the text, not one per record.
  SharedText editedContext(const SharedText& context,
                           const std::optional<Range<CharacterPosition>>& range) const {
    for (const auto& done : edited_) {
      if (done.source == &context.str() && done.range == range) return done.result;
    }
    SharedText result = replacing(context, range, replacement_.newString);
    edited_.push_back({context, &context.str(), range, result});
    return result;
  }

 private:
  // Entirely behind: moved by the length change; entirely in front: kept;
  // overlapping the replaced text: nothing it held is known to be there.
  std::optional<Range<CharacterPosition>> movedPast(
      const Range<CharacterPosition>& range, const Range<CharacterPosition>& replaced) const {
    if (range.lowerBound() >= replaced.upperBound()) return range.rangeOffset(delta_);
    if (range.upperBound() <= replaced.lowerBound()) return range;
    return std::nullopt;
  }

  static std::optional<Range<CharacterPosition>> toKnownText(TextReplacementAnchor anchor,
                                                             const Range<CharacterPosition>& range,
                                                             int64_t cursor) {
    switch (anchor) {
      case TextReplacementAnchor::relativeToKnownText:
        return range;
      case TextReplacementAnchor::relativeToCursor:
        return range.rangeOffset(cursor);
      // The local context's start in the known text moves with the host's
      // window and is not known from before the edit.
      case TextReplacementAnchor::relativeToLocalContext:
      case TextReplacementAnchor::replaceSelection:
        return std::nullopt;
    }
    return std::nullopt;
  }

  // How far a cursor-anchored replacement moved the cursor: by the length
  // change when it ended at or before the cursor (an insertion at the cursor
  // leaves the cursor after the new text), not at all when it began at or
  // after it; unknown when the cursor stood inside the replaced text.
  std::optional<int64_t> cursorShiftOfCursorReplacement() const {
    if (replacement_.previousRange.upperBound().rawValue <= 0) return delta_;
    if (replacement_.previousRange.lowerBound().rawValue >= 0) return 0;
    return std::nullopt;
  }

  std::optional<int64_t> cursorBeforeReplacement(int64_t now) const {
    const int64_t lower = replacement_.previousRange.lowerBound().rawValue;
    const int64_t upper = replacement_.previousRange.upperBound().rawValue;
    switch (replacement_.replacementAnchor) {
      case TextReplacementAnchor::relativeToCursor:
        if (!cursorShift_) return std::nullopt;
        return now - *cursorShift_;
      case TextReplacementAnchor::relativeToKnownText: {
        const int64_t inserted = keyboardkit::length(replacement_.newString);
        if (now < lower) return now;
        if (now > lower + inserted) return now - delta_;
        if (inserted > 0 && now == lower) return now;
        if (inserted > 0 && now == lower + inserted) return now - delta_;
        // A deletion leaves a cursor that stood in front of the range and one
        // that stood behind it at the same place.
        if (inserted == 0 && now == lower && upper == lower) return now;
        return std::nullopt;
      }
      case TextReplacementAnchor::relativeToLocalContext:
      case TextReplacementAnchor::replaceSelection:
        return std::nullopt;
    }
    return std::nullopt;
  }

  const TextReplacement& replacement_;
  // The replacement with a record's cursor offset, to find its range in that
  // record's context.
  mutable TextReplacement probe_;
  const int64_t delta_;
  std::optional<int64_t> cursorNow_;
  std::optional<int64_t> cursorShift_;  // of a cursor-anchored replacement
  std::optional<int64_t> cursorBefore_;
  std::optional<Range<CharacterPosition>> knownRange_;
  struct Edited {
    SharedText keptAlive;  // so that `source` names no other text meanwhile
    const std::string* source;
    std::optional<Range<CharacterPosition>> range;
    SharedText result;
  };
  mutable std::vector<Edited> edited_;
};

// Moves `records` past the change in place, dropping the same replacement and
// those that cannot be placed.
void adjustAfter(TextReplacementManager::Records& records, const TextReplacement& replacement,
                 const AppliedChange& change) {
  std::erase_if(records, [&](TextReplacement& record) {
    return record == replacement || !change.adjust(record);
  });
}

}  // namespace

AutocompletionLevel autocompletionLevel(const std::optional<platform::defaults::Value>& stored) {
  if (!stored) return AutocompletionLevel::off;
  auto integer = stored->asInteger();
  if (!integer) return AutocompletionLevel::off;
  switch (*integer) {
    case 0:
      return AutocompletionLevel::off;
    case 2:
      return AutocompletionLevel::aggressive;
    default:
      return AutocompletionLevel::normal;
  }
}

AutocompletionLevel currentAutocompletionLevel() {
  if (!sharedappkit::Environment::hasCurrent()) return AutocompletionLevel::off;
  return autocompletionLevel(sharedappkit::Environment::current()->settings().local().objectForKey(
      foundationkit::LocalSettingsKey::stiloraAutocompletionLevel));
}

TextReplacementManager::TextReplacementManager(Words profanityList, Words abbreviationsList,
                                               Words knownWords) {
  setProfanityList(std::move(profanityList));
  setAbbrivationsList(std::move(abbreviationsList));
  setKnownWords(std::move(knownWords));
}

TextReplacementManager::WordLists TextReplacementManager::wordLists() const {
  std::lock_guard lock(wordListsMutex_);
  return wordLists_;
}

TextReplacementManager::WordsSnapshot TextReplacementManager::profanityList() const {
  return wordLists().profanity;
}
TextReplacementManager::WordsSnapshot TextReplacementManager::abbrivationsList() const {
  return wordLists().abbreviations;
}
TextReplacementManager::WordsSnapshot TextReplacementManager::knownWords() const {
  return wordLists().known;
}

void TextReplacementManager::setProfanityList(Words words) {
  auto snapshot = std::make_shared<const Words>(std::move(words));
  std::lock_guard lock(wordListsMutex_);
  wordLists_.profanity = std::move(snapshot);
}

void TextReplacementManager::setAbbrivationsList(Words words) {
  publishWithFolded(&WordLists::abbreviations, &WordLists::abbreviationsFolded, std::move(words));
}

void TextReplacementManager::setKnownWords(Words words) {
  publishWithFolded(&WordLists::known, &WordLists::knownFolded, std::move(words));
}

void TextReplacementManager::publishWithFolded(
    WordsSnapshot WordLists::*list, std::shared_ptr<const FoldedWords> WordLists::*foldedList,
    Words words) {
  // Folded outside the lock: readers on the other queue never wait for it.
  auto foldedWords = folded(words);
  auto snapshot = std::make_shared<const Words>(std::move(words));
  std::lock_guard lock(wordListsMutex_);
  wordLists_.*list = std::move(snapshot);
  wordLists_.*foldedList = std::move(foldedWords);
}

std::shared_ptr<const TextReplacementManager::FoldedWords>
TextReplacementManager::foldedDictionaryWords() const {
  static const auto none = std::make_shared<const FoldedWords>();
  if (!sharedappkit::Environment::hasCurrent()) return none;
  const UserDictionaryStore::Snapshot words =
      userDictionaryStore(*sharedappkit::Environment::current())->dictionaryWords();
  if (!words) return none;
  {
    std::lock_guard lock(dictionaryCacheMutex_);
    if (dictionaryCache_.source == words) return dictionaryCache_.folded;
  }
  auto foldedWords = folded(*words);
  std::lock_guard lock(dictionaryCacheMutex_);
  dictionaryCache_ = {words, foldedWords};
  return foldedWords;
}

TextReplacementManager::Records TextReplacementManager::dictionaryFiltered(Records records) const {
  if (records.empty()) return records;
  const auto dictionary = foldedDictionaryWords();
  const auto known = wordLists().knownFolded;
  std::erase_if(records, [&](const TextReplacement& record) {
    const std::string key = text::caseFolded(record.previousString);
    return dictionary->contains(key) || known->contains(key);
  });
  return records;
}

template <typename Store>
void TextReplacementManager::storeOnMain(Store store) {
  if (RunLoop::isMainThread()) {
    store(*this);
    return;
  }
  RunLoop::main().async([weak = weak_from_this(), store = std::move(store)]() mutable {
    if (auto self = weak.lock()) store(*self);
  });
}

void TextReplacementManager::setEmojiPredictions(Records emojiPredictions) {
  storeOnMain([emojiPredictions = std::move(emojiPredictions)](TextReplacementManager& self) {
    self.emojiPredictions_ = emojiPredictions;
    if (auto delegate = self.delegate_.lock()) {
      delegate->textReplacementManagerDidUpdateEmojiPredictions(self);
    }
  });
}

void TextReplacementManager::setSuggestedCorrectionForSelectedText(
    std::optional<TextReplacement> correction) {
  suggestedCorrectionForSelectedText_ = std::move(correction);
  if (auto delegate = delegate_.lock()) {
    delegate->textReplacementManagerDidUpdateSuggestedCorrection(*this);
  }
}

void TextReplacementManager::updatePredictions(std::optional<Records> predictions) {
  Records survivors = dictionaryFiltered(std::move(predictions).value_or(Records{}));
  storeOnMain([survivors = std::move(survivors)](TextReplacementManager& self) {
    self.predictions_ = survivors;
    self.lastAppliedReplacement_.reset();
    if (auto delegate = self.delegate_.lock()) {
      delegate->textReplacementManagerDidUpdatePredictions(self, std::nullopt);
    }
  });
}

void TextReplacementManager::updatePredictionsCorrection(
    std::optional<TextReplacement> correction) {
  if (correction) {
    Records survivors = dictionaryFiltered(Records{std::move(*correction)});
    correction.reset();
    if (!survivors.empty()) correction = std::move(survivors.front());
  }
  predictionsCorrection_ = std::move(correction);
  if (auto delegate = delegate_.lock()) {
    delegate->textReplacementManagerDidUpdatePredictionsCorrection(*this);
  }
}

void TextReplacementManager::updateCorrections(std::optional<Records> corrections,
                                               bool pendingCheck) {
  corrections_ = dictionaryFiltered(std::move(corrections).value_or(Records{}));
  lastAppliedReplacement_.reset();
  if (auto delegate = delegate_.lock()) {
    delegate->textReplacementManagerDidUpdateCorrections(*this, pendingCheck);
  }
}

TextReplacementManager::Records TextReplacementManager::correctionsList(bool excludingPredictions,
                                                                        bool sorted) const {
  Records list = corrections_;
  if (excludingPredictions) {
    std::unordered_set<std::string> offered;
    for (const auto& prediction : predictions_) {
      offered.insert(trimmedOfSpacesAndTabs(prediction.newString));
    }
    std::erase_if(list, [&](const TextReplacement& correction) {
      return offered.contains(trimmedOfSpacesAndTabs(correction.newString));
    });
  }
  if (sorted) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.previousRange.lowerBound() < b.previousRange.lowerBound();
    });
  }
  return list;
}

TextReplacementManager::Records TextReplacementManager::nonPunctuationCorrections(
    bool excludingPredictions, bool sorted) const {
  Records list = correctionsList(excludingPredictions, sorted);
  std::erase_if(list, [](const TextReplacement& r) { return r.isPunctuationCorrection(); });
  return list;
}

TextReplacementManager::Records TextReplacementManager::punctuationCorrections(
    bool excludingPredictions, bool sorted) const {
  Records list = correctionsList(excludingPredictions, sorted);
  std::erase_if(list, [](const TextReplacement& r) { return !r.isPunctuationCorrection(); });
  return list;
}

std::optional<TextReplacement> TextReplacementManager::spacePrediction(
    const std::optional<std::string>& allowedCharacters, std::string_view languageCode) const {
  if (!scanningTextProxy_) return std::nullopt;
  const AutocompletionLevel level = currentAutocompletionLevel();
  if (level == AutocompletionLevel::off) return std::nullopt;
  const HostTextAccess& proxy = *scanningTextProxy_;
  const std::string allowed = allowedCharacters.value_or(std::string());

  const std::string before = proxy.beforeInput();
  const std::string after = proxy.afterInput();
  if (endsWith(before, " ")) return std::nullopt;
  if (!after.empty() && !startsWith(after, " ")) return std::nullopt;

  if (predictions_.empty()) return std::nullopt;
  const TextReplacement& first = predictions_.front();

  auto currentWord = proxy.currentWord(allowed);
  if (!currentWord) return std::nullopt;
  const std::string& word = currentWord->word;

  if (first.context) {
    auto current = proxy.currentText();
    if (!current || *current != first.context->str()) return std::nullopt;
  }
  if (startsWith(first.previousString, "@")) return std::nullopt;
  if (lexicon_) {
    for (const auto& entry : lexicon_->entries) {
      if (entry.userInput == word) return std::nullopt;
    }
  }
  const std::string foldedWord = text::caseFolded(word);
  if (foldedDictionaryWords()->contains(foldedWord)) return std::nullopt;
  if (endsWith(first.newString, ",") || endsWith(first.newString, ", ")) return std::nullopt;
  if (!isEligibleType(first.type, level)) return std::nullopt;

  const bool aggressive = level == AutocompletionLevel::aggressive;
  bool shapeAllows = !wordLists().abbreviationsFolded->contains(foldedWord);
  const auto characters = text::characters(word);
  const bool allUppercase = characters.size() >= 2 &&
                            std::all_of(characters.begin(), characters.end(),
                                        [](std::string_view c) { return isUppercaseCharacter(c); });
  const bool quoted =
      characters.size() > 2 && characters.front() == "\"" && characters.back() == "\"";
  const bool capitalisedInside = characters.size() >= 3 &&
                                 isUppercaseCharacter(characters.front()) &&
                                 !startsWith(before, word);
  if (allUppercase || quoted || capitalisedInside) shapeAllows = shapeAllows && aggressive;

  const platform::spellcheck::Utf16Range whole{0, text::utf16Length(word)};
  const bool misspelled =
      sharedTextChecker().rangeOfMisspelledWord(word, whole, 0, false, languageCode).has_value();
  const bool single = keyboardkit::splitIntoWords(word).size() == 1;
  const bool byScore =
      shapeAllows && first.score.value_or(0.0f) > threshold(level, misspelled, single);

  auto input = predictionInput(proxy, allowed);
  if (!input) return std::nullopt;
  const std::string lastWord = lastPiece(first.newString);
  const bool wordCaseFix = normalised(word) == normalised(lastWord) && word != lastWord;
  const bool inputCaseFix =
      normalised(*input) == normalised(first.newString) && *input != first.newString;

  if (byScore || wordCaseFix || inputCaseFix) return first;
  return std::nullopt;
}

void TextReplacementManager::apply(const TextReplacement& appliedRecord) {
  // A copy: the caller may hand in an element of the lists rebuilt below.
  const TextReplacement replacement = appliedRecord;
  std::optional<int64_t> cursor;
  if (scanningTextProxy_) {
    if (auto known = scanningTextProxy_->cursorInKnownText()) cursor = known->rawValue;
  }
  const AppliedChange change(replacement, cursor);

  TextReplacement applied = replacement;
  if (applied.context) {
    applied.context = change.editedContext(*applied.context, replacement.rangeInContext());
  }
  lastAppliedReplacement_ = std::move(applied);
  if (!replacement.type || !replacement.type->is<TextReplacementType::UserInteraction>()) {
    lastAppliedReplacementAt_ = platform::dispatch::Clock::current().wallNow();
  }

  adjustAfter(corrections_, replacement, change);
  if (auto delegate = delegate_.lock()) {
    delegate->textReplacementManagerDidUpdateCorrections(*this, false);
  }
  adjustAfter(predictions_, replacement, change);
  if (auto delegate = delegate_.lock()) {
    delegate->textReplacementManagerDidUpdatePredictions(*this,
                                                         appliedReplacementContentUpdateDelay);
  }
}

}  // namespace stilora
