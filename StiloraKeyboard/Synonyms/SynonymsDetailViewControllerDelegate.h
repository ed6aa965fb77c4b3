#pragma once

// What the synonyms panel asks of the keyboard: contextual synonyms for the
// words of its sentences, the answers kept so far, the replacement of a word
// in the host text, and closing.

#include <string>

#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "TranslationKit/Dialects/LanguageKey.h"

namespace stilora {

class SynonymsDetailViewController;

class SynonymsDetailViewControllerDelegate {
 public:
  virtual ~SynonymsDetailViewControllerDelegate() = default;
  // `range` is the sentence's place in the panel's whole text.
  virtual void synonymsDetailViewControllerFetchContextualSynonyms(
      SynonymsDetailViewController& panel, const Word& word, const std::string& sentence,
      const keyboardkit::StringIndexRange& range, translationkit::LanguageKey language) = 0;
  // The answers stored for the sentence; empty when there are none.
  virtual SynonymsCache::WordSynonyms synonymsDetailViewControllerContextualSynonyms(
      SynonymsDetailViewController& panel, const std::string& sentence) = 0;
  virtual void synonymsDetailViewControllerApply(SynonymsDetailViewController& panel,
                                                 const TextReplacement& replacement) = 0;
  virtual void synonymsDetailViewControllerDidDismiss(SynonymsDetailViewController& panel) = 0;
};

}  // namespace stilora
