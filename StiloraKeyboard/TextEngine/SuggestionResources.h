#pragma once
// The suggestions made from the per-language resource lists: the initial
// predictions of an empty field, the placeholders that fill the prediction
// bar, and the common corrections of misspelled words. The lists are read on
// first use and cached for the process, each keyed by the language it was
// read for, so that a change of keyboard language never offers one
// language's words in another.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "StiloraKeyboard/TextEngine/WordList.h"
#include "platform/files/Bundle.h"

namespace stilora {

class SuggestionResources {
 public:
  // Reads from `bundle`, or from the main bundle when none is given.
  explicit SuggestionResources(std::optional<platform::files::Bundle> bundle = std::nullopt);

  // The caches of the keyboard process.
  static SuggestionResources& shared();

  // One record per initial prediction of the current language, in order: an
  // insertion at the cursor (0..<0, "" replaced), the word as listed, score
  // -1. The list is read again when the language differs from the one it was
  // read for or the context's language-changed flag was set (the flag is
  // cleared).
  std::vector<TextReplacement> initialPredictions(TextEngineContext& context);
  // Empties the initial predictions, so that the next call reads them again.
  void clearInitialPredictions();

  // One record per placeholder of the current language, replacing
  // `previousString` at `range`, the word adapted to the shift state, score
  // -1. None without a previous string or when suppressed.
  std::vector<TextReplacement> predictionPlaceholders(
      const TextEngineContext& context, const std::optional<std::string>& previousString,
      Range<CharacterPosition> range, bool suppressed);

  // Reads the language's corrections unless they are cached; a missing or
  // unusable file leaves them absent, to be tried again at the next call.
  void loadCorrections(std::string_view languageCode);
  // The cached corrections of a language.
  std::shared_ptr<const CorrectionTable> corrections(std::string_view languageCode) const;
  // The cached correction of `word` (exact, case-sensitive) in the current
  // language: replaces the word at `range`, the correction trimmed and adapted
  // to the shift state, score 1.
  std::optional<TextReplacement> commonCorrection(const TextEngineContext& context,
                                                  const std::string& word,
                                                  Range<CharacterPosition> range) const;

 private:
  platform::files::Bundle bundle() const;
  std::vector<std::string> list(std::string_view languageCode, std::string_view name) const;

  std::optional<platform::files::Bundle> bundle_;
  mutable std::mutex mutex_;
  std::vector<std::string> initialPredictions_;
  std::optional<std::string> initialPredictionsLanguage_;
  std::map<std::string, std::vector<std::string>, std::less<>> placeholders_;
  std::map<std::string, std::shared_ptr<const CorrectionTable>, std::less<>> corrections_;
};

// The keyboard's calls, on the process's caches.
std::vector<TextReplacement> initialPredictions(TextEngineContext& context);
std::vector<TextReplacement> predictionPlaceholders(
    const TextEngineContext& context, const std::optional<std::string>& previousString,
    Range<CharacterPosition> range, bool suppressed);
void loadCorrections(const TextEngineContext& context);

}  // namespace stilora
