/*
 * Drives the mood panel through a scripted classifier and checks what its outlets show: the score
 * badge, the mood rows, the message and the activity indicator. A test gives a text to
 * loadMoodResults, then either the script's table answers at once or the test calls complete on a
 * stored request. The checks follow directly on the answer, so they rely on the panel having
 * redrawn before complete returns. Outlets are weak pointers filled when the view loads, hence
 * loadViewIfNeeded comes before any look at them, sometimes after the first text on purpose. The
 * last test covers the dialect mapping alone.
 */
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

using translationkit::DialectKey;

// Answers what the test says, when it says: from its table at once, or
// later by `complete`.
class ScriptedClassifier : public MoodClassifying {
 public:
  // A request still waiting for its answer. Its completion is emptied by complete, so an index can
  // be answered only once, while the text stays readable for later checks.
  struct Request {
    std::string text;
    DialectKey dialect;
    MoodDetectionClassifier::Completion completion;
  };
  // Looks up the exact text and ignores the dialect. A hit answers before returning and leaves no
  // request behind, so an empty request list shows that nothing went past the table.
  void classify(const std::string& text, DialectKey dialect,
                MoodDetectionClassifier::Completion completion) override {
    if (auto cached = cache.find(text); cached != cache.end()) {
      completion(text, dialect, cached->second);
      return;
    }
    requests.push_back({text, dialect, std::move(completion)});
  }
  // Only counts. The stored requests stay, which lets a test deliver an answer that arrives after
  // its request was cancelled.
  void cancelCurrentTask() override { ++cancels; }
  // Completes request `i` with `results`.
  void complete(std::size_t i, std::vector<MoodDetectionResult> results) {
    // An answer runs once and lets go of the panel it holds.
    auto completion = std::exchange(requests.at(i).completion, nullptr);
    completion(requests.at(i).text, requests.at(i).dialect, std::move(results));
  }

  std::map<std::string, std::vector<MoodDetectionResult>> cache;
  std::vector<Request> requests;
  int cancels = 0;
};

// Five moods, best first with distinct scores: the first gives the badge, 95%, the first three
// give the rows, and the last two must not appear.
std::vector<MoodDetectionResult> fiveMoods() {
  return {{MoodLabel::joy, 0.95},
          {MoodLabel::love, 0.9},
          {MoodLabel::optimism, 0.85},
          {MoodLabel::trust, 0.8},
          {MoodLabel::surprise, 0.75}};
}

class MoodPanelTest : public ::testing::Test {
 protected:
  // Declared first, so the home exists before the classifier and the panel are built and outlives
  // both.
  platform::files::testing::TemporaryHome home{"org.stilora.mood-panel-tests"};
  std::shared_ptr<ScriptedClassifier> classifier = std::make_shared<ScriptedClassifier>();
  // The initializer reads the classifier member, so it must stay declared after it. The scripted
  // classifier replaces the shared one before any text is loaded.
  std::shared_ptr<MoodDetailViewController> panel = [this] {
    auto made = std::make_shared<MoodDetailViewController>();
    made->classifier = classifier;
    made->languageCode = [] { return std::string("en"); };
    return made;
  }();

  // Answers never given still hold the panel.
  void TearDown() override { classifier->requests.clear(); }

  // Reads the stack view afresh at each call, since a new text replaces the rows. An arranged view
  // of another type would come out as null.
  std::vector<std::shared_ptr<MoodClassifierResultInfoView>> rows() {
    std::vector<std::shared_ptr<MoodClassifierResultInfoView>> out;
    for (const auto& view : panel->resultDetailsStackView.lock()->arrangedSubviews())
      out.push_back(std::dynamic_pointer_cast<MoodClassifierResultInfoView>(view));
    return out;
  }
  // An unset message reads as an empty string, so a comparison fails plainly instead of
  // dereferencing nothing.
  std::string message() {
    auto text = panel->messageLabel.lock()->attributedText();
    return text ? text->string() : "";
  }
  bool messageShown() { return !panel->messageView.lock()->isHidden(); }
  bool spinning() { return panel->activityIndicator.lock()->isAnimating(); }
};

// The text comes before the view, so the message has to be drawn from stored state once the
// outlets exist.
TEST_F(MoodPanelTest, AnEmptyFieldShowsItsMessageAndAsksNothing) {
  panel->loadMoodResults("");
  panel->loadViewIfNeeded();
  EXPECT_TRUE(classifier->requests.empty());
  EXPECT_TRUE(messageShown());
  EXPECT_EQ(message(),
            "No text found 👀\nLet your creativity flow so Scribora can check how your text "
            "sounds!");
  EXPECT_TRUE(panel->resultView.lock()->isHidden());
  EXPECT_FALSE(spinning());
}

TEST_F(MoodPanelTest, ACachedTextShowsResultsWithoutLoading) {
  classifier->cache["I am so happy today!"] = fiveMoods();
  panel->loadMoodResults("I am so happy today!");  // before the view loads, as on opening
  // The table answered inside loadMoodResults, so loading is already over although there is no
  // view to draw into yet.
  EXPECT_FALSE(panel->isLoading());
  panel->loadViewIfNeeded();
  EXPECT_FALSE(spinning());
  EXPECT_FALSE(messageShown());
  EXPECT_FALSE(panel->resultView.lock()->isHidden());
  EXPECT_EQ(panel->moodScoreLabel.lock()->text(), "95%");
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_TRUE(classifier->requests.empty());
}

TEST_F(MoodPanelTest, FiveMoodsGiveTheBadgeAndThreeRows) {
  panel->loadViewIfNeeded();
  panel->loadMoodResults("Text");
  ASSERT_EQ(classifier->requests.size(), 1u);
  EXPECT_TRUE(spinning());
  EXPECT_TRUE(panel->isLoading());
  EXPECT_FALSE(messageShown());
  classifier->complete(0, fiveMoods());
  EXPECT_FALSE(spinning());
  EXPECT_EQ(panel->moodScoreLabel.lock()->text(), "95%");
  const auto shown = rows();
  ASSERT_EQ(shown.size(), 3u);
  const char* names[] = {"Joyful", "Affectionate", "Optimistic"};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(shown[i]->moodLabel()->text(), names[i]);
    // Separators stand between rows: rows 0 and 1 show theirs, and the last one, row 2, hides it.
    EXPECT_EQ(shown[i]->separatorView()->isHidden(), i == 2);
    EXPECT_EQ(shown[i]->moodLabel()->textColor().cgColor(),
              ColorAsset::named(i == 0 ? "StiloraPurple" : "stiloraMediumGray").color().cgColor());
    EXPECT_TRUE(shown[i]->showIcon());
    bool heightOf28 = false;
    // A row may carry other constraints, so one active height constraint of 28 among them is
    // enough.
    for (const auto& constraint : shown[i]->constraints())
      heightOf28 |= constraint->isActive() && constraint->constant() == 28 &&
                    constraint->firstAttribute == platform::ui::LayoutAttribute::height;
    EXPECT_TRUE(heightOf28);
  }
  const auto ring = panel->moodClassifierResultView.lock();
  ASSERT_TRUE(ring->detectionResult());
  EXPECT_EQ(ring->detectionResult()->label, MoodLabel::joy);
  EXPECT_EQ(moodIconName(ring->detectionResult()->label), "Mood - Joy");
  // One sublayer after one answer; the ring's drawing must not pile up layers.
  ASSERT_EQ(ring->confidenceView()->layer()->sublayers().size(), 1u);

  struct Case {
    double top;
    const char* badge;
  };
  // A score of 0.7349 is 73.49 percent and shows as 73%, and 1.0 needs three digits. A single mood
  // also gives a single row, so three is an upper limit and not a fixed count.
  for (const Case c : {Case{0.7349, "73%"}, Case{1.0, "100%"}}) {
    // The badge doubles as the text. Each load appends a request, so the newest is the last: index
    // 1 for the first case, index 2 for the second, after "Text" at 0.
    panel->loadMoodResults(c.badge);
    classifier->complete(classifier->requests.size() - 1, {{MoodLabel::fear, c.top}});
    EXPECT_EQ(panel->moodScoreLabel.lock()->text(), c.badge);
    EXPECT_EQ(rows().size(), 1u);
  }
}

TEST_F(MoodPanelTest, TypingCancelsClearsAndAsksAgain) {
  panel->loadViewIfNeeded();
  panel->loadMoodResults("I am happy");
  classifier->complete(0, fiveMoods());
  ASSERT_EQ(rows().size(), 3u);
  // The first load may have cancelled too, so the second is measured against this count and not
  // against zero.
  const int cancels = classifier->cancels;
  panel->loadMoodResults("I am happy and angry");
  EXPECT_EQ(classifier->cancels, cancels + 1);
  EXPECT_TRUE(rows().empty());  // the old rows left before the new answer
  EXPECT_TRUE(spinning());
  // The answered first request keeps its place in the list, which puts the new one at index 1.
  ASSERT_EQ(classifier->requests.size(), 2u);
  EXPECT_EQ(classifier->requests[1].text, "I am happy and angry");
  classifier->complete(1, {{MoodLabel::anger, 0.88}, {MoodLabel::joy, 0.8}});
  ASSERT_EQ(rows().size(), 2u);
  EXPECT_EQ(rows()[0]->moodLabel()->text(), "Angry");
}

// Both requests are open when the older one is answered. An answer for a text other than the
// current one must not put its moods on screen, yet it ends the loading state.
TEST_F(MoodPanelTest, AStaleAnswerShowsNoResultAndStopsTheIndicator) {
  panel->loadViewIfNeeded();
  panel->loadMoodResults("old text");
  panel->loadMoodResults("new text");
  classifier->complete(0, fiveMoods());  // the answer for the old text
  EXPECT_FALSE(panel->isLoading());
  EXPECT_FALSE(spinning());
  EXPECT_TRUE(panel->predictedResults().empty());
  EXPECT_TRUE(messageShown());
  EXPECT_EQ(message(),
            "No mood found 👀\nUnfortunately the results were inconclusive, please try again "
            "next time.");
  classifier->complete(1, {});  // an empty answer is no result either
  EXPECT_TRUE(messageShown());
  EXPECT_TRUE(rows().empty());
}

// The refusing classifier completes within loadMoodResults, so the indicator has stopped by the
// next line. The message is the one for no result, not the one for an empty field.
TEST_F(MoodPanelTest, ARefusingClassifierShowsNoResult) {
  panel->classifier = refusingMoodClassifier();
  panel->loadViewIfNeeded();
  panel->loadMoodResults("I am so happy today!");
  EXPECT_FALSE(spinning());
  EXPECT_TRUE(messageShown());
  EXPECT_NE(message().find("No mood found"), std::string::npos);
}

TEST_F(MoodPanelTest, TextsStylesAndHairlines) {
  panel->loadViewIfNeeded();
  EXPECT_EQ(panel->containerStyle(), DetailContainerStyle::toolbarView);
  EXPECT_EQ(panel->desiredContainerAlpha(), 0.3);
  EXPECT_EQ(panel->titleLabel.lock()->text(), "Text Mood");
  EXPECT_EQ(panel->titleLabel.lock()->font().pointSize, 15);
  EXPECT_EQ(panel->titleLabel.lock()->font().weight, platform::ui::FontWeight::semibold);
  EXPECT_EQ(panel->resultsTitleLabel.lock()->text(),
            "The Mood of your text reflects the feeling the reader gets from your writing:");
  EXPECT_EQ(panel->moodScoreLabel.lock()->font().pointSize, 19);
  EXPECT_EQ(panel->moodScoreLabel.lock()->font().weight, platform::ui::FontWeight::bold);
  EXPECT_EQ(panel->resultsScrollView.lock()->contentInset.top, 19);
  EXPECT_EQ(panel->resultsScrollView.lock()->contentInset.bottom, 19);
  const auto outer = panel->moodClassifierResultOuterView.lock();
  // A radius of half the height rounds the ends fully, and gives a circle when the view is square.
  EXPECT_EQ(outer->layer()->cornerRadius(), outer->bounds().size.height / 2);
  // Layout runs many times in a panel's life, so the height must come out the same on each pass. A
  // border halved from its own constant would be 0.5 after the first pass and 0.25 after the
  // second.
  for (int pass = 0; pass < 2; ++pass) {
    panel->view()->setNeedsLayout();
    panel->view()->layoutIfNeeded();
    panel->viewDidLayoutSubviews();
    EXPECT_EQ(panel->headerBottomBorderHeightConstraint.lock()->constant(), 0.5);
    EXPECT_EQ(panel->messageBottomBorderHeightConstraint.lock()->constant(), 0.5);
  }

  // The message's runs: regular grey, bold purple, 22-point lines, centred.
  panel->loadMoodResults("");
  const auto text = panel->messageLabel.lock()->attributedText();
  ASSERT_TRUE(text);
  const auto bold = text->attributes(0);
  // Attributes are indexed in UTF-16 units. The eyes emoji takes two of them but four bytes in
  // UTF-8, so the byte length would point past the end.
  const auto regular = text->attributes(platform::text::utf16Length(text->string()) - 1);
  // The bold run is the heading at index 0, and its weight is semibold; the last character belongs
  // to the regular run.
  EXPECT_EQ(bold.font->weight, platform::ui::FontWeight::semibold);
  EXPECT_EQ(bold.foregroundColor->cgColor(), ColorAsset::named("StiloraPurple").color().cgColor());
  EXPECT_EQ(regular.font->weight, platform::ui::FontWeight::regular);
  EXPECT_EQ(regular.font->pointSize, 17);
  EXPECT_EQ(regular.foregroundColor->cgColor(),
            ColorAsset::named("stiloraDarkGray").color().cgColor());
  // Both runs need the paragraph style, or the lines would differ in height. Equal minimum and
  // maximum fix each line at 22 points whatever the font asks for.
  for (const auto& attributes : {bold, regular}) {
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->minimumLineHeight, 22);
    EXPECT_EQ(attributes.paragraphStyle->maximumLineHeight, 22);
    EXPECT_EQ(attributes.paragraphStyle->alignment, platform::ui::TextAlignment::center);
  }
}

// The dialect separates cached answers for one text, so "en" and "es" share entries while "de" has
// its own.
TEST(MoodPanelDialectTest, TheKeyboardLanguageKeysTheCache) {
  struct Case {
    const char* code;
    DialectKey dialect;
  };
  for (const Case c : {Case{"en", DialectKey::en_us}, Case{"de", DialectKey::de},
                       Case{"es", DialectKey::en_us}, Case{"", DialectKey::en_us}})
    EXPECT_EQ(moodDialect(c.code), c.dialect) << c.code;
}

}  // namespace
}  // namespace stilora
