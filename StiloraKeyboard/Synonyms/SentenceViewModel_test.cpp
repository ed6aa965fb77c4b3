/*
 * Runs the sentence model without a view and checks what it tells its two delegates. One test
 * follows loading and redraw notices as the word list changes; the other taps at UTF-16 positions
 * and compares the new selection with the synonyms reported. A recorder stands on both delegate
 * sides, and each test or case builds a fresh one, so that counts start at zero.
 */
#include "StiloraKeyboard/Synonyms/SentenceViewModel.h"

#include <gtest/gtest.h>

namespace stilora {
namespace {

// Has to be held by a shared_ptr, because the model keeps its delegates as weak_ptr.
struct Recorder : SentenceViewModelDelegate, SentenceViewModelSelectionDelegate {
  void sentenceViewModelDidChange(SentenceViewModelable& model) override {
    // Stores the loading state at the moment of the call, so that the list also shows the order of
    // the changes.
    changes.push_back(model.isLoading());
  }
  void sentenceViewModel(SentenceViewModelable&, const std::vector<Synonym>& synonyms) override {
    selections.push_back(synonyms);
  }
  std::vector<bool> changes;
  std::vector<std::vector<Synonym>> selections;
};

// The length counts bytes, which equals UTF-16 units only for plain ASCII words such as these. It
// is taken before `text` is moved from.
Word word(std::string text, int64_t location, bool withSynonyms) {
  std::vector<Synonym> synonyms;
  if (withSynonyms) synonyms = {{text, text, "adj", 1.0}, {text, text + "er", "adj", 0.5}};
  auto length = static_cast<int64_t>(text.size());
  return {std::move(text), "Adjective", {location, length}, synonyms};
}

TEST(SentenceViewModelTest, WordsDecideLoadingAndTellTheView) {
  auto recorder = std::make_shared<Recorder>();
  SentenceViewModel model({0, 10}, "A big day.", {word("big", 2, false)}, recorder);
  EXPECT_TRUE(model.isLoading());
  model.delegate = recorder;
  // Three notices follow: words end loading (false), an empty list starts it again (true), and the
  // direct call ends it (false).
  model.setWords({word("big", 2, true)});
  model.setWords({});
  model.setLoading(false);
  EXPECT_EQ(recorder->changes, (std::vector<bool>{false, true, false}));
  model.setSelectedWord(word("big", 2, true));  // stores only
  EXPECT_EQ(recorder->changes.size(), 3u);
  // The selected word has synonyms, but the list was emptied above, and only the list counts here.
  EXPECT_TRUE(model.wordsWithSynonyms().empty());
}

TEST(SentenceViewModelTest, SelectsWordsWithSynonymsUnderTheTap) {
  // "A big and old ship sails fast." big 2..<5, old 10..<13 (no synonyms),
  // fast 25..<29.
  std::vector<Word> words = {word("big", 2, true), word("old", 10, false), word("fast", 25, true)};
  struct Case {
    std::optional<std::string> before;
    int64_t position;
    int64_t length;
    std::optional<std::string> after;
    std::optional<std::string> reported;  // whose synonyms, none = empty list
  } cases[] = {
      {std::nullopt, 2, 30, "big", "big"},                 // at the start of a word
      {std::nullopt, 4, 30, "big", "big"},                 // inside it
      {std::nullopt, 5, 30, std::nullopt, std::nullopt},   // just past it
      {std::nullopt, 11, 30, std::nullopt, std::nullopt},  // a word without synonyms
      {"big", 7, 30, "big", "big"},                        // between words: kept, reported again
      {"big", 3, 30, "big", "big"},                        // inside the selection
      {"big", 26, 30, "fast", "fast"},                     // another word
      {"big", 30, 30, std::nullopt, std::nullopt},         // at the end: cleared
      {"fast", 40, 30, std::nullopt, std::nullopt},        // past the end
  };
  for (const auto& c : cases) {
    auto recorder = std::make_shared<Recorder>();
    SentenceViewModel model({0, 30}, "A big and old ship sails fast.", words, recorder);
    // Storing the earlier selection tells the delegate nothing, so the single report expected
    // below comes from the tap.
    if (c.before) model.setSelectedWord(c.before == "big" ? words[0] : words[2]);
    model.selectWord(c.position, c.length);
    auto name = [](const std::optional<Word>& w) {
      return w ? std::optional<std::string>(w->text) : std::nullopt;
    };
    EXPECT_EQ(name(model.selectedWord()), c.after) << c.position;
    // A tap reports once even when it changes nothing. The assertion also guards the index 0 used
    // below.
    ASSERT_EQ(recorder->selections.size(), 1u);
    std::vector<Synonym> expected;
    if (c.reported) expected = (c.reported == "big" ? words[0] : words[2]).synonyms;
    EXPECT_EQ(recorder->selections[0], expected) << c.position;
  }
}

}  // namespace
}  // namespace stilora
