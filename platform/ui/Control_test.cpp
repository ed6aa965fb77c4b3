/*
 * Checks the controls from the outside: simulated touches go through a window, and the assertions
 * read the resulting event log, values and frames. The harness registers one logging action per
 * listed event on a button, so the order and highlight state of a touch sequence can be compared
 * as a list of strings. The tests of button values and layout set properties directly and need no
 * window. The switch, stepper and page control share one window and one change counter, so their
 * steps depend on order.
 */
#include "platform/ui/Control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/EventSimulator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ControlTest = testing::UiTest;

const std::pair<uint64_t, const char*> kEventNames[] = {
    {ControlEvents::touchDown, "down"},       {ControlEvents::touchDownRepeat, "repeat"},
    {ControlEvents::touchDragInside, "in"},   {ControlEvents::touchDragOutside, "out"},
    {ControlEvents::touchDragEnter, "enter"}, {ControlEvents::touchDragExit, "exit"},
    {ControlEvents::touchUpInside, "upIn"},   {ControlEvents::touchUpOutside, "upOut"},
    {ControlEvents::touchCancel, "cancel"},   {ControlEvents::valueChanged, "value"},
};

// The actions capture this, so a Harness must stay where it was built; a copy or move would leave
// them writing to the old object's log.
struct Harness {
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::shared_ptr<Button> button =
      std::make_shared<Button>(Button::ButtonType::custom, Rect{100, 100, 100, 50});
  std::shared_ptr<int> owner = std::make_shared<int>(0);
  std::vector<std::string> log;
  EventSimulator sim{window};
  Harness() {
    window->addSubview(button);
    for (const auto& [bit, name] : kEventNames) {
      std::string n = name;
      button->addTarget(
          owner, n,
          [this, n](Control& c, const Event*) {
            // The suffix records the highlight at the moment the action runs. "down+h" shows that
            // it is set before touchDown is sent, and a bare "upIn" that it is cleared before
            // touchUpInside.
            log.push_back(n + (c.isHighlighted() ? "+h" : ""));
          },
          bit);
    }
  }
};

TEST_F(ControlTest, TrackingSendsEveryEventWithTheSeventyPointMargin) {
  struct Case {
    const char* name;
    std::vector<Point> path;  // down, moves…, up at the last point
    std::vector<std::string> expected;
  };
  // The button spans x 100 to 200 and y 100 to 150, so with the margin a touch counts as inside up
  // to x 270 and y 220. Hence 260 gives "in", 280 gives "exit", 300 after it gives "out", and y
  // 300 gives "exit" at once.
  const Case cases[] = {
      {"tap", {{150, 125}, {150, 125}}, {"down+h", "upIn"}},
      {"drag within the margin stays inside",
       {{150, 125}, {260, 125}, {260, 125}},
       {"down+h", "in+h", "upIn"}},
      {"drag out past the margin and back",
       {{150, 125}, {280, 125}, {300, 125}, {150, 125}, {150, 125}},
       {"down+h", "exit", "out", "enter+h", "upIn"}},
      {"release outside", {{150, 125}, {150, 300}, {150, 300}}, {"down+h", "exit", "upOut"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.sim.down(1, c.path.front());
    for (size_t i = 1; i + 1 < c.path.size(); ++i) h.sim.move(1, c.path[i]);
    h.sim.up(1, c.path.back());
    EXPECT_EQ(h.log, c.expected);
    EXPECT_FALSE(h.button->isHighlighted());
  }
  Harness h;
  h.sim.down(1, {150, 125});
  h.sim.cancel(1);
  EXPECT_EQ(h.log, (std::vector<std::string>{"down+h", "cancel"}));
  h.log.clear();
  // The cancelled touch just before does not turn this tap into a repeat. The second tap sends
  // touchDown as well as touchDownRepeat.
  h.sim.tap({150, 125});
  h.sim.tap({151, 125});  // quickly again: a repeat
  EXPECT_EQ(h.log, (std::vector<std::string>{"down+h", "upIn", "down+h", "repeat+h", "upIn"}));
}

TEST_F(ControlTest, TargetsAreWeakRemovableAndDisabledControlsLetTouchesThrough) {
  Harness h;
  EXPECT_EQ(h.button->actions(h.owner.get(), ControlEvents::touchDown),
            std::vector<std::string>{"down"});
  // The empty name matches all of the owner's actions, but only for touchDown, so "upIn" still
  // arrives.
  h.button->removeTarget(h.owner.get(), "", ControlEvents::touchDown);
  h.sim.tap({150, 125});
  EXPECT_EQ(h.log, (std::vector<std::string>{"upIn"}));
  h.log.clear();
  h.owner.reset();
  h.sim.tap({150, 125});
  EXPECT_TRUE(h.log.empty());
  h.button->setEnabled(false);
  EXPECT_EQ(h.window->hitTest({150, 125}, nullptr), h.window);
}

TEST_F(ControlTest, ButtonValuesPerStateFallBackToNormal) {
  auto button = std::make_shared<Button>();
  auto normalImage = std::make_shared<Image>(2, 2);
  auto selectedImage = std::make_shared<Image>(3, 3);
  button->setTitle("Normal", ControlState::normal);
  button->setTitle("Pressed", ControlState::highlighted);
  button->setTitleColor(Color::red(), ControlState::normal);
  button->setTitleColor(Color::green(), ControlState::disabled);
  button->setImage(normalImage, ControlState::normal);
  button->setImage(selectedImage, ControlState::selected);
  struct Case {
    bool highlighted, enabled, selected;
    const char* title;
    Color color;
    ImagePtr image;
  };
  // The rows produce the masks 0, 1, 2, 4 and 5. Each property falls back by itself: for mask 2
  // the colour is the disabled one, while title and image come from normal.
  const Case cases[] = {
      {false, true, false, "Normal", Color::red(), normalImage},
      {true, true, false, "Pressed", Color::red(), normalImage},
      {false, false, false, "Normal", Color::green(), normalImage},
      {false, true, true, "Normal", Color::red(), selectedImage},
      // highlighted + selected has no value of its own: normal's
      {true, true, true, "Normal", Color::red(), normalImage},
  };
  for (const auto& c : cases) {
    // One button serves every row, so all three flags are set each time; otherwise a row would
    // inherit state from the one before. No layout is requested before the checks, so the label
    // and image view must be current without it.
    button->setHighlighted(c.highlighted);
    button->setEnabled(c.enabled);
    button->setSelected(c.selected);
    SCOPED_TRACE(button->state());
    EXPECT_EQ(button->currentTitle(), c.title);
    EXPECT_EQ(button->titleLabel()->text(), c.title);
    EXPECT_EQ(button->currentTitleColor(), c.color);
    EXPECT_EQ(button->imageView()->image(), c.image);
  }
  // A system button draws its title in its tint by default.
  auto system = std::make_shared<Button>(Button::ButtonType::system);
  system->setTintColor(Color::blue());
  EXPECT_EQ(system->currentTitleColor(), Color::blue());
}

TEST_F(ControlTest, ButtonLaysOutImageAndTitleInsideTheBounds) {
  auto button = std::make_shared<Button>(Button::ButtonType::custom, Rect{0, 0, 200, 40});
  button->setImage(std::make_shared<Image>(20, 20), ControlState::normal);
  button->setTitle("abcd", ControlState::normal);  // 4 × 9 points at 18 pt
  button->layoutIfNeeded();
  const double titleWidth = button->titleLabel()->frame().width();
  EXPECT_EQ(titleWidth, 36);
  // Image and title are centred as one block: 20 + 36 = 56, (200 - 56) / 2 = 72, and the title
  // starts at 72 + 20 = 92. Vertically, (40 - 20) / 2 = 10.
  EXPECT_EQ(button->imageView()->frame(), (Rect{72, 10, 20, 20}));
  EXPECT_EQ(button->titleLabel()->frame().minX(), 92);
  button->contentHorizontalAlignment = ContentHorizontalAlignment::left;
  button->titleEdgeInsets = {0, 10, 0, 0};
  // The alignment and the insets are plain fields, so assigning them cannot request a layout.
  button->setNeedsLayout();
  button->layoutIfNeeded();
  EXPECT_EQ(button->imageView()->frame().minX(), 0);
  // The image ends at 20 and the left title inset adds 10.
  EXPECT_EQ(button->titleLabel()->frame().minX(), 30);
  EXPECT_EQ(button->intrinsicContentSize(), (Size{56, 22}));
}

// A background image is stretched over the whole button, behind the title
// and the image, and follows the state like the other values.
TEST_F(ControlTest, ButtonBackgroundImageFillsTheBoundsBehindTheContent) {
  auto button = std::make_shared<Button>(Button::ButtonType::custom, Rect{0, 0, 30, 30});
  EXPECT_EQ(button->subviews().size(), 2u);
  auto flag = std::make_shared<Image>(60, 40);
  auto pressed = std::make_shared<Image>(2, 2);
  button->setImage(std::make_shared<Image>(10, 10), ControlState::normal);
  button->setBackgroundImage(flag, ControlState::normal);
  button->setBackgroundImage(pressed, ControlState::highlighted);
  button->setFrame(Rect{0, 0, 44, 44});
  button->layoutIfNeeded();
  // The label and the image view exist from the start; the background view is the third. It has to
  // come first, since earlier subviews are drawn behind later ones.
  ASSERT_EQ(button->subviews().size(), 3u);
  auto background = std::dynamic_pointer_cast<ImageView>(button->subviews().front());
  ASSERT_TRUE(background);
  EXPECT_NE(background, button->imageView());
  EXPECT_EQ(background->image(), flag);
  EXPECT_EQ(background->frame(), (Rect{0, 0, 44, 44}));
  EXPECT_FALSE(background->isHidden());
  button->setHighlighted(true);
  EXPECT_EQ(background->image(), pressed);
  button->setHighlighted(false);
  // Both states are cleared so that no background image is left to show. The view is then hidden
  // rather than removed, hence still three subviews.
  button->setBackgroundImage(nullptr, ControlState::normal);
  button->setBackgroundImage(nullptr, ControlState::highlighted);
  EXPECT_TRUE(background->isHidden());
  EXPECT_EQ(button->subviews().size(), 3u);
}

TEST_F(ControlTest, SwitchStepperAndPageControlReportValueChanges) {
  auto window = std::make_shared<Window>();
  EventSimulator sim(window);
  int changes = 0;
  auto count = [&](Control&, const Event*) { ++changes; };

  auto sw = std::make_shared<Switch>(Rect{10, 10, 51, 31});
  window->addSubview(sw);
  // An empty target has nothing to expire, so this action stays live, unlike one whose owner was
  // reset.
  sw->addTarget({}, count, ControlEvents::valueChanged);
  sim.tap({20, 20});
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(changes, 1);

  auto stepper = std::make_shared<Stepper>(Rect{10, 100, 94, 32});
  stepper->maximumValue = 2;
  window->addSubview(stepper);
  stepper->addTarget({}, count, ControlEvents::valueChanged);
  for (int i = 0; i < 3; ++i) {
    sim.wait(1);
    // x 100 is 90 points into the stepper, right of its middle at 47. The value goes 1, 2, 2, so
    // with the switch's one change the counter reaches 3.
    sim.tap({100, 110});
  }
  EXPECT_EQ(stepper->value(), 2);  // capped at the maximum, no change reported
  EXPECT_EQ(changes, 3);
  sim.wait(1);
  sim.tap({15, 110});
  EXPECT_EQ(stepper->value(), 1);

  auto pages = std::make_shared<PageControl>(Rect{0, 200, 200, 30});
  pages->setNumberOfPages(3);
  window->addSubview(pages);
  pages->addTarget({}, count, ControlEvents::valueChanged);
  sim.wait(1);
  sim.tap({190, 210});
  EXPECT_EQ(pages->currentPage(), 1);
  pages->setCurrentPage(7);
  EXPECT_EQ(pages->currentPage(), 2);
}

}  // namespace
}  // namespace platform::ui
