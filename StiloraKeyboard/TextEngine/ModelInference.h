#pragma once
// What the correction and the prediction model share: the candidate record,
// the masking of the model text, the inference routine (encode, cut and pad,
// run, decode, split into candidates, re-capitalise, score, unescape,
// filter), first-word capitalisation and the sentence-start test.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/ModelConfiguration.h"
#include "StiloraKeyboard/TextEngine/SubwordsEncoder.h"
#include "platform/core/Result.h"
#include "platform/text/CharClass.h"

namespace platform::tflite {
class Interpreter;
}

namespace stilora {

struct ModelOutputItem {
  std::string string;
  // e raised to the model's score: a probability when the model emits
  // log-probabilities.
  float score = 0;

  // Numeric escapes (backslash, decimal digits, ";") replaced by the
  // characters they stand for; the score is unchanged.
  ModelOutputItem unescapingNumericEscapes() const;
  // "ModelOutputItem(string: \"…\", score: …)", for debug lines.
  std::string description() const;

  friend bool operator==(const ModelOutputItem&, const ModelOutputItem&) = default;
};

// The character of one matched escape such as "\233;": any Unicode scalar
// value (surrogates and values above U+10FFFF excepted) gives that
// character; anything else, unparseable digits included, the empty string.
std::string numericEscapeCharacter(std::string_view escape);

// Every character of `text` not wholly in `set` replaced by `maskSymbol`.
std::string masking(std::string_view text, const platform::text::CharSet& set,
                    std::string_view maskSymbol);

// The first white-space-separated piece (spaces and tabs) in the
// capitalised form, the rest unchanged.
std::string capitalizingFirstWord(std::string_view text);

// True when the last word of `text` begins a sentence: nothing but white
// space separates it from the start of the text or from one of "!.?:;".
bool lastWordStartsSentence(std::string_view text);

// Whether a candidate may be offered (no profane word, no misspelling).
using ModelOutputAcceptance = std::function<bool(const ModelOutputItem&)>;

// Runs one model on the masked text and returns its candidates in model
// order. Fails with the runtime's error when the input cannot be copied
// (the input tensor does not hold exactly `inputLength` ids) or the run
// fails; output tensors that cannot be read give the empty list. Candidates
// pair with scores by their position in the model's output; empty ones and
// ones holding a control character are dropped, as are those `accept`
// refuses.
platform::Result<std::vector<ModelOutputItem>> modelOutputItems(
    platform::tflite::Interpreter& interpreter, const ModelConfiguration& configuration,
    const SubwordsEncoder& encoder, std::string_view text, const ModelOutputAcceptance& accept);

// A line for the debug console of development builds, when
// STILORA_MODEL_DEBUG is set; nothing in release builds, and never a log
// file: the lines carry typed text.
void modelDebugLine(const std::function<std::string()>& line);

}  // namespace stilora
