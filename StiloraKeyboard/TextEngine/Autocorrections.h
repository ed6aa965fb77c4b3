#pragma once

// The server's answer for one sentence, placed in some text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/AutocorrectionAPIClient.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"

namespace stilora {

struct Autocorrections {
  // Placed at `start`: the sentence spans start ..< start + its count, the
  // corrected sentence start ..< start + the count of its text.
  Autocorrections(std::string sentence, CharacterPosition start,
                  AutocorrectionAPIClient::Result result);

  std::string originalText;
  Range<CharacterPosition> originalRange;
  std::string correctedText;
  Range<CharacterPosition> correctedRange;
  std::vector<AutocorrectionAPIClient::Edit> edits;
  // As the server wrote it.
  std::string score;
  AutocorrectionAPIClient::Result result;

  // The same answer n characters further on.
  Autocorrections offset(int64_t n) const;
  // The same answer placed at `start`.
  Autocorrections starting(CharacterPosition start) const;

  // One record per edit that matches the sentence, in the order of the
  // edits. An edit is used only when 0 ≤ oStart ≤ oEnd ≤ the sentence's
  // count and the characters there are canonically equal to its old text
  // (absent counts as ""); an edit without offsets becomes an insertion at
  // the sentence's start, and only when its old text is empty. Any other
  // edit would make the editor replace text the server never saw, so it is
  // skipped. Records carry `context`, or the sentence when it is absent.
  std::vector<TextReplacement> textReplacements(TextReplacementAnchor anchor,
                                                const std::optional<SharedText>& context) const;

  // "SentenceCorrections(<sentence>)".
  std::string debugDescription() const;

  // Score and result are not compared.
  friend bool operator==(const Autocorrections& a, const Autocorrections& b) {
    return a.originalText == b.originalText && a.originalRange == b.originalRange &&
           a.correctedText == b.correctedText && a.correctedRange == b.correctedRange &&
           a.edits == b.edits;
  }

 private:
  // Character counts of the two texts, kept so that moving a value costs no
  // walk over its text.
  int64_t originalCount_ = 0;
  int64_t correctedCount_ = 0;
};

// Whether a space must be inserted after `sentence` because `following`, the
// character that comes right after it in the text, is neither white space
// nor the rest of a number the sentence splitter cut at its decimal point
// ("It is 3." followed by "5"). Nothing follows: no gap.
bool needsSentenceGap(std::string_view sentence, std::optional<std::string_view> following);

// The record that inserts that space at the end of a sentence placed at
// `sentenceRange` in `text`.
TextReplacement sentenceGapReplacement(const Range<CharacterPosition>& sentenceRange,
                                       TextReplacementAnchor anchor, std::optional<float> score,
                                       std::optional<SharedText> text);

}  // namespace stilora

template <>
struct std::hash<stilora::Autocorrections> {
  std::size_t operator()(const stilora::Autocorrections& value) const noexcept;
};
