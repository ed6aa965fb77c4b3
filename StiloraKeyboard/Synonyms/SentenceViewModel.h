#pragma once

// One page of the synonyms panel: a sentence of the host text, its
// candidate words and which of them the user chose.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/Synonyms/Synonym.h"

namespace stilora {

class SentenceViewModelable;

// Told when `words` or `isLoading` change, so that the page redraws.
class SentenceViewModelDelegate {
 public:
  virtual ~SentenceViewModelDelegate() = default;
  virtual void sentenceViewModelDidChange(SentenceViewModelable& model) = 0;
};

// Told the synonyms of the word just selected (empty when the selection
// was cleared).
class SentenceViewModelSelectionDelegate {
 public:
  virtual ~SentenceViewModelSelectionDelegate() = default;
  virtual void sentenceViewModel(SentenceViewModelable& model,
                                 const std::vector<Synonym>& didSelectWordWithSynonyms) = 0;
};

class SentenceViewModelable {
 public:
  virtual ~SentenceViewModelable() = default;
  std::weak_ptr<SentenceViewModelDelegate> delegate;

  virtual const keyboardkit::StringIndexRange& range() const = 0;
  virtual const std::string& text() const = 0;
  virtual const std::vector<Word>& words() const = 0;
  virtual void setWords(std::vector<Word> words) = 0;
  // The words that have synonyms, in order.
  std::vector<Word> wordsWithSynonyms() const;
  virtual const std::optional<Word>& selectedWord() const = 0;
  virtual void setSelectedWord(std::optional<Word> word) = 0;
  virtual bool isLoading() const = 0;
  virtual void setLoading(bool loading) = 0;
  // `position` is the UTF-16 index of a tap in the sentence, `textLength`
  // the UTF-16 length of the drawn text.
  virtual void selectWord(int64_t position, int64_t textLength) = 0;
};

class SentenceViewModel : public SentenceViewModelable {
 public:
  SentenceViewModel(keyboardkit::StringIndexRange range, std::string text, std::vector<Word> words,
                    std::weak_ptr<SentenceViewModelSelectionDelegate> selectionDelegate);

  const keyboardkit::StringIndexRange& range() const override { return range_; }
  const std::string& text() const override { return text_; }
  const std::vector<Word>& words() const override { return words_; }
  // A page is loading while it has no words.
  void setWords(std::vector<Word> words) override;
  const std::optional<Word>& selectedWord() const override { return selectedWord_; }
  void setSelectedWord(std::optional<Word> word) override { selectedWord_ = std::move(word); }
  bool isLoading() const override { return isLoading_; }
  void setLoading(bool loading) override;
  void selectWord(int64_t position, int64_t textLength) override;

  std::weak_ptr<SentenceViewModelSelectionDelegate> selectionDelegate;

 private:
  void notifyChange();
  void notifySelection(const std::vector<Synonym>& synonyms);

  keyboardkit::StringIndexRange range_;
  std::string text_;
  std::vector<Word> words_;
  std::optional<Word> selectedWord_;
  bool isLoading_ = true;
};

}  // namespace stilora
