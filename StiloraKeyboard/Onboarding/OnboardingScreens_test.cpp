/*
 * Checks the onboarding panels of the keyboard extension: the language tooltip, the Full Access
 * explainer, the Spanish announcement and the hint cards. A test first registers its storyboard,
 * then instantiates the controller, loads or shows its view and reads texts, fonts, colours and
 * layer values back through the outlets. Small recorder delegates count or log the callbacks while
 * the test fires buttons, taps or handler methods, with and without a delegate set. One plain test
 * checks a button's touch area without any storyboard.
 */
#include <gtest/gtest.h>

#include "StiloraKeyboard/Assets/testing/SameColour.h"

#include <cmath>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Onboarding/FullAccessInterstitialViewController.h"
#include "StiloraKeyboard/Onboarding/KeyboardLanguageTooltipViewController.h"
#include "StiloraKeyboard/Onboarding/WhatsNewDetailViewController.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Storyboard;

using testing::sameColour;

// The storyboard must be registered before this runs. The cast gives null when the scene's first
// controller is of another type, so each test asserts the result before using it.
template <typename T>
std::shared_ptr<T> fromStoryboard(const char* name) {
  return std::dynamic_pointer_cast<T>(Storyboard::named(name).instantiateInitialViewController());
}

struct TooltipRecorder : KeyboardLanguageTooltipDelegate {
  int taps = 0;
  void tooltipDidTapOutside() override { ++taps; }
};

using OnboardingScreensTest = platform::ui::testing::UiTest;

// The outline is checked first as pure geometry, then compared with what a live tooltip draws, and
// at the end the taps are tried out.
TEST_F(OnboardingScreensTest, TheTooltipBubblePointsUpFromItsRightEnd) {
  const auto path = KeyboardLanguageTooltipViewController::bubblePath(Rect(0, 0, 200, 60));
  EXPECT_EQ(path.bounds(), Rect(0, 0, 200, 60));
  const auto rule = platform::ui::FillRule::evenOdd;
  // At y = 1 the arrow is about 2.3 wide (16 × 1/7), roughly 177.9 to 180.1, so x = 179 is inside
  // and x = 170 is not.
  EXPECT_TRUE(path.contains(Point(179, 1), rule));    // just below the tip
  EXPECT_FALSE(path.contains(Point(170, 1), rule));   // beside the arrow, above the body
  EXPECT_TRUE(path.contains(Point(100, 7.5), rule));  // the body's top
  EXPECT_TRUE(path.contains(Point(100, 59.5), rule));
  // The body starts at y = 7, the height of the arrow: 7.5 is inside, 6 is still above it.
  EXPECT_FALSE(path.contains(Point(100, 6), rule));
  // The outline is two closed figures, body first and arrow second. Under the even-odd rule an
  // overlap of the two would become a hole, so the arrow's base has to stop at the body's top, y =
  // 7.
  const auto polygons = path.flatten();
  ASSERT_EQ(polygons.size(), 2u);
  // For a width of 200 the tip lies 21 from the right edge, and the base reaches 8 to either side
  // of it.
  EXPECT_EQ(polygons[1].points, (std::vector<Point>{Point(187, 7), Point(179, 0), Point(171, 7)}));
  EXPECT_TRUE(polygons[1].closed);

  registerKeyboardLanguageTooltipStoryboard();
  auto tooltip = fromStoryboard<KeyboardLanguageTooltipViewController>("KeyboardLangugageTooltip");
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(tooltip->containerStyle(), DetailContainerStyle::keyboardLanguage);
  EXPECT_EQ(tooltip->desiredContainerAlpha(), 1.0);
  // The view needs a window here, because the simulated touches further down are sent through it.
  auto window = std::make_shared<platform::ui::Window>(Rect(0, 0, 375, 270));
  window->addSubview(tooltip->view());
  tooltip->viewWillAppear(false);
  const auto bubble = tooltip->containerView.lock();
  EXPECT_EQ(tooltip->descriptionLabel.lock()->text(),
            std::optional<std::string>("Tap & hold to change languages."));
  const auto mask = tooltip->maskView.lock();
  ASSERT_EQ(mask->layer()->sublayers().size(), 1u);
  const auto shape =
      std::dynamic_pointer_cast<platform::ui::ShapeLayer>(mask->layer()->sublayers()[0]);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->fillRule, rule);
  EXPECT_TRUE(sameColour(shape->fillColor, ColorAsset::named("DetailViewBackgroundColor").color()));
  // The expected path is computed from the bubble's present bounds, so the check holds whatever
  // size the bubble is given.
  EXPECT_EQ(shape->path(), KeyboardLanguageTooltipViewController::bubblePath(bubble->bounds()));
  EXPECT_EQ(bubble->layer()->shadowPath, shape->path());
  EXPECT_EQ(bubble->layer()->shadowOpacity(), 0.3);
  EXPECT_EQ(bubble->layer()->shadowRadius(), 10);
  EXPECT_EQ(bubble->layer()->shadowOffset(), (platform::ui::Size{0, 10}));
  // The shadow is offset by 10 and blurred by 10, so it falls outside the bounds; clipping would
  // cut it away.
  EXPECT_FALSE(bubble->clipsToBounds());
  // The visible fill comes from the shape layer. A background colour of the bubble's own would
  // fill the corners beside the arrow as well.
  EXPECT_TRUE(sameColour(bubble->backgroundColor(), platform::ui::Color::clear()));
  // Drawn again, not twice.
  tooltip->viewWillAppear(false);
  EXPECT_EQ(mask->layer()->sublayers().size(), 1u);

  // A tap outside the bubble closes it, one on the bubble does not.
  auto recorder = std::make_shared<TooltipRecorder>();
  tooltip->delegate = recorder;
  platform::ui::EventSimulator touches(window);
  touches.tap(Point(20, 200));
  runUntilIdle();
  EXPECT_EQ(recorder->taps, 1);
  // The simulator works in window coordinates, so the bubble's local point is converted first; a
  // null view stands for the window.
  touches.tap(bubble->convertPointToView(Point(100, 30), nullptr));
  runUntilIdle();
  // The count stays at 1 from the earlier tap, which shows that the bubble's own area does not
  // report an outside tap.
  EXPECT_EQ(recorder->taps, 1);
  tooltip->delegate.reset();
  tooltip->outsideDidTap();  // nobody to tell
}

struct CloseRecorder : FullAccessInterstitialViewControllerDelegate {
  int closes = 0;
  void fullAccessInterstitialViewControllerDidTapClose(
      FullAccessInterstitialViewController&) override {
    ++closes;
  }
};

// Texts and styling are read after loadViewIfNeeded, then closing is tried once directly without a
// delegate and once through the button.
TEST_F(OnboardingScreensTest, TheExplainerListsTheFeaturesAndBoldsItsPrivacyTitle) {
  registerFullAccessInterstitialStoryboard();
  auto explainer = fromStoryboard<FullAccessInterstitialViewController>("FullAccessInterstitial");
  ASSERT_TRUE(explainer);
  EXPECT_EQ(explainer->containerStyle(), DetailContainerStyle::alert);
  EXPECT_EQ(explainer->desiredContainerAlpha(), 0.3);
  explainer->loadViewIfNeeded();
  EXPECT_EQ(explainer->titleLabel.lock()->text(),
            std::optional<std::string>("What is Full Access?"));
  EXPECT_EQ(explainer->subtitleLabel1.lock()->text(),
            std::optional<std::string>("Full Access enables:"));
  EXPECT_EQ(explainer->featureLabel1.lock()->text(),
            std::optional<std::string>("Grammar corrections"));
  EXPECT_EQ(explainer->featureLabel2.lock()->text(),
            std::optional<std::string>("Spelling corrections"));
  EXPECT_EQ(explainer->featureLabel3.lock()->text(),
            std::optional<std::string>("Punctuation checks"));

  const auto data = explainer->dataLabel.lock()->attributedText();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->string(), "Data Privacy\nYour personal data and credentials are never stored.");
  std::vector<std::pair<std::string, platform::ui::FontWeight>> runs;
  data->enumerateRuns([&](const platform::ui::TextAttributes& a, platform::ui::TextRange range) {
    // An ASSERT inside the lambda leaves just the lambda, not the test. Such a run is not
    // recorded, and the size check after the loop catches it if too few remain.
    ASSERT_TRUE(a.font);
    ASSERT_TRUE(a.paragraphStyle);
    EXPECT_EQ(a.paragraphStyle->minimumLineHeight, 18);
    EXPECT_TRUE(sameColour(a.foregroundColor, ColorAsset::named("stiloraDarkGray").color()));
    runs.emplace_back(data->substring(range), a.font->weight);
  });
  ASSERT_GE(runs.size(), 2u);
  // The first run has to end before the newline, so the bold weight covers exactly the title. Of
  // the second run just the weight is checked, which leaves open how the remaining text is
  // divided.
  EXPECT_EQ(runs[0],
            std::make_pair(std::string("Data Privacy"), platform::ui::FontWeight::semibold));
  EXPECT_EQ(runs[1].second, platform::ui::FontWeight::regular);

  const auto lock = explainer->lockContainer.lock();
  EXPECT_EQ(lock->layer()->cornerRadius(), 13.5);
  EXPECT_TRUE(sameColour(lock->layer()->shadowColor(), ColorAsset::named("StiloraPurple").color()));
  EXPECT_EQ(explainer->shadowView.lock()->layer()->shadowOpacity(), 0.25);

  explainer->tapClose();  // no delegate: nothing happens
  auto recorder = std::make_shared<CloseRecorder>();
  explainer->delegate = recorder;
  // Sending the event through the control also proves that the button is wired to its handler,
  // which the direct call above does not.
  explainer->closeButton.lock()->sendActions(platform::ui::ControlEvents::touchUpInside, nullptr);
  EXPECT_EQ(recorder->closes, 1);
}

// Keeps names in order rather than a count, so a test can tell which button fired, and when.
struct WhatsNewRecorder : WhatsNewDetailViewDelegate {
  std::vector<std::string> calls;
  void whatsNewDetailViewDidTapLearnMore(WhatsNewDetailViewController&) override {
    calls.push_back("learnMore");
  }
  void whatsNewDetailViewDidTapClose(WhatsNewDetailViewController&) override {
    calls.push_back("close");
  }
};

TEST_F(OnboardingScreensTest, WhatsNewAnnouncesSpanishAndPassesItsButtonsOn) {
  // Has to stay ahead of the registration: it expects null as long as the scene is unknown.
  EXPECT_FALSE(WhatsNewDetailViewController::instantiate());  // no storyboard yet
  registerWhatsNewStoryboard();
  auto panel = WhatsNewDetailViewController::instantiate();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->containerStyle(), DetailContainerStyle::tutorial);
  panel->loadViewIfNeeded();
  EXPECT_EQ(panel->containerView.lock()->layer()->cornerRadius(), 15);
  const auto text = panel->descriptionLabel.lock()->attributedText();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->string(),
            "Introducing: Spanish\nScribora now supports Spanish and additional keyboard layouts.");
  // Samples both ends of the string: the first character belongs to the bold title, the last one
  // to the grey body.
  EXPECT_EQ(text->attributes(0).font->weight, platform::ui::FontWeight::bold);
  EXPECT_TRUE(sameColour(text->attributes(text->length() - 1).foregroundColor,
                         ColorAsset::named("stiloraMediumGray").color()));
  const auto learnMore = panel->learnMoreButton.lock();
  EXPECT_EQ(learnMore->title(platform::ui::ControlState::normal),
            std::optional<std::string>("Learn More"));
  EXPECT_EQ(learnMore->layer()->cornerRadius(), 22);
  EXPECT_EQ(learnMore->layer()->shadowOpacity(), 0.4);
  EXPECT_EQ(learnMore->layer()->shadowRadius(), 5);
  EXPECT_EQ(learnMore->layer()->shadowOffset(), (platform::ui::Size{0, 5}));
  EXPECT_EQ(
      panel->closeButton.lock()->attributedTitle(platform::ui::ControlState::normal)->string(),
      "Close");

  // Without a delegate nothing happens; with one each button says which.
  panel->didTapLearnMoreButton();
  auto recorder = std::make_shared<WhatsNewRecorder>();
  panel->delegate = recorder;
  // Both outlets are converted to the same pointer type, because a braced list in a range-for
  // needs one element type.
  for (const auto& button : {std::shared_ptr<platform::ui::Button>(panel->learnMoreButton.lock()),
                             std::shared_ptr<platform::ui::Button>(panel->closeButton.lock())})
    button->sendActions(platform::ui::ControlEvents::touchUpInside, nullptr);
  // Comparing the whole list proves that each button reported once, in the order pressed, and that
  // neither triggered the other's callback.
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"learnMore", "close"}));
}

// Calls pointInside directly, so neither a window nor the UI fixture is needed.
TEST(ExtendedTouchButton, TheTouchAreaReachesBeyondTheBounds) {
  ExtendedTouchButton button(Rect(0, 0, 60, 30));
  // The points bracket the margin rather than pin it down. On the 60 × 30 button, 15 above the top
  // still hits and 25 above misses; 5 left of the edge hits and 10 left misses. The touch area
  // thus grows more in height than in width.
  const struct {
    Point point;
    bool hit;
  } cases[] = {{{30, 15}, true},   {{30, -15}, true},  {{30, 44}, true},  {{-5, 15}, true},
               {{30, -25}, false}, {{-10, 15}, false}, {{70, 15}, false}, {{30, 55}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(button.pointInside(c.point, nullptr), c.hit) << c.point.x << "," << c.point.y;
}

// Gives the hint tests a home directory and an environment of their own, since they change a
// stored setting. Members are built in this order and destroyed in reverse, so the home outlives
// the environment.
class HintTest : public OnboardingScreensTest {
 protected:
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
};

TEST_F(HintTest, HintsTakeTheirTextsAndFallBackColours) {
  registerHintStoryboards();
  auto copy = fromStoryboard<CopyHintViewController>("CopyHintViewController");
  auto emoji = fromStoryboard<EmojiHintViewController>("EmojiHintViewController");
  auto dictation = fromStoryboard<DictationHintViewController>("DictationHintViewController");
  ASSERT_TRUE(copy && emoji && dictation);
  copy->loadViewIfNeeded();
  emoji->loadViewIfNeeded();
  EXPECT_EQ(copy->whatsNewLabel.lock()->text(), std::optional<std::string>("Copy to Translate"));
  EXPECT_EQ(copy->gotItButton.lock()->title(platform::ui::ControlState::normal),
            std::optional<std::string>("Got it"));
  EXPECT_EQ(emoji->descriptionLabel.lock()->text(),
            std::optional<std::string>("Tap the emoji key to access all Emojis"));
  // The keyboard resources of the tests define none of these colours.
  EXPECT_TRUE(sameColour(copy->view()->backgroundColor(), platform::ui::Color::whiteColor()));
  EXPECT_TRUE(
      sameColour(emoji->whatsNewLabel.lock()->textColor(), platform::ui::Color::whiteColor()));
  EXPECT_TRUE(
      sameColour(emoji->descriptionLabel.lock()->textColor(), platform::ui::Color::lightGray()));
  EXPECT_TRUE(
      sameColour(copy->gotItButton.lock()->tintColor(), ColorAsset::named("QuorvexBlue").color()));

  auto& settings = environment.environment().settings();
  // Checked before the button is pressed, so that the true value afterwards can be credited to the
  // press and not to an earlier state.
  EXPECT_FALSE(settings.shared().stiloraKeyboardTutorialFinished());
  copy->dissmisButtonPressed();
  EXPECT_TRUE(settings.shared().stiloraKeyboardTutorialFinished());
}

}  // namespace
}  // namespace stilora
