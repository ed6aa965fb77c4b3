/*
 * Drives the container through embedding, replacing, dismissing and styling, and checks both the
 * callbacks and the resulting layout values. The fixture builds the container from its storyboard
 * inside a window, with a recorder as delegate. A fake panel logs its parent changes, and the
 * animation log supplies the number of fades. The style tests walk one table in order on a wide
 * and a narrow screen, and the order matters because some values carry over from the row before.
 */
#include "StiloraKeyboard/Panels/DetailContainerViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::ViewController;

// Logs willMove and didMove in the order they arrive, noting only whether a parent was given. This
// exposes the sequence of containment calls, which the final parent alone would not show.
class Panel : public ViewController, public DetailContainerEmbeddable {
 public:
  Panel(std::string name, DetailContainerStyle style) : name_(std::move(name)), style_(style) {}
  std::string className() const override { return name_; }
  DetailContainerStyle containerStyle() const override { return style_; }
  double desiredContainerAlpha() const override { return 0.3; }
  std::vector<std::string> moves;
  void willMove(ViewController* parent) override {
    moves.push_back(parent ? "willMove:container" : "willMove:none");
  }
  void didMove(ViewController* parent) override {
    moves.push_back(parent ? "didMove:container" : "didMove:none");
  }

 private:
  std::string name_;
  DetailContainerStyle style_;
};

// Both callbacks append to one list, so a comparison checks their relative order as well as their
// number.
struct Recorder : DetailContainerViewControllerDelegate {
  std::vector<std::string> calls;
  void detailContainerWillPresent(const ViewController& panel) override {
    calls.push_back("willPresent:" + panel.className());
  }
  void detailContainerDidDismiss() override { calls.push_back("didDismiss"); }
};

class DetailContainerTest : public platform::ui::testing::UiTest {
 protected:
  // The profile sets the screen size that applyStyle reads. The default is 375 wide, above the
  // limit of 320, so the tutorial takes its fixed-size branch.
  explicit DetailContainerTest(const char* profile = "375x667@2")
      : UiTest(*platform::ui::DeviceProfile::builtin(profile)) {
    // Must come before the lookup by name on the next statement.
    registerDetailContainerStoryboard();
    container = std::dynamic_pointer_cast<DetailContainerViewController>(
        platform::ui::Storyboard::named("DetailContainerViewController")
            .instantiateInitialViewController());
    // The container holds its delegate weakly; the recorder member is what keeps it alive for the
    // test.
    container->delegate = recorder;
    // The first view() call loads the view, and only then does box() return anything. The height
    // of 270 replaces the 300 set by loadView, so expected frames are computed from 375 by 270.
    container->view()->setFrame(Rect(0, 0, 375, 270));
    window->addSubview(container->view());
    container->view()->setBackgroundColor(Color::whiteColor());
    box()->setBackgroundColor(Color::whiteColor());
  }
  // Members are still alive in the destructor's body, so work completed by this advance can still
  // reach the window and the container.
  ~DetailContainerTest() override { advance(1); }

  std::shared_ptr<platform::ui::View> box() const { return container->containerView.lock(); }
  // Counts every matching record since the test began, so expected values add up across steps.
  // Type, duration and timing must all match for a record to count.
  size_t fades() {
    size_t n = 0;
    for (const auto& r : animationLog().records())
      n += r.transitionType == platform::ui::TransitionType::fade && r.duration == 0.25 &&
           r.timingFunction == platform::ui::TimingFunctionName::linear;
    return n;
  }

  std::shared_ptr<platform::ui::Window> window =
      std::make_shared<platform::ui::Window>(Rect(0, 0, 375, 270));
  std::shared_ptr<DetailContainerViewController> container;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(DetailContainerTest, PresentingEmbedsThePanelAndReplacingSendsNoDismissal) {
  EXPECT_TRUE(box()->isHidden());
  EXPECT_TRUE(box()->clipsToBounds());
  auto first = std::make_shared<Panel>("First", DetailContainerStyle::alert);
  container->embed(first, first->containerStyle());
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"willPresent:First"});
  EXPECT_FALSE(box()->isHidden());
  EXPECT_EQ(container->embeddedViewController, first);
  EXPECT_EQ(first->parent(), container.get());
  EXPECT_EQ(first->view()->superview(), box());
  EXPECT_EQ(first->moves, (std::vector<std::string>{"willMove:container", "didMove:container"}));
  EXPECT_EQ(fades(), 1u);
  // applyStyle only marks the view as needing layout, so the frames below would be stale without
  // this call.
  container->view()->layoutIfNeeded();
  EXPECT_EQ(box()->frame(), Rect(16, 16, 375 - 32, 270 - 32));
  EXPECT_EQ(first->view()->frame(), box()->bounds());

  auto second = std::make_shared<Panel>("Second", DetailContainerStyle::toolbarView);
  container->embed(second, second->containerStyle());
  EXPECT_EQ(recorder->calls, (std::vector<std::string>{"willPresent:First", "willPresent:Second"}));
  // Told twice that it left: once by the container, once by the removal.
  EXPECT_EQ(first->moves,
            (std::vector<std::string>{"willMove:container", "didMove:container", "willMove:none",
                                      "didMove:none", "didMove:none"}));
  EXPECT_EQ(first->parent(), nullptr);
  EXPECT_EQ(first->view()->superview(), nullptr);
  EXPECT_EQ(container->children().size(), 1u);

  // The second call meets a box that is already hidden and returns early, which is why one
  // didDismiss is expected and not two.
  container->dismissEmbeddedViewController();
  container->dismissEmbeddedViewController();
  EXPECT_EQ(recorder->calls,
            (std::vector<std::string>{"willPresent:First", "willPresent:Second", "didDismiss"}));
  EXPECT_TRUE(box()->isHidden());
  EXPECT_FALSE(container->embeddedViewController);
  EXPECT_EQ(second->parent(), nullptr);
  // One fade for each of the two embeds and one for the first dismissal.
  EXPECT_EQ(fades(), 3u);
}

// The box is revealed by hand with no panel in it, which shows that the hidden flag, not
// embeddedViewController, decides whether a dismissal does its work.
TEST_F(DetailContainerTest, ADismissalOfAnEmptyShownBoxStillHidesFadesAndNotifies) {
  box()->setHidden(false);
  container->dismissEmbeddedViewController();
  EXPECT_TRUE(box()->isHidden());
  EXPECT_EQ(fades(), 1u);
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"didDismiss"});
  container->delegate.reset();
  box()->setHidden(false);
  container->dismissEmbeddedViewController();  // nobody to tell
  EXPECT_TRUE(box()->isHidden());
}

// The box for each style, on a screen `width` wide.
struct StyleCase {
  DetailContainerStyle style;
  // top, sides, bottom constants; edge, top and size priorities
  double top, sides, bottom;
  // sizePriority stands for the width, the height and the horizontal centre together, since a
  // style moves those three as a group.
  float topPriority, sidePriority, bottomPriority, sizePriority;
  double radius;
  // A positive distance upwards; expectStyle negates it to get the y translation.
  double raise;
  bool clips, clearBackgrounds;
};

// Reads constants and priorities straight from the constraints, so no layout pass is needed before
// it.
void expectStyle(DetailContainerViewController& c, const StyleCase& s) {
  const auto box = c.containerView.lock();
  const auto top = c.containerTopConstraint.lock();
  const auto leading = c.contrainerLeadingConstraint.lock();
  const auto trailing = c.containerTrailingConstraint.lock();
  const auto bottom = c.containerBottomConstraint.lock();
  EXPECT_EQ(top->constant(), s.top);
  EXPECT_EQ(leading->constant(), s.sides);
  EXPECT_EQ(trailing->constant(), s.sides);
  EXPECT_EQ(bottom->constant(), s.bottom);
  EXPECT_EQ(top->priority, s.topPriority);
  EXPECT_EQ(leading->priority, s.sidePriority);
  EXPECT_EQ(trailing->priority, s.sidePriority);
  EXPECT_EQ(bottom->priority, s.bottomPriority);
  for (const auto& fixed : {c.containerViewWidthConstraint, c.containerViewHeightConstraint,
                            c.containerViewCenterXConstraint})
    EXPECT_EQ(fixed.lock()->priority, s.sizePriority);
  EXPECT_EQ(box->layer()->cornerRadius(), s.radius);
  // With a raise of 0 this is a translation by zero, so the same line also checks that an earlier
  // shift was undone.
  EXPECT_EQ(box->transform(), AffineTransform::makeTranslation(0, -s.raise));
  EXPECT_EQ(box->clipsToBounds(), s.clips);
  // Comparing two booleans checks both directions: a style that should keep its opaque background
  // fails if it clears it.
  EXPECT_EQ(box->backgroundColor() == Color::clear(), s.clearBackgrounds);
  EXPECT_EQ(c.view()->backgroundColor() == Color::clear(), s.clearBackgrounds);
}

// Rows depend on their order. The tutorial row expects sides and bottom of 16 and a radius of 10
// because the wide branch sets none of these and the alert row ran just before; moving a row
// changes what is expected.
const StyleCase kWideStyles[] = {
    // style, top, sides, bottom, priorities, radius, raise, clips, clear
    {DetailContainerStyle::fullscreen, 0, 0, 0, 750, 750, 750, 250, 0, 0, true, false},
    {DetailContainerStyle::toolbarView, 0, 4, 4, 750, 750, 750, 250, 4, 0, true, false},
    {DetailContainerStyle::alert, 16, 16, 16, 750, 750, 750, 250, 10, 0, true, false},
    // Kept constants: the alert's, applied just before.
    {DetailContainerStyle::tutorial, 0, 16, 16, 750, 250, 250, 750, 10, 30, true, true},
    {DetailContainerStyle::keyboardLanguage, 0, 0, 0, 750, 750, 750, 250, 0, 0, true, true},
    {DetailContainerStyle::tooltip, 0, 0, 0, 750, 750, 750, 250, 0, 30, true, true},
};

TEST_F(DetailContainerTest, EachStyleFitsTheBoxOnAWideScreen) {
  for (const auto& s : kWideStyles) {
    SCOPED_TRACE(static_cast<int>(s.style));
    // Each case starts from opaque backgrounds, which only some styles clear.
    box()->setBackgroundColor(Color::whiteColor());
    container->view()->setBackgroundColor(Color::whiteColor());
    container->applyStyle(s.style);
    expectStyle(*container, s);
  }
  container->applyStyle(DetailContainerStyle::tutorial);
  container->view()->layoutIfNeeded();
  // Bounds ignore the transform, so this measures the card's own size. The centre is expected at
  // 187.5, half of 375, and the shift is purely vertical.
  EXPECT_EQ(box()->bounds().size, (platform::ui::Size{343, 230}));
  EXPECT_DOUBLE_EQ(box()->center().x, 375 / 2.0);
  // A later style drops the shift but keeps the cleared backgrounds.
  container->applyStyle(DetailContainerStyle::toolbarView);
  EXPECT_EQ(box()->transform(), AffineTransform::identity());
  EXPECT_EQ(box()->backgroundColor(), Color::clear());
}

// A width of exactly 320 checks the inclusive end of the comparison in applyStyle. Only the screen
// changes; the window and the container's frame stay 375 wide.
class NarrowDetailContainerTest : public DetailContainerTest {
 protected:
  NarrowDetailContainerTest() : DetailContainerTest("320x568@2") {}
};

TEST_F(NarrowDetailContainerTest, TheTutorialFillsTheWidthOfASmallScreen) {
  for (const auto& wide : kWideStyles) {
    // Works on a copy so that the shared table stays as it is. Only the tutorial row differs here:
    // the top edge drops to 250, the sides and bottom stay at 750 and clipping is off, while the
    // radius of 10 still comes from the alert row.
    StyleCase s = wide;
    if (s.style == DetailContainerStyle::tutorial)
      s = {DetailContainerStyle::tutorial, 16, 16, 0, 250, 750, 750, 250, 10, 0, false, true};
    SCOPED_TRACE(static_cast<int>(s.style));
    box()->setBackgroundColor(Color::whiteColor());
    container->view()->setBackgroundColor(Color::whiteColor());
    container->applyStyle(s.style);
    expectStyle(*container, s);
  }
}

}  // namespace
}  // namespace stilora
