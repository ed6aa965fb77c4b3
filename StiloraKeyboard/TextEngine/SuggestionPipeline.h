#pragma once
// Steps of the local suggestion pipeline that read only what they are
// given, so that they run on the predictions queue without touching the
// controller, the key layout or the host.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/KeyLayouts/ShiftCondition.h"
#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
#include "StiloraKeyboard/TextEngine/HostTextAccess.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/host/Lexicon.h"
#include "platform/host/TextInputTraits.h"

namespace stilora {

// What the system-lexicon shortcut reads, taken on the main thread.
struct LexiconShortcutInput {
  std::optional<std::string> word;
  std::optional<keyboardkit::Range<keyboardkit::CharacterPosition>> range;
  // The host field's traits; absent when the host does not answer.
  std::optional<platform::host::AutocorrectionType> autocorrectionType;
  std::optional<platform::host::SpellCheckingType> spellCheckingType;
  // The key layout is a character layout (not the number pad, and present).
  bool characterLayout = false;
  std::shared_ptr<const platform::host::Lexicon> lexicon;
};

// The first lexicon entry typed exactly as the current word (and not mapped
// to itself) as a system prediction of score 0.5 at the word's range,
// anchored to the cursor; none when the field turns autocorrection or
// spell checking off, the layout is not a character layout, or there is no
// word, range, lexicon or such entry.
std::optional<TextReplacement> systemLexiconReplacement(const LexiconShortcutInput& input);

// What a pipeline run reads of the host, the keys and the controller, taken
// on the main thread before the run is queued. The run reads nothing else
// that main may change meanwhile.
struct PipelineSnapshot {
  std::string before;
  std::string selected;
  std::string after;
  // The host reports text (for a window that is empty).
  bool hasText = false;
  std::optional<keyboardkit::CursorPosition> cursorInKnownText;
  // The field's traits; absent when the host does not answer.
  std::optional<platform::host::AutocorrectionType> autocorrectionType;
  std::optional<platform::host::SpellCheckingType> spellCheckingType;
  std::optional<bool> isSecureTextEntry;
  std::shared_ptr<const platform::host::Lexicon> lexicon;
  // The key layout is a character layout, with these key identifiers.
  bool characterLayout = false;
  std::vector<std::string> keyIdentifiers;
  // Absent without keys.
  std::optional<keyboardkit::ShiftCondition> shiftCondition;
  std::string languageCode = "en";

  // The field turns autocorrection or spell checking off, or is a secure
  // entry: nothing of it is checked, locally or on the server.
  bool hostForbidsChecking() const;
  // The window's text; absent when it is empty and the host reports none.
  std::optional<std::string> currentText() const;
};

// The host text of a snapshot, for the engine's readers on the queue.
class SnapshotText : public HostTextAccess {
 public:
  explicit SnapshotText(const PipelineSnapshot& snapshot) : snapshot_(snapshot) {}
  std::optional<std::string> currentText() const override { return snapshot_.currentText(); }
  std::string beforeInput() const override { return snapshot_.before; }
  std::string selectedInput() const override { return snapshot_.selected; }
  std::string afterInput() const override { return snapshot_.after; }
  std::optional<CurrentWord> currentWord(std::string_view allowedCharacters) const override;
  std::optional<keyboardkit::CursorPosition> cursorInKnownText() const override {
    return snapshot_.cursorInKnownText;
  }

 private:
  const PipelineSnapshot& snapshot_;
};

// `text` adapted to a shift condition: caps upper-cases it, shift
// capitalises its first white-space-separated piece (the rest unchanged);
// spaces and tabs trimmed from both ends first when asked.
std::string applyShiftCondition(std::string_view text,
                                std::optional<keyboardkit::ShiftCondition> condition,
                                bool trimmingWhitespace);

// The sources of one pipeline run, in the order the run asks them. Each
// gives nothing when its resource or model is missing.
struct SuggestionSources {
  using Records = std::vector<TextReplacement>;
  using OptionalText = std::optional<std::string>;
  using WordRange = keyboardkit::Range<keyboardkit::CharacterPosition>;

  // The allowed characters of the two models' configurations ("" while
  // none is loaded).
  std::string correctionAllowedCharacters;
  std::string predictionAllowedCharacters;

  std::function<Records()> initialPredictions;
  std::function<std::optional<TextReplacement>(const OptionalText& word,
                                               const std::optional<WordRange>& range)>
      userDictionaryCorrection;
  std::function<std::optional<TextReplacement>(const LexiconShortcutInput& input)>
      systemLexiconReplacement;
  // The corrections list's entry for exactly `word`.
  std::function<std::optional<TextReplacement>(const std::string& word, WordRange range)>
      correctionsList;
  std::function<Records(const OptionalText& sentence, const OptionalText& word,
                        const std::optional<WordRange>& range, TextReplacementAnchor anchor,
                        bool startsSentence)>
      modelCorrections;
  std::function<Records(const OptionalText& input, const OptionalText& word,
                        const std::optional<WordRange>& range, WordRange insertionRange,
                        bool startsSentence)>
      modelPredictions;
  std::function<Records(const OptionalText& text, const OptionalText& word, WordRange range,
                        bool suppressed, bool atSentenceStart)>
      textCheckerCompletions;
  std::function<Records(const OptionalText& word, WordRange range, bool suppressed,
                        TextReplacementAnchor anchor, std::string_view language)>
      textCheckerGuesses;
  std::function<Records(const OptionalText& previousString, WordRange range, bool suppressed)>
      predictionPlaceholders;
};

// The local suggestions for the snapshot: nothing when the host forbids
// checking; the initial predictions, all of them, for an empty text before
// the cursor; otherwise the user dictionary, the system lexicon, (when the
// cursor touches a word) the corrections list and the model's first
// correction, the model's predictions and the checker's completions unless
// the model correction offers the same text, the checker's guesses and the
// placeholders, with duplicates removed, at most three.
std::vector<TextReplacement> collectSuggestions(const PipelineSnapshot& snapshot,
                                                const SuggestionSources& sources);

// Keeps the order and drops each record whose previous text, new text and
// range equal those of an earlier kept one.
std::vector<TextReplacement> removeDuplicateSuggestions(std::vector<TextReplacement> records);

}  // namespace stilora
