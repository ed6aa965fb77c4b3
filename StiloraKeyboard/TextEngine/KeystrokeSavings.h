#pragma once
// Keystroke savings as the keyboard's prediction bar gives them: every typed
// character is one key; taking a suggestion costs one key and enters the
// word and the space after it; a suggestion matches when it equals the word
// ignoring case; punctuation around a word and capitals are typed. Each line
// is a fresh text.

#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/OnDeviceModels.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"

namespace stilora {

// Up to three suggested words for the text before the cursor, whose last
// `prefix` characters are the partial word.
using SuggestWords =
    std::function<std::vector<std::string>(const std::string& text, const std::string& prefix)>;

struct KeystrokeCount {
  size_t characters = 0;
  size_t keys = 0;
  size_t words = 0;
  size_t wordsBeforeFirstLetter = 0;  // taken before any of their letters was typed
  // 1 - keys / characters, in percent.
  double savings() const {
    return characters == 0
               ? 0
               : 100.0 * (1.0 - static_cast<double>(keys) / static_cast<double>(characters));
  }
  double keysPerWord() const {
    return words == 0 ? 0 : static_cast<double>(keys) / static_cast<double>(words);
  }
  double predictedBeforeFirstLetter() const {
    return words == 0
               ? 0
               : 100.0 * static_cast<double>(wordsBeforeFirstLetter) / static_cast<double>(words);
  }
};

// The first three predictions of the models for a host text that is what
// was typed so far (`context.before`), the partial word replaced in place.
template <typename Context>
SuggestWords modelSuggestions(const OnDeviceModels& models, Context& context) {
  return [&models, &context](const std::string& text, const std::string& prefix) {
    context.before = text;
    std::vector<std::string> out;
    const auto length = static_cast<int64_t>(platform::text::characterCount(prefix));
    for (const auto& p : models.modelPredictions(
             text, prefix, keyboardkit::Range<keyboardkit::CharacterPosition>(-length, 0),
             keyboardkit::Range<keyboardkit::CharacterPosition>(0, 0), false))
      if (out.size() < 3) out.push_back(p.newString);
    return out;
  };
}

inline std::vector<std::string> whitespaceWords(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

inline bool isTypedPunctuation(std::string_view character) {
  return character.size() == 1 && std::ispunct(static_cast<unsigned char>(character[0])) &&
         character != "'";
}

inline KeystrokeCount countKeystrokes(const std::vector<std::string>& lines,
                                      const SuggestWords& suggest) {
  KeystrokeCount count;
  for (const auto& line : lines) {
    std::string text;
    const auto tokens = whitespaceWords(line);
    for (size_t t = 0; t < tokens.size(); ++t) {
      const auto all = platform::text::characters(tokens[t]);
      const bool last = t + 1 == tokens.size();
      count.characters += all.size() + (last ? 0 : 1);
      size_t begin = 0, end = all.size();
      while (begin < end && isTypedPunctuation(all[begin])) ++begin;
      while (end > begin && isTypedPunctuation(all[end - 1])) --end;
      for (size_t i = 0; i < begin; ++i) text += all[i];
      count.keys += begin;
      std::string word;
      for (size_t i = begin; i < end; ++i) word += all[i];
      const std::string folded = platform::text::lowercased(word);
      std::string prefix;
      bool tapped = false;
      if (!word.empty()) ++count.words;
      // Once the whole word is typed a tap saves nothing.
      for (size_t k = begin; k < end && !word.empty(); ++k) {
        for (const auto& candidate : suggest(text + prefix, prefix))
          tapped = tapped || platform::text::lowercased(candidate) == folded;
        if (tapped) {
          if (k == begin) ++count.wordsBeforeFirstLetter;
          break;
        }
        prefix += all[k];
        ++count.keys;
      }
      count.keys += tapped ? 1 : 0;
      text += word;
      for (size_t i = end; i < all.size(); ++i) text += all[i];
      count.keys += all.size() - end;
      if (!last) {
        text += " ";
        count.keys += tapped ? 0 : 1;
      }
    }
  }
  return count;
}

}  // namespace stilora
