#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"

namespace stilora {

std::optional<TextReplacement> systemLexiconReplacement(const LexiconShortcutInput& input) {
  if (!input.word || !input.range) return std::nullopt;
  if (input.autocorrectionType == platform::host::AutocorrectionType::no) return std::nullopt;
  if (input.spellCheckingType == platform::host::SpellCheckingType::no) return std::nullopt;
  if (!input.characterLayout || !input.lexicon) return std::nullopt;
  for (const auto& entry : input.lexicon->entries) {
    if (entry.userInput == *input.word && entry.userInput != entry.documentText) {
      return TextReplacement(*input.range, TextReplacementAnchor::relativeToCursor, *input.word,
                             entry.documentText, TextReplacementType::systemPrediction(), 0.5f);
    }
  }
  return std::nullopt;
}

}  // namespace stilora
