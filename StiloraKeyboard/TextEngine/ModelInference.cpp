/*
 * Runs a text through a TensorFlow Lite model and turns the two output tensors into scored
 * candidate strings. modelOutputItems drives the whole path, from encoding the text to filtering
 * the candidates, and the smaller functions serve its steps or its callers. The interpreter's
 * tensors are shared state: the input has to be filled before invoke, and the outputs are read
 * after it. Scores and candidates are matched by position alone, so nothing may be dropped before
 * they are paired.
 */
#include "StiloraKeyboard/TextEngine/ModelInference.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "KeyboardKit/Text/TextClassification.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Regex.h"
#include "platform/text/Utf8.h"
#include "platform/tflite/Interpreter.h"
#include "platform/tflite/TfLiteError.h"

namespace stilora {
namespace {

using platform::text::CharSet;

// C0 controls, DEL and C1 controls: a suggestion is typed into the host
// field, where these have no business.
bool hasControlCharacter(std::string_view text) {
  // Scalars are tested rather than bytes: É is C3 89 in UTF-8, and its second byte alone would
  // fall into the C1 range.
  for (char32_t scalar : platform::text::scalars(text)) {
    if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) return true;
  }
  return false;
}

const platform::text::Regex& numericEscapePattern() {
  static const platform::text::Regex pattern("\\\\[0-9]+;");
  return pattern;
}

// Splits at every "<EOS>", keeping empty pieces so that each candidate keeps
// the position its score has.
std::vector<std::string> candidatesByPosition(const std::string& decoded) {
  std::vector<std::string> out;
  const std::string_view separator = SubwordsEncoder::endOfSequence;
  size_t from = 0;
  for (size_t at = decoded.find(separator); at != std::string::npos;
       at = decoded.find(separator, from)) {
    out.push_back(decoded.substr(from, at - from));
    from = at + separator.size();
  }
  // The piece after the last marker is added even when it is empty, so "the<EOS>" gives "the" and
  // "", and the result has at least one element.
  out.push_back(decoded.substr(from));
  return out;
}

}  // namespace

std::string numericEscapeCharacter(std::string_view escape) {
  const auto characters = platform::text::characters(escape);
  if (characters.size() < 2) return "";
  // What lies between the first and the last character is taken as the number: "\233;" leaves 233,
  // and "\;" leaves an empty range.
  const char* begin = characters.front().data() + characters.front().size();
  const char* end = characters.back().data();
  if (begin >= end) return "";
  int64_t value = 0;
  auto [rest, error] = std::from_chars(begin, end, value);
  // A number too large for int64_t sets the error, and a character that is no digit leaves rest
  // short of end.
  if (error != std::errc() || rest != end) return "";
  if (value < 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return "";
  return platform::text::fromScalars(std::u32string(1, static_cast<char32_t>(value)));
}

ModelOutputItem ModelOutputItem::unescapingNumericEscapes() const {
  if (string.find('\\') == std::string::npos) return *this;
  ModelOutputItem out = *this;
  std::vector<std::string> escapes;
  for (const auto& match : numericEscapePattern().allMatches(string))
    escapes.emplace_back(match.range.of(string));
  // Each escape is replaced everywhere in the copy, so a repeated one, such as the second "\65;"
  // in "\65;\66;\65;", finds nothing left to replace on its later turn.
  for (const std::string& escape : escapes)
    out.string =
        platform::text::replacingOccurrences(out.string, escape, numericEscapeCharacter(escape));
  return out;
}

std::string ModelOutputItem::description() const {
  std::ostringstream out;
  out << "ModelOutputItem(string: \"" << string << "\", score: " << score << ")";
  return out.str();
}

std::string masking(std::string_view text, const CharSet& set, std::string_view maskSymbol) {
  std::string out;
  out.reserve(text.size());
  // Goes by user-perceived characters: an e with a combining accent becomes one mask symbol if the
  // accent is not in the set, even though the e is.
  for (std::string_view character : platform::text::characters(text)) {
    if (set.contains(character)) {
      out += character;
    } else {
      out += maskSymbol;
    }
  }
  return out;
}

std::string capitalizingFirstWord(std::string_view text) {
  auto pieces = keyboardkit::componentsIncludingSeparators(text, CharSet::whitespaces());
  if (pieces.empty()) return "";
  // The capitalised form also lower-cases the rest of the word, so "mcDonald's farm" becomes
  // "Mcdonald's farm".
  std::string out = platform::text::capitalized(pieces.front());
  for (size_t i = 1; i < pieces.size(); ++i) out += pieces[i];
  return out;
}

bool lastWordStartsSentence(std::string_view text) {
  const auto characters = platform::text::characters(text);
  // Steps back over the last word, then over the white space before it, and judges the character
  // reached. "Hi. There" stops at the full stop and gives true; "x-y" stops at the hyphen and
  // gives false.
  size_t i = characters.size();
  while (i > 0 && !keyboardkit::isWhitespace(characters[i - 1]) &&
         !keyboardkit::isPunctuation(characters[i - 1]))
    --i;
  while (i > 0 && keyboardkit::isWhitespace(characters[i - 1])) --i;
  return i == 0 || keyboardkit::isSentenceEndingPunctuation(characters[i - 1]);
}

platform::Result<std::vector<ModelOutputItem>> modelOutputItems(
    platform::tflite::Interpreter& interpreter, const ModelConfiguration& configuration,
    const SubwordsEncoder& encoder, std::string_view text, const ModelOutputAcceptance& accept) {
  using Items = std::vector<ModelOutputItem>;
  using Outcome = platform::Result<Items>;
  using platform::tflite::TfLiteError;

  const auto characters = platform::text::characters(text);
  const bool oneWord = std::none_of(characters.begin(), characters.end(), [](auto character) {
    return CharSet::whitespacesAndNewlines().containsScalar(
        platform::text::firstScalar(character).value_or(0));
  });
  bool upperStart = false;
  std::string modelText;
  if (!characters.empty()) {
    const std::string_view first = characters.front();
    // The second comparison excludes characters without case: "1" equals its upper-case form but
    // also its lower-case one.
    upperStart =
        platform::text::uppercased(first) == first && platform::text::lowercased(first) != first;
    modelText = platform::text::lowercased(first);
    // The cut uses the length of the original first character, because lower-casing can change the
    // number of bytes.
    modelText += text.substr(first.size());
  }

  // The input tensor's size is checked before any buffer is made, so that a
  // configuration asking for an absurd length fails instead of allocating.
  platform::tflite::Tensor* input = interpreter.inputTensor(0);
  const int64_t n = configuration.inputLength;
  if (input == nullptr || n <= 0 || static_cast<uint64_t>(n) * 4 != input->byteSize()) {
    return Outcome::failure(platform::tflite::makeError(
        TfLiteError::Code::sizeMismatch,
        "the model input does not hold " + std::to_string(n) + " token ids"));
  }
  std::vector<int32_t> ids = encoder.encode(modelText);
  // Keeps the ids nearest the end of the text: with n = 2, the ids 3, 1, 2, 0 become 2, 0.
  if (ids.size() > static_cast<size_t>(n)) ids.erase(ids.begin(), ids.end() - n);
  const size_t padding = static_cast<size_t>(n) - ids.size();
  if (configuration.paddingDirection == "right") {
    ids.insert(ids.end(), padding, 0);
  } else {
    ids.insert(ids.begin(), padding, 0);
  }
  std::vector<std::byte> bytes(ids.size() * sizeof(int32_t));
  std::memcpy(bytes.data(), ids.data(), bytes.size());
  if (auto copied = input->copyFromBuffer(bytes); copied.isFailure())
    return Outcome::failure(*copied.error());
  if (auto ran = interpreter.invoke(); ran.isFailure()) return Outcome::failure(*ran.error());

  const platform::tflite::Tensor* tokens = interpreter.outputTensor(0);
  const platform::tflite::Tensor* scores = interpreter.outputTensor(1);
  if (tokens == nullptr || scores == nullptr) return Outcome::success({});
  const auto tokenValues = tokens->values<int32_t>();
  const auto scoreValues = scores->values<float>();
  // Both element types take four bytes, so a view that does not cover its whole tensor shows as a
  // differing byte count.
  if (tokenValues.size() * 4 != tokens->byteSize() || scoreValues.size() * 4 != scores->byteSize())
    return Outcome::success({});

  auto candidates = candidatesByPosition(encoder.decode(tokenValues));
  if (oneWord && upperStart) {
    for (auto& candidate : candidates) candidate = capitalizingFirstWord(candidate);
  }
  Items items;
  for (size_t i = 0; i < candidates.size() && i < scoreValues.size(); ++i) {
    // The exponential turns a score of -1 into about 0.37 and 0 into 1. Unescaping comes before
    // the checks below because an escape such as "\0;" can itself produce a control character.
    ModelOutputItem item =
        ModelOutputItem{candidates[i], std::exp(scoreValues[i])}.unescapingNumericEscapes();
    if (item.string.empty() || hasControlCharacter(item.string)) continue;
    // An empty accept function lets every remaining candidate through.
    if (accept && !accept(item)) continue;
    items.push_back(std::move(item));
  }
  return Outcome::success(std::move(items));
}

void modelDebugLine([[maybe_unused]] const std::function<std::string()>& line) {
#ifndef NDEBUG
  // Every keystroke forms several lines; a developer asks for them.
  static const bool wanted = std::getenv("STILORA_MODEL_DEBUG") != nullptr;
  // The variable is looked up once, at the first call, so setting it later has no effect. The line
  // is formed only when wanted.
  if (wanted) std::clog << line() << '\n';
#endif
}

}  // namespace stilora
