/*
 * Places a server answer for one sentence at a position in a larger text and turns its edits into
 * replacement records. The constructor counts the characters of both texts once; offset() and
 * starting() then move the ranges using those counts. Edit offsets count characters from the start
 * of the sentence, so textReplacements() checks them against the sentence itself and only then
 * adds its position. The gap functions decide on and build the space that separates a sentence
 * from what follows.
 */
#include "StiloraKeyboard/TextEngine/Autocorrections.h"

#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/TextEngine/detail/Hasher.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/NumberText.h"

namespace stilora {
namespace {

namespace text = platform::text;

// Looks at the first scalar only; an empty view is not numeric.
bool isNumeric(std::string_view character) {
  const std::optional<char32_t> first = text::firstScalar(character);
  return first && text::isDecimalDigit(*first);
}

}  // namespace

// Members initialize in the order they are declared, so `result` must stay declared after the
// fields copied from `answer`, or they would read a moved-from value.
Autocorrections::Autocorrections(std::string sentence, CharacterPosition start,
                                 AutocorrectionAPIClient::Result answer)
    : originalText(std::move(sentence)),
      correctedText(answer.correctedText),
      edits(answer.edits),
      score(answer.score),
      result(std::move(answer)),
      originalCount_(keyboardkit::length(originalText)),
      correctedCount_(keyboardkit::length(correctedText)) {
  originalRange = Range<CharacterPosition>(start, start + originalCount_);
  correctedRange = Range<CharacterPosition>(start, start + correctedCount_);
}

Autocorrections Autocorrections::offset(int64_t n) const {
  Autocorrections out = *this;
  out.originalRange = originalRange.rangeOffset(n);
  const CharacterPosition lower = out.originalRange.lowerBound();
  out.correctedRange = Range<CharacterPosition>(lower, lower + correctedCount_);
  return out;
}

Autocorrections Autocorrections::starting(CharacterPosition start) const {
  return offset(start.rawValue - originalRange.lowerBound().rawValue);
}

std::vector<TextReplacement> Autocorrections::textReplacements(
    TextReplacementAnchor anchor, const std::optional<SharedText>& context) const {
  std::vector<TextReplacement> out;
  if (edits.empty()) return out;
  const std::optional<float> value = text::toFloat(score);
  const SharedText recordContext = context ? *context : SharedText(originalText);
  // Byte offsets of the character boundaries. An edit may end at the sentence's count, so the end
  // of the text needs an entry too.
  const std::vector<std::size_t> bounds = text::characterBoundaries(originalText);
  const CharacterPosition lower = originalRange.lowerBound();
  for (const AutocorrectionAPIClient::Edit& edit : edits) {
    const std::string oldText = edit.oStr.value_or("");
    Range<CharacterPosition> range(lower, lower);
    if (edit.oStart && edit.oEnd) {
      const int64_t start = *edit.oStart;
      const int64_t end = *edit.oEnd;
      if (start < 0 || end < start || end > originalCount_) continue;
      const std::size_t from = bounds[static_cast<std::size_t>(start)];
      const std::string_view found =
          std::string_view(originalText).substr(from, bounds[static_cast<std::size_t>(end)] - from);
      if (!text::equalsCanonically(found, oldText)) continue;
      range = Range<CharacterPosition>(lower + start, lower + end);
    } else if (!oldText.empty()) {
      continue;
    }
    out.emplace_back(range, anchor, oldText, edit.cStr.value_or(""),
                     TextReplacementType::serverCorrection(edit.type), value, recordContext);
  }
  return out;
}

std::string Autocorrections::debugDescription() const {
  return "SentenceCorrections(" + originalText + ")";
}

bool needsSentenceGap(std::string_view sentence, std::optional<std::string_view> following) {
  if (!following || following->empty() || text::isWhitespaceCharacter(*following)) return false;
  if (isNumeric(*following)) {
    const std::vector<std::string_view> chars = text::characters(sentence);
    // "No." followed by "5" still gets a gap, because "o" is no digit. The size check protects the
    // look at the character before the period.
    if (chars.size() >= 2 && chars.back() == "." && isNumeric(chars[chars.size() - 2]))
      return false;
  }
  return true;
}

TextReplacement sentenceGapReplacement(const Range<CharacterPosition>& sentenceRange,
                                       TextReplacementAnchor anchor, std::optional<float> score,
                                       std::optional<SharedText> text) {
  // The range is empty, so nothing is replaced: a sentence at 10 to 20 gets its space at 20.
  const CharacterPosition end = sentenceRange.upperBound();
  return TextReplacement(Range<CharacterPosition>(end, end), anchor, "", " ",
                         TextReplacementType::serverCorrection("R:ORTH"), score, std::move(text));
}

}  // namespace stilora

std::size_t std::hash<stilora::Autocorrections>::operator()(
    const stilora::Autocorrections& value) const noexcept {
  // Score and result stay out because equality ignores them, and equal values must hash alike.
  stilora::detail::Hasher hasher;
  hasher.combine(value.originalText)
      .combine(value.originalRange)
      .combine(value.correctedText)
      .combine(value.correctedRange)
      .combine(value.edits.size());
  for (const auto& edit : value.edits) hasher.combine(edit);
  return hasher.finish();
}
