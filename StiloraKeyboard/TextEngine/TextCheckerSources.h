#pragma once
// The spell checker's part in the suggestions: whether a text is spelled
// correctly, the completion of the partial word before the cursor and the
// guessed correction of the current word.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextEngineContext.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/spellcheck/SpellChecker.h"

namespace stilora {

// The checker of the process, shared by the manager, the model-output filter
// and the sources below.
platform::spellcheck::SpellChecker& sharedTextChecker();

// True when the shared checker finds no misspelled word anywhere in `text`
// in `language` ("en", "de", "es").
bool isRealWord(std::string_view text, std::string_view language);

// At most one completion of `word`, the partial word that ends `text`: of the
// checker's completions in the current language's checker language that
// differ from the word and from the text and are real words, the first (the
// checker's best). None without text or word, when suppressed, at the start of
// a sentence, or for a word longer than the text.
std::vector<TextReplacement> textCheckerCompletions(
    const TextEngineContext& context, const platform::spellcheck::SpellChecker& checker,
    const std::optional<std::string>& text, const std::optional<std::string>& word,
    Range<CharacterPosition> range, bool suppressed, bool atSentenceStart);

// At most one guessed correction of `word` in `language` (a checker
// language such as "en_US"): of the guesses that differ from the word and are
// real words in the current language, the first (the checker's best). The
// record keeps the host's text as its context with the cursor's place in it.
std::vector<TextReplacement> textCheckerGuesses(const TextEngineContext& context,
                                                const platform::spellcheck::SpellChecker& checker,
                                                const std::optional<std::string>& word,
                                                Range<CharacterPosition> range, bool suppressed,
                                                TextReplacementAnchor anchor,
                                                std::string_view language);

}  // namespace stilora
