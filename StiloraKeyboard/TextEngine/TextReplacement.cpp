/*
 * Works out where a suggested edit lies in its context, what surrounds it, how it reads once
 * applied and how to undo it. The lookups around the range go through `rangeInContext`, which
 * turns the anchor's coordinates into those of the context, and give nothing when the context or
 * that range is absent. Equality and hash use the two texts in canonical form and the bounds, so
 * records that differ only in anchor, type or score count as the same edit.
 */
#include "StiloraKeyboard/TextEngine/TextReplacement.h"

#include <cmath>
#include <vector>

#include "KeyboardKit/Text/TextClassification.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/TextEngine/StringWords.h"
#include "StiloraKeyboard/TextEngine/detail/Hasher.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"

namespace stilora {
namespace {

namespace text = platform::text;

std::string rangeText(const Range<CharacterPosition>& range) {
  return std::to_string(range.lowerBound().rawValue) + "..<" +
         std::to_string(range.upperBound().rawValue);
}

}  // namespace

// Walks characters, not bytes, so a multi-byte character is never cut. The pieces are views into
// `s`, which lets the result be copied in one go from the start of the first kept one to the end
// of the last.
std::string trimmedOfSpacesAndTabs(std::string_view s) {
  const auto chars = text::characters(s);
  const text::CharSet& spaces = text::CharSet::whitespaces();
  std::size_t first = 0;
  std::size_t last = chars.size();
  while (first < last && spaces.contains(chars[first])) ++first;
  while (last > first && spaces.contains(chars[last - 1])) --last;
  // Empty and all-blank input ends here; below, `chars[first]` would be out of range.
  if (first == last) return {};
  const char* begin = chars[first].data();
  const char* end = chars[last - 1].data() + chars[last - 1].size();
  return std::string(begin, end);
}

// Out of line: inlined, GCC 12 takes the moved optional text for
// uninitialised.
TextReplacementType TextReplacementType::serverCorrection() { return ServerCorrection{}; }

TextReplacementType TextReplacementType::serverCorrection(std::optional<std::string> editType) {
  return ServerCorrection{std::move(editType)};
}

std::string TextReplacementType::debugCode() const {
  struct Code {
    std::string operator()(const ServerCorrection& c) const {
      // Without an edit type the code is just "SC:".
      return "SC:" + c.editType.value_or("");
    }
    std::string operator()(LocalPrediction) const { return "LP"; }
    std::string operator()(PredictionPlaceholder) const { return "LPH"; }
    std::string operator()(LocalCorrection) const { return "LC"; }
    std::string operator()(SystemPrediction) const { return "SYS"; }
    std::string operator()(EmojiSuggestion) const { return "ES"; }
    std::string operator()(UserInteraction) const { return "UI"; }
    std::string operator()(Synonym) const { return "SYN"; }
    std::string operator()(UserDictionaryEntry) const { return "UDE"; }
    std::string operator()(TextCheckerCompletion) const { return "TCHC"; }
    std::string operator()(TextCheckerGuess) const { return "TCHG"; }
  };
  // Each alternative needs its own overload: a case added to the variant without one in `Code`
  // does not compile.
  return std::visit(Code{}, value);
}

bool TextReplacementType::isPrediction() const {
  // Told by exclusion, so a new source counts as a prediction until it is listed here. Completions
  // of the text checker are predictions, its guesses are corrections.
  return !is<ServerCorrection>() && !is<LocalCorrection>() && !is<TextCheckerGuess>();
}

// NaN compares false with every number, so it is dropped here and readers can fall back on a
// default such as zero.
TextReplacement::TextReplacement(Range<CharacterPosition> previousRange,
                                 TextReplacementAnchor replacementAnchor,
                                 std::string previousString, std::string newString,
                                 std::optional<TextReplacementType> type,
                                 std::optional<float> score, std::optional<SharedText> context,
                                 std::optional<CursorPosition> cursorInContext)
    : previousRange(previousRange),
      replacementAnchor(replacementAnchor),
      previousString(std::move(previousString)),
      newString(std::move(newString)),
      type(std::move(type)),
      score(score && std::isnan(*score) ? std::nullopt : score),
      context(std::move(context)),
      cursorInContext(cursorInContext) {}

Range<CharacterPosition> TextReplacement::newRange() const {
  const CharacterPosition lower = previousRange.lowerBound();
  // Counted from the same anchor as `previousRange`: 3..<7 replaced by "hello" gives 3..<8.
  return Range<CharacterPosition>(lower, lower + keyboardkit::length(newString));
}

bool TextReplacement::isPrediction() const { return type && type->isPrediction(); }

std::optional<Range<CharacterPosition>> TextReplacement::rangeInContext() const {
  switch (replacementAnchor) {
    case TextReplacementAnchor::relativeToLocalContext:
    case TextReplacementAnchor::relativeToKnownText:
      return previousRange;
    case TextReplacementAnchor::relativeToCursor:
      if (!cursorInContext) return std::nullopt;
      // With the cursor at 10 in the context, -4..<0 becomes 6..<10.
      return previousRange.rangeOffset(cursorInContext->rawValue);
    case TextReplacementAnchor::replaceSelection:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> TextReplacement::contextBefore() const {
  const auto range = rangeInContext();
  // A negative lower bound lies in front of the context, so the text before the range is not fully
  // known.
  if (!context || !range || range->lowerBound().rawValue < 0) return std::nullopt;
  return keyboardkit::substringToIndex(context->str(), range->lowerBound().rawValue);
}

std::optional<std::string> TextReplacement::contextAfter() const {
  const auto range = rangeInContext();
  if (!context || !range) return std::nullopt;
  // A range past the end leaves nothing; one that ends before the context
  // starts leaves all of it.
  return keyboardkit::substringFromIndex(context->str(), range->upperBound().rawValue);
}

std::optional<std::string> TextReplacement::wordBefore() const {
  const auto range = rangeInContext();
  if (!context || !range) return std::nullopt;
  // The namespace is spelled out because the member of the same name hides the free function.
  return stilora::wordBefore(context->str(), range->lowerBound().cursorPositionBefore());
}

std::optional<std::string> TextReplacement::wordAfter() const {
  const auto range = rangeInContext();
  if (!context || !range) return std::nullopt;
  return stilora::wordAfter(context->str(), range->upperBound().cursorPositionBefore());
}

// Swaps the two texts and rebuilds the context around the new one. If "helo" with the cursor at 4
// and the range -4..<0 became "hello", the inverse replaces "hello " at -6..<0 with "helo", and
// its cursor offset is 6.
TextReplacement TextReplacement::inverted() const {
  // What the application left: the new text and the one space after it,
  // which the prediction's clean-up added or the user typed.
  const int64_t n = keyboardkit::length(newString);
  std::string left = newString + " ";
  const auto inContext = rangeInContext();
  std::optional<SharedText> after;
  if (context && inContext && inContext->lowerBound().rawValue >= 0) {
    const std::string& text = context->str();
    std::string rest = keyboardkit::substringFromIndex(text, inContext->upperBound().rawValue);
    // `left` already ends in the space, so one that followed the old text is taken out here;
    // otherwise it would be doubled.
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    after = SharedText(keyboardkit::substringToIndex(text, inContext->lowerBound().rawValue) +
                       left + rest);
  }
  if (replacementAnchor == TextReplacementAnchor::relativeToCursor) {
    // The cursor stands right after that space.
    std::optional<CursorPosition> cursor;
    // `after` is set only when `inContext` has a value, so this check also covers the dereference.
    if (after) cursor = CursorPosition(inContext->lowerBound().rawValue + n + 1);
    return TextReplacement(Range<CharacterPosition>(-n - 1, 0), replacementAnchor, std::move(left),
                           previousString, type, score, after, cursor);
  }
  // The other anchors do not move with the cursor, so the range keeps its lower bound and spans n
  // + 1 characters from there.
  const CharacterPosition lower = previousRange.lowerBound();
  return TextReplacement(Range<CharacterPosition>(lower, lower + (n + 1)), replacementAnchor,
                         std::move(left), previousString, type, score, after, cursorInContext);
}

// Drops the leading pieces both texts share. Typed "good mor" against "good morning" shares "good"
// and the space, so the title is "morning": the whole word, not just the missing letters.
std::string TextReplacement::buttonTitle(const std::optional<std::string>& typed) const {
  if (!typed) return trimmedOfSpacesAndTabs(newString);
  const text::CharSet& spaces = text::CharSet::whitespaces();
  const std::vector<std::string> typedParts =
      keyboardkit::componentsIncludingSeparators(*typed, spaces);
  const std::vector<std::string> newParts =
      keyboardkit::componentsIncludingSeparators(newString, spaces);
  const std::size_t shared = std::min(typedParts.size(), newParts.size());
  std::size_t i = 0;
  while (i < shared && text::equalsCanonically(typedParts[i], newParts[i])) ++i;
  // Both lists ran out together: every element matched.
  if (i == shared && typedParts.size() == newParts.size()) return trimmedOfSpacesAndTabs(newString);
  std::string title;
  for (std::size_t k = i; k < newParts.size(); ++k) title += newParts[k];
  return title;
}

std::string TextReplacement::debugDescription() const {
  return "<TextReplacement: previousRange=" + rangeText(previousRange) +
         " previousString=" + previousString + " newRange=" + rangeText(newRange()) +
         " newString=" + newString + ">";
}

EditType TextReplacement::editType() const {
  const TextReplacementType::ServerCorrection* server =
      type ? type->serverCorrectionValue() : nullptr;
  // Covers records without a type, those from other sources and server corrections that came
  // without an edit type; `isPunctuationCorrection` is built on this result.
  if (server == nullptr || !server->editType) return EditType{};
  return stilora::editType(*server->editType);
}

// The replacement manager relies on this to drop the applied record from its lists, whatever its
// source or score.
bool operator==(const TextReplacement& a, const TextReplacement& b) {
  return a.previousRange == b.previousRange &&
         text::equalsCanonically(a.previousString, b.previousString) &&
         text::equalsCanonically(a.newString, b.newString);
}

bool TextReplacement::isPunctuationCorrection() const {
  return editType().type == EditType::Type::punctuation;
}

}  // namespace stilora

// Feeds in just the fields that equality compares; adding another, such as the anchor, could give
// equal records different hashes.
std::size_t std::hash<stilora::TextReplacement>::operator()(
    const stilora::TextReplacement& value) const noexcept {
  // Canonically equal texts are equal records, so they must hash alike.
  return stilora::detail::Hasher()
      .combine(platform::text::nfc(value.previousString))
      .combine(value.previousRange.lowerBound().rawValue)
      .combine(value.previousRange.upperBound().rawValue)
      .combine(platform::text::nfc(value.newString))
      .finish();
}
