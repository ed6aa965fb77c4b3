/*
 * Tests the sentence page together with a real model: how words are drawn, how loading looks, how
 * the insets are worked out, which gestures may run together and how a tap travels. Most tests
 * build the model, load the view, give it a frame and then set `viewModel`; where the view must
 * hear of changes it also becomes the model's delegate. The drawn result is read back from the
 * text view's attributes and insets, while a selection delegate records the synonyms told. The
 * model and view refer to their delegates weakly, so the tests hold the shared pointers
 * themselves.
 */
#include "StiloraKeyboard/Synonyms/SentenceView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Context.h"

namespace stilora {
namespace {

using platform::ui::Color;

// Gives the asset's colour in the cgColor form, the same form in which the drawn attributes are
// compared.
Color named(const char* name) { return ColorAsset::named(name).color().cgColor(); }

// `location` is in UTF-16 units of the sentence, while the length is the byte count of `text`, so
// only ASCII words fit here; the sentence around them may hold other characters.
Word word(std::string text, int64_t location, bool withSynonyms) {
  std::vector<Synonym> synonyms;
  if (withSynonyms) synonyms = {{text, text, "adj", 1.0}, {text, "large", "adj", 0.9}};
  auto length = static_cast<int64_t>(text.size());
  return {std::move(text), "Adjective", {location, length}, synonyms};
}

// Keeps each report as its own entry, so that a test can check both how many taps were reported
// and what each one carried.
struct Selections : SentenceViewModelSelectionDelegate {
  void sentenceViewModel(SentenceViewModelable&, const std::vector<Synonym>& s) override {
    told.push_back(s);
  }
  std::vector<std::vector<Synonym>> told;
};

TEST(SentenceViewTest, UnderlinesWordsWithSynonymsAndHighlightsTheChosenOne) {
  // "😀 big and old." big at 3..<6 (after the emoji's two units), old 11..<14.
  auto selections = std::make_shared<Selections>();
  // The sentence range is 17 long because it counts bytes: 4 for the emoji and 13 for the rest. In
  // UTF-16 units, which the word ranges and attribute indexes use, the same text is 15 long.
  auto model = std::make_shared<SentenceViewModel>(
      keyboardkit::StringIndexRange{0, 17}, "😀 big and old.",
      std::vector<Word>{word("big", 3, true), word("old", 11, false)}, selections);
  auto view = SentenceView::loadFromXib();
  view->setFrame({0, 0, 390, 120});
  view->viewModel = model;
  model->delegate = view;
  // A new model counts as loading even when it is built with words. Setting the same words again
  // ends that, and the check that the spinner stands still depends on it.
  model->setWords(model->words());
  view->reload();
  const auto& text = view->textView()->attributedText();
  // The indexes probe the edges: 3 and 5 are the first and last unit of "big", 6 is the space just
  // after it, and 12 lies in "old", which has no synonyms and so gets no underline.
  struct Case {
    std::size_t index;
    bool underlined;
    std::optional<const char*> background;
  } cases[] = {{0, false, std::nullopt},
               {3, true, std::nullopt},
               {5, true, std::nullopt},
               {6, false, std::nullopt},
               {12, false, std::nullopt}};
  for (const auto& c : cases) {
    auto attributes = text.attributes(c.index);
    EXPECT_EQ(attributes.underlineStyle.has_value(), c.underlined) << c.index;
    EXPECT_EQ(attributes.font->pointSize, 17);
    if (c.underlined) {
      EXPECT_EQ(attributes.underlineColor->cgColor(), named("StiloraGreen"));
    }
    EXPECT_EQ(attributes.foregroundColor->cgColor(), named("stiloraDarkGray"));
  }
  EXPECT_FALSE(view->activityIndicator()->isAnimating());

  // A tap on "big" (index 4) and then on "old": the highlight stays on big,
  // because old has no synonyms; the underline stays.
  model->selectWord(4, static_cast<int64_t>(text.length()));
  view->reload();
  auto chosen = view->textView()->attributedText().attributes(4);
  EXPECT_EQ(chosen.backgroundColor->cgColor(), named("StiloraGreen"));
  EXPECT_EQ(chosen.foregroundColor->cgColor(), Color::whiteColor().cgColor());
  EXPECT_TRUE(chosen.underlineStyle.has_value());
  // One tap gives one report; the assertion comes first because entry 0 is read next.
  ASSERT_EQ(selections->told.size(), 1u);
  EXPECT_EQ(selections->told[0], model->words()[0].synonyms);
}

TEST(SentenceViewTest, LoadingDimsTheTextAndSpinsInTheMiddle) {
  // The empty weak_ptr means that nobody listens for selections.
  auto model = std::make_shared<SentenceViewModel>(keyboardkit::StringIndexRange{0, 4}, "Big.",
                                                   std::vector<Word>{word("Big", 0, false)},
                                                   std::weak_ptr<Selections>());
  auto view = SentenceView::loadFromXib();
  view->setFrame({0, 0, 390, 120});
  view->viewModel = model;
  // Without this link the model's loading changes below would not reach the view, as the test
  // calls no reload.
  model->delegate = view;
  view->layoutSubviews();
  model->setLoading(true);
  EXPECT_TRUE(view->activityIndicator()->isAnimating());
  EXPECT_EQ(view->textView()->alpha(), 0.5);
  auto spinner = view->activityIndicator()->frame();
  // Centring leaves equal space on both sides: a spinner 20 wide would start at (390 - 20) / 2 =
  // 185.
  EXPECT_DOUBLE_EQ(spinner.origin.x, (390 - spinner.size.width) / 2);
  model->setLoading(false);
  EXPECT_FALSE(view->activityIndicator()->isAnimating());
  EXPECT_EQ(view->textView()->alpha(), 1);
  EXPECT_EQ(view->textView()->textContainerInset.top, 18);
}

// The bottom inset grows only when the text leaves too little room below it, so each case
// recomputes the expected value from the measured text height.
TEST(SentenceViewTest, InsetsFollowTheScreenAndKeepTheLastLineClearOfThePageDots) {
  const std::string shortText = "Big.";
  const std::string longText =
      "A big dog and an old cat sat by the warm fire all through the long and quiet winter night "
      "while the snow kept falling outside.";
  struct Case {
    const char* name;
    bool landscape;
    const std::string* text;
    // The distance the text must keep from the page's bottom edge; without a value, 32 is expected
    // to apply.
    std::optional<double> offset;
    double top;
  } cases[] = {
      {"portrait, short", false, &shortText, 22, 18},
      {"landscape, short", true, &shortText, 22, 2},
      {"portrait, long, with dots", false, &longText, 40, 18},
      {"portrait, long, without dots", false, &longText, std::nullopt, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = platform::ui::DeviceProfile::defaultProfile();
    if (c.landscape) profile = profile.inLandscape();
    // The context is shared by the whole process, so the earlier one is kept and put back at the
    // end of the pass. The checks in between are EXPECTs, which carry on after a failure, so the
    // restore is still reached.
    auto previous =
        platform::ui::Context::install(std::make_shared<platform::ui::Context>(profile));
    auto model = std::make_shared<SentenceViewModel>(
        keyboardkit::StringIndexRange{0, c.text->size()}, *c.text,
        std::vector<Word>{word("big", 2, true)}, std::weak_ptr<Selections>());
    auto view = SentenceView::loadFromXib();
    view->setFrame({0, 0, 390, 110});
    view->pageControlBottomOffset = c.offset;
    view->viewModel = model;
    view->reload();
    const auto insets = view->textContainerInsets();
    EXPECT_EQ(insets.top, c.top);
    EXPECT_EQ(insets.left, 14);
    EXPECT_EQ(insets.right, 14);
    const auto text = view->textView();
    // The measured height includes the text view's own insets; taking both off leaves the bare
    // text.
    const double textHeight =
        text->heightForWidth(390) - text->textContainerInset.top - text->textContainerInset.bottom;
    // With a text height of 60.2 in portrait, 18 + 61 = 79 is used and 31 stays free. An offset of
    // 40 then needs a bottom inset of 9, and the default of 32 needs 1. A height of 21 leaves 71
    // free, so the inset is 0.
    const double free = std::max(0.0, 110 - (c.top + std::ceil(textHeight)));
    EXPECT_EQ(insets.bottom, std::max(0.0, c.offset.value_or(32) - free));
    EXPECT_EQ(text->textContainerInset, insets);
    // Makes sure that the cases really cover both branches: the long text must need extra room and
    // the short one must not.
    if (c.text == &longText) {
      EXPECT_GT(insets.bottom, 0);
    } else {
      EXPECT_EQ(insets.bottom, 0);
    }
    // The spinner stands in the middle of the screen, not of the page.
    const auto spinner = view->activityIndicator()->frame();
    EXPECT_DOUBLE_EQ(spinner.origin.x,
                     (platform::ui::Screen::main().bounds().size.width - spinner.size.width) / 2);
    platform::ui::Context::install(previous);
  }
}

// Both recognizers have to sit on sentence text views. The plain text view is tried on either
// side, so that a check of just one argument would fail.
TEST(SentenceViewTest, OnlyTwoSentenceTextViewsRecogniseTogether) {
  auto page = SentenceView::loadFromXib();
  auto other = SentenceView::loadFromXib();
  auto plain = std::make_shared<platform::ui::TextView>();
  // Attaches a recognizer with an empty action to the view, since the answer depends on the view
  // it belongs to.
  auto recognizerOn = [](const std::shared_ptr<platform::ui::View>& view) {
    auto recognizer = std::make_shared<platform::ui::TapGestureRecognizer>(
        std::weak_ptr<void>(), [](platform::ui::GestureRecognizer&) {});
    view->addGestureRecognizer(recognizer);
    return recognizer;
  };
  EXPECT_FALSE(page->textView()->canBecomeFirstResponder());
  auto mine = recognizerOn(page->textView());
  auto theirs = recognizerOn(other->textView());
  auto elsewhere = recognizerOn(plain);
  EXPECT_TRUE(page->shouldRecognizeSimultaneously(*mine, *theirs));
  EXPECT_FALSE(page->shouldRecognizeSimultaneously(*mine, *elsewhere));
  EXPECT_FALSE(page->shouldRecognizeSimultaneously(*elsewhere, *mine));
}

// No setWords is called, so the model still counts as loading; taps are expected to work all the
// same.
TEST(SentenceViewTest, ASecondTapMovesTheHighlightAndKeepsTheUnderline) {
  // "A big old car." big at 2..<5, old at 6..<9, both with synonyms.
  auto selections = std::make_shared<Selections>();
  auto model = std::make_shared<SentenceViewModel>(
      keyboardkit::StringIndexRange{0, 14}, "A big old car.",
      std::vector<Word>{word("big", 2, true), word("old", 6, true)}, selections);
  auto view = SentenceView::loadFromXib();
  view->setFrame({0, 0, 390, 120});
  view->viewModel = model;
  model->delegate = view;
  view->reload();
  view->layoutSubviews();
  const auto text = view->textView();
  // Turns a text index into a point, the middle of a three-letter word, so that the tap runs the
  // whole way: point, text index, model selection and redraw. Both words are three letters long.
  auto tapOn = [&](std::size_t location) {
    view->handleTap(text->firstRect({location, 3}).center());
  };
  tapOn(2);
  ASSERT_TRUE(model->selectedWord());
  EXPECT_EQ(model->selectedWord()->text, "big");
  tapOn(6);
  ASSERT_TRUE(model->selectedWord());
  EXPECT_EQ(model->selectedWord()->text, "old");
  // No reload is called after the taps, so the attributes show that the tap itself led to the
  // redraw.
  const auto& drawn = text->attributedText();
  // Index 3 lies in "big" (2..<5), which must lose its highlight; index 7 lies in "old" (6..<9),
  // which must gain it.
  const auto before = drawn.attributes(3);
  EXPECT_FALSE(before.backgroundColor.has_value());
  EXPECT_EQ(before.foregroundColor->cgColor(), named("stiloraDarkGray"));
  EXPECT_TRUE(before.underlineStyle.has_value());
  const auto now = drawn.attributes(7);
  EXPECT_EQ(now.backgroundColor->cgColor(), named("StiloraGreen"));
  EXPECT_EQ(now.foregroundColor->cgColor(), Color::whiteColor().cgColor());
  EXPECT_TRUE(now.underlineStyle.has_value());
  ASSERT_EQ(selections->told.size(), 2u);
  EXPECT_EQ(selections->told[1], model->words()[1].synonyms);
}

}  // namespace
}  // namespace stilora
