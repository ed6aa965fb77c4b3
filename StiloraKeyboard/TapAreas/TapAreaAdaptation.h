#pragma once
// Bigger keys for likely next letters: a per-language table of next-letter
// probabilities after the last one or two letters of a word, turned into
// one tap-area adjustment per key of the layout shown.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Bundle.h"
#include "platform/host/TextInputTraits.h"

namespace stilora {

class TapAreaAdaptation {
 public:
  // Next character → probability.
  using Table = std::map<std::string, float, std::less<>>;
  // Context (the last letters of a word, "" for a word's start) → table.
  using Matrix = std::map<std::string, Table, std::less<>>;
  using Adjustments = std::map<std::string, double>;

  // The host keyboard types that get no adjustment: the pads and the
  // e-mail and URL fields.
  static const std::vector<platform::host::KeyboardType>& excludedKeyboardTypes();

  // The table as JSON; absent when it is not an object of objects of
  // finite non-negative numbers that fit a 32-bit float.
  static std::optional<Matrix> parse(std::string_view json);

  // Reads "<languageCode>/char_probability_matrix.json" of `bundle`. A
  // missing, unreadable or refused file (an unsafe code, a bad value)
  // leaves the matrix as it was, empty at first, so that adaptation is off.
  bool load(const platform::files::Bundle& bundle, std::string_view languageCode);
  const Matrix& matrix() const { return matrix_; }
  void setMatrix(Matrix matrix) { matrix_ = std::move(matrix); }

  // The table for the word that `beforeCursor` ends in: its last two
  // letters, else its last one, else the word start; empty when none is
  // known.
  const Table& contextTable(std::string_view beforeCursor) const;

  // One adjustment per key of `keys`, in steps of `strength`: below the
  // median score −1, up to a third of the way to the top 0, then +1, then
  // +2; keys without a score 0. Empty when nothing scores.
  static Adjustments adjustments(const Table& probabilities, const std::vector<std::string>& keys,
                                 double strength);

  // The adjustments for typing after `beforeCursor` into a field of `type`
  // on a layout of `keys`; empty for an excluded type.
  Adjustments adjustmentsFor(std::string_view beforeCursor,
                             std::optional<platform::host::KeyboardType> type,
                             const std::vector<std::string>& keys, double strength) const;

 private:
  Matrix matrix_;
};

// The last piece of the lower-cased `text` split at word separators
// (controls, digits, symbols, punctuation, white space).
std::string currentWordForTapAreas(std::string_view text);

}  // namespace stilora
