#pragma once

// Sentence, word and line segmentation by ICU's break rules (UAX #29 and
// UAX #14), reported as byte ranges. `locale` is an ICU/BCP 47 identifier;
// the empty string is the root locale. Every function may be called from
// any thread.

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/text/ByteRange.h"

namespace platform::text {

// Every sentence segment in order. Together they cover the whole text; a
// segment keeps its trailing white space and line breaks.
std::vector<ByteRange> sentenceRanges(std::string_view text, std::string_view locale = {});

// Every word-break segment in order (words, runs of spaces, punctuation),
// together covering the whole text.
std::vector<ByteRange> wordSegmentRanges(std::string_view text, std::string_view locale = {});

// The word tokens: the word-break segments that hold a letter or a decimal
// digit. "don't" is one token, "3.50" is one token.
std::vector<ByteRange> wordTokenRanges(std::string_view text, std::string_view locale = {});

// A place where a line may end: after the byte at `offset - 1`. A mandatory
// break follows a line separator (LF, CR LF, U+2028, ...).
struct LineBreak {
  std::size_t offset = 0;
  bool mandatory = false;

  auto operator<=>(const LineBreak&) const = default;
};

// Every line-break opportunity in order; the end of a non-empty text is
// always the last one.
std::vector<LineBreak> lineBreakOpportunities(std::string_view text, std::string_view locale = {});

}  // namespace platform::text
