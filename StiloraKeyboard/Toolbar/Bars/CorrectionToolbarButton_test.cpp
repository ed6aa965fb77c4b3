/*
 * Drives one correction chip through its public outlets and methods on simulated time and checks
 * what a user would see, feel and trigger. The fixture puts the chip in a window with recording
 * haptics. Most checks then follow one order: set the chip's look, configure it with a replacement
 * built by correction(), act, and compare. Text is compared as coloured runs, haptics as the
 * intensities added since a mark, and callbacks as strings kept by Recorder. Expected sizes and
 * slide distances come from the fixture's 300 by 54 frame, so changing that frame changes many
 * numbers below.
 */
#include "StiloraKeyboard/Toolbar/Bars/CorrectionToolbarButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "platform/haptics/testing/RecordingHaptics.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AnimationKind;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::Window;

// A correction of `previous` at [lower, upper) of `context` into `next`,
// with the server's edit type when one is given.
TextReplacement correction(std::string context, int64_t lower, int64_t upper, std::string previous,
                           std::string next, std::optional<std::string> editType) {
  // Stays empty when the caller passes no edit type, which is a case of its own in the table of
  // edits below.
  std::optional<TextReplacementType> type;
  if (editType) type = TextReplacementType::serverCorrection(*editType);
  return TextReplacement(Range<CharacterPosition>(lower, upper),
                         TextReplacementAnchor::relativeToKnownText, std::move(previous),
                         std::move(next), type, 0.9f, SharedText(std::move(context)));
}

// One stretch of equally styled text in a form that can be written as a literal and compared field
// by field. Colours are names here, so a failed comparison prints something readable.
struct TextRun {
  std::string text;
  std::string colour;
  bool struck = false;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// googletest prints both sides of a failed EXPECT_EQ with this operator; without it a TextRun
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const TextRun& r) {
  return out << "(" << r.text << ", " << r.colour << (r.struck ? ", struck" : "") << ")";
}

// Looks the colour up by value: the first name whose asset has an equal colour wins. A run without
// a colour gives "none" and an unlisted colour gives "other", so neither can pass for an expected
// name.
std::string colourName(const std::optional<Color>& colour) {
  if (!colour) return "none";
  if (*colour == Color::black()) return "black";
  for (const char* name : {"CorrectionRed", "StiloraGreen", "CorrectionTitleColor",
                           "CorrectionYellow", "stiloraMediumGray"})
    if (*colour == ColorAsset::named(name).color()) return name;
  return "other";
}

// Flattens attributed text into comparable runs in the order they are enumerated. Runs with no
// characters are dropped, so an expectation lists visible pieces alone.
std::vector<TextRun> runsOf(const platform::ui::AttributedString& text) {
  std::vector<TextRun> out;
  text.enumerateRuns([&](const platform::ui::TextAttributes& a, platform::ui::TextRange range) {
    const std::string part = text.substring(range);
    if (part.empty()) return;
    // A strike has to share its text's colour. TextRun has one colour field and could not show the
    // difference, so a mismatch is reported here. ADD_FAILURE marks the test as failed but lets
    // the enumeration go on.
    if (a.strikethroughStyle && a.strikethroughColor != a.foregroundColor)
      ADD_FAILURE() << "a strike of another colour than its text: " << part;
    // A missing strikethrough style counts as 0, and style 1 alone counts as struck.
    out.push_back({part, colourName(a.foregroundColor), a.strikethroughStyle.value_or(0) == 1});
  });
  return out;
}

// Keeps the callbacks as strings in order of arrival. Apply and discard record the new text and
// add records the previous text, so for "teh" corrected to "the" the entries are "apply:the",
// "discard:the" and "add:teh".
struct Recorder : CorrectionToolbarButtonDelegate {
  std::vector<std::string> calls;
  void didApplyCorrection(const TextReplacement& r) override {
    calls.push_back("apply:" + r.newString);
  }
  void didDiscardCorrection(const TextReplacement& r) override {
    calls.push_back("discard:" + r.newString);
  }
  void didAddCorrectionToDictionary(const TextReplacement& r, CorrectionToolbarButton&) override {
    calls.push_back("add:" + r.previousString);
  }
};

// Owns the haptics recorder, the window and the chip. The members with initialisers are built
// before the constructor body runs, so the recorder is installed by the time the chip is loaded.
class ChipTest : public platform::ui::testing::UiTest {
 protected:
  ChipTest() {
    // Dropped here and again in the destructor, so that a shared manager left by one test does not
    // carry over into the next.
    HapticFeedbackManager::setShared(nullptr);
    // Has to come before loadFromXib(), which needs the nib to be registered.
    registerCorrectionToolbarButtonNib();
    chip = sharedappkit::XibLoadable<CorrectionToolbarButton>::loadFromXib();
    // These numbers come back in the expectations: slides of 54 points up or down and 300 to the
    // left, and placeholder bars scaled from 300 and 54.
    chip->setFrame(Rect(0, 0, 300, 54));
    window->addSubview(chip);
    chip->layoutIfNeeded();
  }
  ~ChipTest() override {
    // Runs out the animations a test has left pending while the chip, the window and the recorder
    // still exist; members are destroyed after this body.
    advance(2);
    HapticFeedbackManager::setShared(nullptr);
  }

  std::shared_ptr<View> pill() const { return chip->autocorrectButton.lock(); }
  // The intensities of the impacts played since `mark()`, lowest first.
  void mark() { marked = impacts(); }
  // Takes the marked intensities away one for one, not by value: with 0.9 marked and 0.9, 0.9
  // recorded now, one 0.9 remains. This relies on the recording growing and not being cleared
  // between mark() and this call, since each marked value must still be found.
  std::vector<float> impactsSinceMark() const {
    auto now = impacts();
    for (float seen : marked) now.erase(std::find(now.begin(), now.end(), seen));
    std::sort(now.begin(), now.end());
    return now;
  }
  // Reads the whole history of played patterns and flattens it, keeping the intensity parameters
  // and leaving out the others.
  std::vector<float> impacts() const {
    std::vector<float> out;
    for (const auto& pattern : hardware->allPlayed())
      for (const auto& event : pattern.events())
        for (const auto& [id, value] : event.parameters)
          if (id == platform::haptics::EventParameterID::hapticIntensity) out.push_back(value);
    return out;
  }

  // Declared before `installed`, which is initialised from it; members are initialised in order of
  // declaration.
  std::shared_ptr<platform::haptics::testing::RecordingHaptics> hardware =
      std::make_shared<platform::haptics::testing::RecordingHaptics>();
  platform::haptics::ScopedHapticsHardware installed{hardware};
  std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 400, 100));
  std::shared_ptr<CorrectionToolbarButton> chip;
  std::vector<float> marked;
};

// Checks the two lines as plain data. lines() is static and takes the highlight colour as an
// argument, so no chip has to be configured.
TEST_F(ChipTest, EachKindOfEditHasItsLines) {
  const Color red = ColorAsset::named("CorrectionRed").color();
  const struct {
    const char* what;
    TextReplacement replacement;
    std::vector<TextRun> upper, lower;
  } cases[] = {
      {"contraction",
       correction("I dont know", 2, 6, "dont", "don't", "R:CONTR"),
       {{"I dont", "black"}},
       {{"I ", "CorrectionTitleColor"}, {"don't", "CorrectionRed"}}},
      {"a missing comma",
       correction("Hello world", 5, 5, "", ",", "M:PUNCT"),
       {{"Hello", "stiloraMediumGray"}, {"|", "CorrectionYellow"}, {" world", "stiloraMediumGray"}},
       {{"Hello", "CorrectionTitleColor"},
        {",", "CorrectionRed"},
        {" world", "CorrectionTitleColor"}}},
      {"a space too many",
       correction("some thing", 4, 5, " ", "", "U:SPACE"),
       {{"some", "stiloraMediumGray"},
        {" ", "CorrectionRed", true},
        {"thing", "stiloraMediumGray"}},
       {{"something", "CorrectionTitleColor"}}},
      {"a misspelt word",
       correction("teh cat", 0, 3, "teh", "the", "R:SPELL"),
       {{"teh", "CorrectionRed", true}},
       {{"the", "CorrectionTitleColor"}}},
      {"a deleted word",
       correction("the big dog", 4, 7, "big", "", "U:ADJ"),
       {{"the ", "stiloraMediumGray"},
        {"big", "CorrectionRed", true},
        {" dog", "stiloraMediumGray"}},
       {{"the  dog", "CorrectionTitleColor"}}},
      {"an unknown edit type",
       correction("I has", 2, 5, "has", "have", "R:NOSUCH"),
       {{"has", "CorrectionRed", true}},
       {{"have", "CorrectionTitleColor"}}},
      {"no type",
       correction("I has", 2, 5, "has", "have", std::nullopt),
       {{"has", "CorrectionRed", true}},
       {{"have", "CorrectionTitleColor"}}},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure, since the two expectations below look the same for each
    // row.
    SCOPED_TRACE(c.what);
    const auto lines = CorrectionToolbarButton::lines(c.replacement, red);
    EXPECT_EQ(runsOf(lines.upper), c.upper);
    EXPECT_EQ(runsOf(lines.lower), c.lower);
  }
}

// The type is set and applied before configure(), which then draws the struck word in green where
// the error look uses red.
TEST_F(ChipTest, AWarningHasNoAddButtonAndShowsItsCorrectionInGreen) {
  chip->correctionToolbarButtonType = CorrectionToolarButtonType::warning;
  chip->applyButtonType();
  chip->configure(correction("teh cat", 0, 3, "teh", "the", "R:SPELL"));
  EXPECT_TRUE(chip->addButtonContainer.lock()->isHidden());
  EXPECT_EQ(runsOf(*chip->upperLabel.lock()->attributedText()),
            (std::vector<TextRun>{{"teh", "StiloraGreen", true}}));
  // An error adds nothing to a chip that had another look before.
  chip->correctionToolbarButtonType = CorrectionToolarButtonType::error;
  // Going back to the error look leaves the add button hidden, so a chip's look depends on what it
  // showed before and not on its present type alone.
  chip->applyButtonType();
  EXPECT_TRUE(chip->addButtonContainer.lock()->isHidden());
}

// Tests both sides of the limit: 264 points still gives the compact sizes, 265 the regular ones.
TEST_F(ChipTest, UpTo264PointsTheChipIsCompact) {
  const struct {
    double width;
    std::vector<double> constants;  // apply size, leading, trailing; add; discard
  } cases[] = {
      {264, {24, 2.5, 5, 5, 0, 5, 2.5}},
      {265, {32, 5, 3, 7, 3, 7, 5}},
  };
  for (const auto& c : cases) {
    chip->setFrame(Rect(0, 0, c.width, 54));
    // The constants are read after a forced layout, because the new width has to reach the chip's
    // layout before they can change.
    chip->layoutIfNeeded();
    std::vector<double> got;
    // The order of this list must match the order of `constants`, as the two vectors are compared
    // position by position.
    for (const auto* outlet :
         {&chip->applyButtonSizeConstraint, &chip->applyButtonLeadingConstraint,
          &chip->applyButtonTrailingConstraint, &chip->addButtonLeadingConstraint,
          &chip->addButtonTrailingConstraint, &chip->discardButtonLeadingConstraint,
          &chip->discardButtonTrailingConstraint})
      got.push_back(outlet->lock()->constant());
    EXPECT_EQ(got, c.constants) << c.width;
    const auto apply = chip->applyButton.lock();
    EXPECT_EQ(apply->bounds().size.width, c.constants[0]);
    // Half the side makes the button a circle: radius 12 for the 24-point button and 16 for the
    // 32-point one.
    EXPECT_EQ(apply->layer()->cornerRadius(), c.constants[0] / 2);
    EXPECT_EQ(pill()->layer()->cornerRadius(), pill()->bounds().size.height / 2);
    // The pill and the buttons share the chip without overlapping.
    const Rect group = chip->buttonContainer.lock()->frame();
    EXPECT_LE(pill()->frame().maxX(), group.origin.x);
    EXPECT_DOUBLE_EQ(group.maxX(), c.width);
  }
}

// The short correction fits and has no fade. The long one is then moved through its scroll range
// to find where the state changes.
TEST_F(ChipTest, EdgesFadeWhereTheLinesContinue) {
  using State = CorrectionToolbarButton::GradientState;
  chip->configure(correction("teh cat", 0, 3, "teh", "the", "R:SPELL"));
  EXPECT_EQ(chip->gradientState, State::none);
  chip->configure(correction("x", 0, 1, "an extraordinarily long misspelt phrase of many words",
                             "an extraordinarily long corrected phrase of very many words",
                             "R:SPELL"));
  const auto scroller = chip->scrollView.lock();
  const double end = scroller->contentSize().width - scroller->bounds().size.width;
  // Guarantees that the sample points stay apart. With an end of just over 20, the offsets 4 and
  // end - 4 are still more than 12 points from each other.
  ASSERT_GT(end, 20);
  const struct {
    double offset;
    // Three points of tolerance at each end: offset 3 still counts as the start and 4 does not,
    // and likewise end - 3 against end - 4.
    State state;
  } cases[] = {{0, State::left},       {3, State::left},        {4, State::both},
               {end - 4, State::both}, {end - 3, State::right}, {end, State::right}};
  for (const auto& c : cases) {
    scroller->setContentOffset({c.offset, 0});
    // Called by hand, so the check does not depend on whether setting the offset notifies the
    // chip.
    chip->scrollViewDidScroll(*scroller);
    EXPECT_EQ(chip->gradientState, c.state) << c.offset;
  }
  // The loop ends at the far end of the text, so these frames belong to State::right: a 16-point
  // strip on the left, the middle over the rest, and no width on the right.
  const double w = chip->scrollViewContainer.lock()->bounds().size.width;
  EXPECT_EQ(chip->gradientLeft->frame(), Rect(0, 0, 16, 42));
  EXPECT_EQ(chip->gradientMiddle->frame(), Rect(16, 0, w - 16, 42));
  EXPECT_EQ(chip->gradientRight->frame().size.width, 0);
}

// The loading look hides both labels, blocks the buttons and draws two animated bars in place of
// the text.
TEST_F(ChipTest, ThePlaceholderShimmers) {
  chip->correctionToolbarButtonType = CorrectionToolarButtonType::loadingDummy;
  chip->applyButtonType();
  EXPECT_FALSE(chip->buttonContainer.lock()->isUserInteractionEnabled());
  EXPECT_TRUE(chip->upperLabel.lock()->isHidden());
  EXPECT_TRUE(chip->lowerLabel.lock()->isHidden());
  EXPECT_EQ(chip->applyButton.lock()->layer()->shadowColor(), Color::clear());
  const Color medium = ColorAsset::named("stiloraMediumGray").color();
  const Color g109 = ColorAsset::named("StiloraGray109").color();
  const Color g193 = ColorAsset::named("StiloraGray193").color();
  // Bar sizes are fractions of the chip's frame: 300 * 30 / 261 is about 34.5 wide and 54 * 4 / 42
  // about 5.1 high for the upper bar, and twice both for the lower.
  const struct {
    std::weak_ptr<View> host;
    double width, height;
  } bars[] = {{chip->upperGradientView, 300 * 30 / 261.0, 54 * 4 / 42.0},
              {chip->lowerGradientView, 300 * 60 / 261.0, 54 * 8 / 42.0}};
  for (const auto& bar : bars) {
    const auto host = bar.host.lock();
    EXPECT_EQ(host->alpha(), 0.5);
    // Exactly one sublayer, so applying the look must not leave extra bars behind. It is an
    // assertion because the next step indexes the first sublayer.
    ASSERT_EQ(host->layer()->sublayers().size(), 1u);
    const auto layer =
        std::dynamic_pointer_cast<platform::ui::GradientLayer>(host->layer()->sublayers()[0]);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->colors, (std::vector<Color>{medium, g109, g193, medium}));
    EXPECT_DOUBLE_EQ(layer->frame().size.width, bar.width);
    EXPECT_DOUBLE_EQ(layer->frame().size.height, bar.height);
    EXPECT_DOUBLE_EQ(layer->cornerRadius(), bar.height / 2);
    const auto shimmer =
        std::dynamic_pointer_cast<const platform::ui::BasicAnimation>(layer->animation("colors"));
    ASSERT_TRUE(shimmer);
    EXPECT_EQ(shimmer->keyPath, "colors");
    // The animation swaps the two middle colours and keeps the outer ones, so the highlight moves
    // inside the bar while its ends stay the same.
    EXPECT_EQ(shimmer->toValue,
              platform::ui::Value(std::vector<Color>{medium, g193, g109, medium}));
    EXPECT_EQ(shimmer->duration, 1);
    EXPECT_TRUE(shimmer->autoreverses);
    EXPECT_TRUE(std::isinf(shimmer->repeatCount));
    EXPECT_EQ(shimmer->fillMode, platform::ui::FillMode::forwards);
    EXPECT_FALSE(shimmer->isRemovedOnCompletion);
  }
  // One pass there and back takes 2 seconds, so 100 seconds is 50 passes; the animation must still
  // be attached after them.
  advance(100);
  EXPECT_TRUE(std::dynamic_pointer_cast<platform::ui::GradientLayer>(
                  chip->upperGradientView.lock()->layer()->sublayers()[0])
                  ->animation("colors"));
}

// Apply and discard share one sequence: haptic at once, then a 0.2 second slide, then the delegate
// call. Add skips the slide.
TEST_F(ChipTest, ActionsSlideThePillAwayThenTellTheDelegate) {
  auto recorder = std::make_shared<Recorder>();
  chip->delegate = recorder;
  // The slide is one chip height, 54 points, with opposite signs for apply and discard. The haptic
  // strength also tells the two apart.
  const struct {
    std::function<void()> tap;
    double dy;
    std::string call;
    float impact;
  } cases[] = {
      {[&] { chip->didTapApplyButton(); }, -54, "apply:the", 0.9f},
      {[&] { chip->didTapDiscardButton(); }, 54, "discard:the", 0.4f},
  };
  for (const auto& c : cases) {
    // Also undoes the previous row: the pill ended that one moved away with alpha 0, and
    // configuring must bring it back before the next tap.
    chip->configure(correction("teh cat", 0, 3, "teh", "the", "R:SPELL"));
    EXPECT_EQ(pill()->transform(), platform::ui::AffineTransform::identity());
    EXPECT_EQ(pill()->alpha(), 1);
    recorder->calls.clear();
    mark();
    c.tap();
    // Checked before time advances, so the haptic must not wait for the slide.
    EXPECT_EQ(impactsSinceMark(), std::vector<float>{c.impact});
    EXPECT_EQ(animationLog().records().back().duration, 0.2);
    // The view already holds its final values while the animation is still running, so these
    // checks need no waiting.
    EXPECT_EQ(pill()->transform(), platform::ui::AffineTransform::makeTranslation(0, c.dy));
    EXPECT_EQ(pill()->alpha(), 0);
    // 0.19 and then 0.21 seconds lie on either side of the 0.2 second slide, which shows that the
    // delegate is called at its end and not at the tap.
    advance(0.19);
    EXPECT_TRUE(recorder->calls.empty());
    advance(0.02);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{c.call});
  }

  // Add: at once, no slide of the chip's own.
  chip->configure(correction("teh cat", 0, 3, "teh", "the", "R:SPELL"));
  recorder->calls.clear();
  mark();
  // No advance() follows, so the delegate must have been called inside the tap itself.
  chip->didTapAddButton();
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"add:teh"});
  EXPECT_EQ(impactsSinceMark(), std::vector<float>{0.9f});
  EXPECT_EQ(pill()->alpha(), 1);

  // Without a delegate only the haptic plays.
  chip->delegate.reset();
  // The pill stays visible here: with nobody to take the correction, the chip must not slide away.
  mark();
  chip->didTapApplyButton();
  EXPECT_EQ(impactsSinceMark(), std::vector<float>{0.9f});
  EXPECT_EQ(pill()->alpha(), 1);
}

TEST_F(ChipTest, AfterAddingThePillLeavesToTheLeft) {
  chip->configure(correction("teh cat", 0, 3, "teh", "the", "R:SPELL"));
  // Shown by hand so that the configure() further down has a confirmation to hide.
  chip->addedConfirmationContainer.lock()->setHidden(false);
  bool done = false;
  chip->slideOutAfterAdding(0.5, 0.3, [&] { done = true; });
  const auto& slide = animationLog().records().back();
  // The delay of 0.5 and the duration of 0.2 end at 0.7 seconds; the steps to 0.69 and 0.71 below
  // lie on either side of that.
  EXPECT_EQ(slide.delay, 0.5);
  EXPECT_DOUBLE_EQ(slide.duration, 0.2);
  EXPECT_EQ(pill()->transform(), platform::ui::AffineTransform::makeTranslation(-300, 0));
  advance(0.69);
  EXPECT_FALSE(done);
  advance(0.02);
  EXPECT_TRUE(done);
  // Reused for the next correction: back in place, no confirmation.
  chip->configure(correction("I has", 2, 5, "has", "have", "R:VERB"));
  EXPECT_EQ(pill()->transform(), platform::ui::AffineTransform::identity());
  EXPECT_EQ(pill()->alpha(), 1);
  EXPECT_TRUE(chip->addedConfirmationContainer.lock()->isHidden());
  // An assertion, since the next line dereferences the replacement.
  ASSERT_TRUE(chip->textReplacement());
  EXPECT_EQ(chip->textReplacement()->newString, "have");
  // Configuring adds its own 0.25 second fade as the latest record, so the new text fades in while
  // the pill is already in place.
  EXPECT_EQ(animationLog().records().back().transitionType, platform::ui::TransitionType::fade);
  EXPECT_EQ(animationLog().records().back().duration, 0.25);
}

}  // namespace
}  // namespace stilora
