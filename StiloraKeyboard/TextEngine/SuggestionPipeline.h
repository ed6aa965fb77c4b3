#pragma once
// Steps of the local suggestion pipeline that read only what they are
// given, so that they run on the predictions queue without touching the
// controller, the key layout or the host.
#include <memory>
#include <optional>
#include <string>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "KeyboardKit/Text/Range.h"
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

}  // namespace stilora
