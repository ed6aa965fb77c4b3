/*
 * Drives the translate button through its states and taps, checking its look, the delegate calls
 * and the logged animations. setState applies a state's look without a bounce, changeState bounces
 * when the state really changes, and handleTap calls the delegate and moves on to the next state.
 * Loading also starts a chain of spinner turns that goes on while the view model's animating flag
 * is set. Time moves through advance, so tests clear animationLog first and then count the entries
 * their own step adds.
 */
#include "StiloraKeyboard/Translate/TranslateButtonViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::Rect;

// Keeps separate counts, so a test can tell one tap from two and a translate call from an apply
// call.
struct Owner : TranslateButtonViewControllerDelegate {
  int translations = 0;
  int applications = 0;
  void translate() override { ++translations; }
  void applyTranslation() override { ++applications; }
};

class TranslateButtonTest : public platform::ui::testing::UiTest {
 protected:
  // The members below have initializers, so window and owner already exist when this body runs.
  // The storyboard is registered before it is looked up by name, and the call to view() loads the
  // view, which the outlets locked by the tests depend on.
  TranslateButtonTest() {
    registerTranslateButtonStoryboard();
    button = std::dynamic_pointer_cast<TranslateButtonViewController>(
        platform::ui::Storyboard::named("TranslateButtonViewController")
            .instantiateInitialViewController());
    button->delegate = owner;
    window->addSubview(button->view());
  }
  // With no rotation in the transform, a is the horizontal scale, so 1 means natural size.
  double scale() const { return button->view()->transform().a; }
  // atan2 answers within -π to π, so the half turn checked below is the largest reading; one more
  // quarter would read as -π/2.
  double spinnerAngle() const {
    const auto t = button->loadingImageView.lock()->transform();
    return std::atan2(t.b, t.a);
  }
  // Fixes the named color for the button's current traits, the form in which the layer's shadow
  // color is compared.
  Color resolved(const char* name) {
    return ColorAsset::named(name).color().resolvedColor(button->view()->traitCollection());
  }

  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 320, 480));
  std::shared_ptr<TranslateButtonViewController> button;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
};

TEST_F(TranslateButtonTest, EachStateHasItsLookAndTakesTapsOnlyWhenItHasSomethingToDo) {
  auto inner = button->innerView.lock();
  auto outer = button->outerView.lock();
  auto icon = button->buttonImageView.lock();
  auto spinner = button->loadingImageView.lock();
  EXPECT_EQ(button->state(), TranslateButtonState::disabled);
  EXPECT_EQ(button->view()->layer()->cornerRadius(), 19);
  EXPECT_EQ(outer->layer()->borderWidth(), 1);
  EXPECT_EQ(inner->layer()->borderWidth(), 1);
  EXPECT_EQ(outer->layer()->cornerRadius(), outer->frame().height() / 2);
  EXPECT_EQ(inner->layer()->shadowOffset(), platform::ui::Size(0, 5));
  EXPECT_NE(spinner->image(), nullptr);

  struct Case {
    TranslateButtonState state;
    const char* disc;
    bool glow;
    const char* iconName;  // nullptr: the spinner shows instead
    bool interaction;
  };
  // disabled comes last although the button starts in it, so it is reached from applyTranslation
  // and has to take back the glow and the interaction.
  const std::vector<Case> cases = {
      {TranslateButtonState::enabled, "quorvexBlue", true, "whiteGlobeThin", true},
      {TranslateButtonState::loading, "quorvexBlue", true, nullptr, false},
      {TranslateButtonState::applyTranslation, "quorvexBlue", true, "applyTranslation", true},
      {TranslateButtonState::disabled, "translateButtonBackground", false, "grayGlobeThin", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    button->setState(c.state);
    EXPECT_EQ(inner->backgroundColor(), ColorAsset::named(c.disc).color());
    // The background is compared as the asset's own color, the shadow as a color already resolved
    // for the view's traits.
    EXPECT_EQ(inner->layer()->shadowColor(), c.glow ? resolved("quorvexBlue") : Color::clear());
    EXPECT_EQ(button->view()->isUserInteractionEnabled(), c.interaction);
    EXPECT_EQ(icon->isHidden(), c.iconName == nullptr);
    EXPECT_EQ(spinner->isHidden(), c.iconName != nullptr);
    if (c.iconName) {
      const auto expected = ImageAsset{c.iconName}.image(icon->traitCollection());
      ASSERT_NE(icon->image(), nullptr);
      // The expected image is loaded separately, so the encoded bytes are compared instead of the
      // pointers.
      EXPECT_EQ(icon->image()->pngData().value(), expected->pngData().value());
    }
  }
  EXPECT_EQ(icon->tintColor(), ColorAsset::named("stiloraDarkGray").color());
}

// The second step multiplies the grown scale by 0.909090901, and 1.1 * 0.909090901 = 0.9999999911,
// so the view ends a hair below its natural size.
TEST_F(TranslateButtonTest, TheBounceGrowsThenSettlesSlightlyOffOne) {
  animationLog().clear();
  button->animateBounce();
  ASSERT_EQ(animationLog().size(), 1u);
  EXPECT_EQ(animationLog()[0].duration, 0.1);
  EXPECT_EQ(animationLog()[0].delay, 0);
  EXPECT_EQ(animationLog()[0].options, 0u);
  // The transform reads as the animation's target at once, before any time has passed.
  EXPECT_DOUBLE_EQ(scale(), 1.1);
  advance(0.1);
  EXPECT_NEAR(scale(), 1.1 * 0.909090901, 1e-15);
  EXPECT_NE(scale(), 1);
}

TEST_F(TranslateButtonTest, TapsTranslateThenApplyOnceEach) {
  button->changeState(TranslateButtonState::enabled);
  // Lets the bounce from the state change finish, so the tap starts from a settled button.
  advance(0.1);
  animationLog().clear();
  button->handleTap();
  EXPECT_EQ(owner->translations, 1);
  EXPECT_EQ(button->state(), TranslateButtonState::loading);
  EXPECT_FALSE(button->loadingImageView.lock()->isHidden());
  EXPECT_FALSE(button->view()->isUserInteractionEnabled());
  EXPECT_TRUE(button->viewModel().animating());
  // A tap while loading does nothing more.
  button->handleTap();
  // Calling handleTap directly bypasses the view's disabled interaction, so an unchanged count
  // shows that the handler itself ignores taps while loading.
  EXPECT_EQ(owner->translations, 1);
  EXPECT_EQ(button->state(), TranslateButtonState::loading);

  // A tap does not lead out of loading; the change to applyTranslation has to come from another
  // call, here the test's.
  button->changeState(TranslateButtonState::applyTranslation);
  button->handleTap();
  EXPECT_EQ(owner->applications, 1);
  EXPECT_EQ(owner->translations, 1);
  EXPECT_EQ(button->state(), TranslateButtonState::disabled);
  EXPECT_FALSE(button->viewModel().animating());
}

TEST_F(TranslateButtonTest, ChangingToTheSameStateDoesNotBounce) {
  animationLog().clear();
  button->changeState(TranslateButtonState::disabled);
  EXPECT_TRUE(animationLog().empty());
  EXPECT_EQ(scale(), 1);
  button->changeState(TranslateButtonState::enabled);
  EXPECT_EQ(animationLog().size(), 1u);
}

TEST_F(TranslateButtonTest, WithoutADelegateATapStillBouncesAndMovesOn) {
  button->delegate.reset();
  button->changeState(TranslateButtonState::enabled);
  advance(1);
  animationLog().clear();
  button->handleTap();
  EXPECT_EQ(button->state(), TranslateButtonState::loading);
  // A lower bound, because entering loading also logs the spinner's first turn.
  EXPECT_GE(animationLog().size(), 2u);  // the tap's bounce and the state's bounce
  // Both bounces multiply the current transform, giving 1.21. The earlier bounce left
  // 0.9999999911, so the real value is about 1.1e-8 lower, which the tolerance allows for.
  EXPECT_NEAR(scale(), 1.1 * 1.1, 1e-6);
}

TEST_F(TranslateButtonTest, TheSpinnerTurnsAQuarterAtATimeUntilTheFlagClears) {
  animationLog().clear();
  button->setState(TranslateButtonState::loading);
  button->startLoadingAnimation();  // a second start makes no second chain
  ASSERT_EQ(animationLog().size(), 1u);
  EXPECT_EQ(animationLog()[0].duration, 0.3);
  EXPECT_EQ(platform::ui::curveOf(animationLog()[0].options), platform::ui::AnimationCurve::easeIn);
  EXPECT_NEAR(spinnerAngle(), std::numbers::pi / 2, 1e-12);
  // The first quarter has ended and its completion has begun the second, which keeps an even speed
  // where the first eased in.
  advance(0.3);
  ASSERT_EQ(animationLog().size(), 2u);
  EXPECT_EQ(platform::ui::curveOf(animationLog()[1].options), platform::ui::AnimationCurve::linear);
  EXPECT_EQ(animationLog()[1].duration, 0.3);
  EXPECT_NEAR(spinnerAngle(), std::numbers::pi, 1e-12);
  // Stops halfway through the second turn, which runs from 0.3 to 0.6.
  advance(0.15);
  button->viewModel().setAnimating(false);
  // Long enough for further 0.3 turns to show up in the log if the chain ignored the flag.
  advance(1);
  EXPECT_EQ(animationLog().size(), 2u);  // the turn in progress ends, no further one
}

TEST_F(TranslateButtonTest, AStateSetBeforeTheViewLoadsIsKeptUntilItLoads) {
  auto fresh = std::make_shared<TranslateButtonViewController>();
  fresh->setState(TranslateButtonState::applyTranslation);
  EXPECT_FALSE(fresh->isViewLoaded());
  EXPECT_EQ(fresh->state(), TranslateButtonState::applyTranslation);
  // Loading the view puts the button into disabled, replacing the state set earlier; a state meant
  // to last must be set after this.
  fresh->view();
  EXPECT_EQ(fresh->state(), TranslateButtonState::disabled);
  EXPECT_FALSE(fresh->view()->isUserInteractionEnabled());
}

TEST_F(TranslateButtonTest, AnAppearanceSwitchRefreshesOnlyTheDisabledButton) {
  auto outer = button->outerView.lock();
  platform::ui::TraitCollection dark;
  dark.userInterfaceStyle = platform::ui::UserInterfaceStyle::dark;
  // The enabled half runs first, while the view's background is still unset, so a refresh in that
  // state would be noticed.
  button->setState(TranslateButtonState::enabled);
  button->traitCollectionDidChange(dark);
  EXPECT_EQ(button->view()->backgroundColor(), std::nullopt);
  button->setState(TranslateButtonState::disabled);
  button->traitCollectionDidChange(dark);
  EXPECT_EQ(button->view()->backgroundColor(),
            ColorAsset::named("translateButtonBackground").color());
}

}  // namespace
}  // namespace stilora
