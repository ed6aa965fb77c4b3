/*
 * Turns the text before the cursor into one adjustment per key. A language's JSON goes through
 * parse, and load replaces the matrix only once the whole file has been accepted. For each request
 * adjustmentsFor first drops the excluded field types, then contextTable picks the table for the
 * end of the current word, and adjustments ranks the keys' scores around their median. The table
 * is a reference into the matrix, so it must not be kept across a load or setMatrix.
 */
#include "StiloraKeyboard/TapAreas/TapAreaAdaptation.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"

namespace stilora {

namespace {

// Apostrophes are punctuation and do separate, so "don't" leaves "t" as the current word. Letters
// and combining marks reach the default, so a decomposed accent stays with its letter.
bool isWordSeparator(UChar32 c) {
  if (c == 0x85 || (c >= 0x09 && c <= 0x0D)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

// A static object, so that contextTable can return a reference to it that outlives the call.
const TapAreaAdaptation::Table& emptyTable() {
  static const TapAreaAdaptation::Table empty;
  return empty;
}

}  // namespace

const std::vector<platform::host::KeyboardType>& TapAreaAdaptation::excludedKeyboardTypes() {
  using T = platform::host::KeyboardType;
  static const std::vector<T> types{
      T::decimalPad, T::emailAddress, T::numbersAndPunctuation, T::asciiCapableNumberPad,
      T::URL,        T::numberPad,    T::namePhonePad,          T::phonePad};
  return types;
}

std::optional<TapAreaAdaptation::Matrix> TapAreaAdaptation::parse(std::string_view json) {
  // The false argument turns off exceptions: bad JSON comes back as a discarded value, tested on
  // the next line.
  const auto document = nlohmann::json::parse(json, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  Matrix matrix;
  for (const auto& [context, next] : document.items()) {
    if (!next.is_object()) return std::nullopt;
    Table table;
    for (const auto& [character, value] : next.items()) {
      if (!value.is_number()) return std::nullopt;
      const double p = value.get<double>();
      // The range is tested on the double because converting a value beyond float's range is
      // undefined; 1e39, for one, exceeds the maximum of about 3.4e38.
      if (!std::isfinite(p) || p < 0 || p > std::numeric_limits<float>::max()) return std::nullopt;
      table.emplace(character, static_cast<float>(p));
    }
    matrix.emplace(context, std::move(table));
  }
  return matrix;
}

bool TapAreaAdaptation::load(const platform::files::Bundle& bundle, std::string_view languageCode) {
  // The code becomes part of a path: only a plain name is looked up.
  if (languageCode.empty() || !platform::files::Bundle::isSafeResourceName(languageCode) ||
      languageCode.find('/') != std::string_view::npos)
    return false;
  const auto path =
      bundle.pathForResource(std::string(languageCode) + "/char_probability_matrix", "json");
  if (!path) return false;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  auto parsed = parse(text.str());
  if (!parsed) return false;
  // Assigned last, after every early return, so a refused file cannot leave a half-read matrix.
  matrix_ = std::move(*parsed);
  return true;
}

std::string currentWordForTapAreas(std::string_view text) {
  const std::string lower = platform::text::lowercased(text);
  // The piece after the last separator.
  size_t start = 0;
  int32_t i = 0;
  const auto length = static_cast<int32_t>(lower.size());
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(lower.data(), i, length, c);
    // U8_NEXT has already moved i past the character, so start is the byte after the separator: 5
    // for "saw #th", which leaves "th". Malformed bytes give a negative c and stay in the word. A
    // separator at the very end leaves an empty word.
    if (c >= 0 && isWordSeparator(c)) start = static_cast<size_t>(i);
  }
  return lower.substr(start);
}

const TapAreaAdaptation::Table& TapAreaAdaptation::contextTable(
    std::string_view beforeCursor) const {
  const std::string word = currentWordForTapAreas(beforeCursor);
  const auto bounds = platform::text::trailingCharacterBoundaries(word, 2);
  std::string key = word.substr(bounds.back());
  // Drops the first character on each miss, so "ax" is tried as "ax", "x" and then the empty key,
  // which ends the loop whether or not it is found.
  while (true) {
    if (const auto found = matrix_.find(key); found != matrix_.end()) return found->second;
    if (key.empty()) return emptyTable();
    const auto first = platform::text::leadingCharacterBoundaries(key, 1);
    key = key.substr(first.size() > 1 ? first[1] : key.size());
  }
}

TapAreaAdaptation::Adjustments TapAreaAdaptation::adjustments(const Table& probabilities,
                                                              const std::vector<std::string>& keys,
                                                              double strength) {
  if (probabilities.empty()) return {};
  // Stays parallel to the keys, with an empty entry for a key without a score, while the second
  // list holds just the real scores and can be sorted without losing that pairing.
  std::vector<std::optional<float>> scores;
  std::vector<float> scored;
  for (const auto& key : keys) {
    const auto lower = probabilities.find(platform::text::lowercased(key));
    const auto upper = probabilities.find(platform::text::uppercased(key));
    if (lower == probabilities.end() && upper == probabilities.end()) {
      scores.emplace_back();
      continue;
    }
    // A key whose two cases are one string counts twice.
    const float score = (lower != probabilities.end() ? lower->second : 0.0f) +
                        (upper != probabilities.end() ? upper->second : 0.0f);
    scores.emplace_back(score);
    scored.push_back(score);
  }
  if (scored.empty()) return {};
  std::sort(scored.begin(), scored.end());
  // For an even count this is the upper middle. Scores 0.1, 0.2, 0.3 and 0.9 give a median of 0.3,
  // a step of 0.2 and limits of 0.5 and 0.7, so 0.9 gets twice the strength and 0.3 gets 0.
  const float median = scored[scored.size() / 2];
  const float max = scored.back();
  const float step = (max - median) / 3.0f;
  const float t1 = median + step;
  const float t2 = median + 2.0f * step;
  Adjustments out;
  for (size_t i = 0; i < keys.size(); ++i) {
    double adjustment = 0;
    if (const auto& s = scores[i]) {
      // When the top equals the median, the step is 0 and both limits equal the median, so a key
      // with that score passes all three comparisons and gets twice the strength.
      if (*s < median)
        adjustment = -strength;
      else if (*s < t1)
        adjustment = 0;
      else if (*s < t2)
        adjustment = strength;
      else
        adjustment = 2 * strength;
    }
    out[keys[i]] = adjustment;
  }
  return out;
}

TapAreaAdaptation::Adjustments TapAreaAdaptation::adjustmentsFor(
    std::string_view beforeCursor, std::optional<platform::host::KeyboardType> type,
    const std::vector<std::string>& keys, double strength) const {
  const auto& excluded = excludedKeyboardTypes();
  // An absent type is looked up as the default type, which is not in the list, so it still gets
  // adjustments.
  if (std::find(excluded.begin(), excluded.end(),
                type.value_or(platform::host::KeyboardType::defaultType)) != excluded.end())
    return {};
  return adjustments(contextTable(beforeCursor), keys, strength);
}

}  // namespace stilora
