/*
 * Holds one sentence's words and its selection, and tells two weakly held delegates: one of new
 * words and loading changes, the other of the synonyms to show. Each selectWord() call ends in one
 * report to the selection delegate, if it is still alive, whether or not the selection changed.
 */
#include "StiloraKeyboard/Synonyms/SentenceViewModel.h"

namespace stilora {

std::vector<Word> SentenceViewModelable::wordsWithSynonyms() const {
  std::vector<Word> result;
  for (const auto& word : words()) {
    if (!word.synonyms.empty()) {
      result.push_back(word);
    }
  }
  return result;
}

SentenceViewModel::SentenceViewModel(
    keyboardkit::StringIndexRange range, std::string text, std::vector<Word> words,
    std::weak_ptr<SentenceViewModelSelectionDelegate> selectionDelegate)
    : selectionDelegate(std::move(selectionDelegate)),
      range_(range),
      text_(std::move(text)),
      words_(std::move(words)) {}

void SentenceViewModel::setWords(std::vector<Word> words) {
  words_ = std::move(words);
  // An empty list counts as still loading.
  isLoading_ = words_.empty();
  notifyChange();
}

void SentenceViewModel::setLoading(bool loading) {
  isLoading_ = loading;
  notifyChange();
}

void SentenceViewModel::notifyChange() {
  if (auto listener = delegate.lock()) {
    listener->sentenceViewModelDidChange(*this);
  }
}

void SentenceViewModel::notifySelection(const std::vector<Synonym>& synonyms) {
  if (auto listener = selectionDelegate.lock()) {
    listener->sentenceViewModel(*this, synonyms);
  }
}

// A tap within the text but outside every word with synonyms keeps the old selection and reports
// it again. For a word at 4 with length 5, positions 4 to 8 select it and 9 does not.
void SentenceViewModel::selectWord(int64_t position, int64_t textLength) {
  if (position >= textLength) {
    selectedWord_.reset();
    notifySelection({});
    return;
  }
  bool insideSelection = selectedWord_ && position >= selectedWord_->range.location &&
                         position < selectedWord_->range.location + selectedWord_->range.length;
  if (!insideSelection) {
    for (const auto& word : words_) {
      if (word.synonyms.empty()) {
        continue;
      }
      auto start = word.range.location;
      // The first comparison lets a word of length 0 be chosen at its start.
      if (position == start || (start <= position && position < start + word.range.length)) {
        selectedWord_ = word;
        break;
      }
    }
  }
  notifySelection(selectedWord_ ? selectedWord_->synonyms : std::vector<Synonym>{});
}

}  // namespace stilora
