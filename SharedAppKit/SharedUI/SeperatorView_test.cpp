/*
 * Draws separators into a recording context and compares the recorded fill with the expected
 * rectangle and colour. The cases cover the four edges, two screen scales, a position outside the
 * range, and the effect of a tint change and of joining a window.
 */
#include "SharedAppKit/SharedUI/SeperatorView.h"

#include <gtest/gtest.h>

#include "platform/ui/Window.h"
#include "platform/ui/testing/RecordingGraphicsContext.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using platform::ui::testing::RecordingGraphicsContext;

class SeperatorViewTest : public platform::ui::testing::UiTest {
 protected:
  // The rectangle the view fills when drawn, and its colour.
  static RecordingGraphicsContext::Call drawnLine(SeperatorView& view) {
    RecordingGraphicsContext context;
    view.draw(context, view.bounds());
    // Two calls are expected, a clear and then the fill; at() throws if one is missing, where []
    // would read past the end.
    EXPECT_EQ(context.calls.size(), 2u);
    EXPECT_EQ(context.calls.at(0).op, "clear");
    return context.calls.at(1);
  }
};

TEST_F(SeperatorViewTest, HairlinesAreOneDevicePixelAlongTheirEdge) {
  struct Case {
    const char* profile;
    int64_t position;
    Rect line;
  };
  const double third = 1.0 / 3.0;
  for (const Case& c :
       {Case{"390x844@3", 0, {0, 0, 300, third}}, Case{"390x844@3", 1, {0, 0, third, 20}},
        Case{"390x844@3", 2, {0, 20 - third, 300, third}},
        Case{"390x844@3", 3, {300 - third, 0, third, 20}}, Case{"375x667@2", 0, {0, 0, 300, 0.5}},
        Case{"375x667@2", 3, {299.5, 0, 0.5, 20}}, Case{"375x667@2", 7, {0, 0, 0, 0}}}) {
    // Set before drawing, because lineRect reads the screen scale at that moment: scale 3 gives a
    // third of a point, scale 2 a half.
    context().setProfile(*DeviceProfile::builtin(c.profile));
    SeperatorView view(Rect{0, 0, 300, 20});
    view.setPosition(c.position);
    const auto call = drawnLine(view);
    EXPECT_EQ(call.op, "fillRect");
    EXPECT_EQ(call.rect, c.line) << c.profile << " position " << c.position;
  }
}

TEST_F(SeperatorViewTest, DefaultsToTheBottomAndRecoversFromAnUnknownPosition) {
  SeperatorView view(Rect{0, 0, 100, 10});
  EXPECT_EQ(view.position(), 2);
  view.setPosition(7);
  EXPECT_TRUE(view.needsDisplay());
  EXPECT_EQ(drawnLine(view).rect, (Rect{0, 0, 0, 0})) << "nothing visible, no error";
  view.setPosition(1);
  // A third of a point again, so the fixture's starting profile has to have scale 3.
  EXPECT_EQ(drawnLine(view).rect, (Rect{0, 0, 1.0 / 3.0, 10}));
  EXPECT_EQ(SeperatorView::positionFromRaw(4), std::nullopt);
  EXPECT_EQ(SeperatorView::positionFromRaw(3), SeperatorView::Position::right);
}

TEST_F(SeperatorViewTest, TheLineFollowsTheTintAndAntialiasesInAWindow) {
  auto view = SeperatorView::defaultSeperator(SeperatorView::Position::right, Color::red());
  EXPECT_EQ(view->backgroundColor(), Color::clear());
  EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints);
  view->setFrame({0, 0, 40, 40});
  EXPECT_EQ(drawnLine(*view).color, Color::red());
  // The factory already marked the view for display; without this reset the check below would pass
  // even if the tint change did nothing.
  view->layer()->clearNeedsDisplay();
  view->setTintColor(Color::blue());
  EXPECT_TRUE(view->needsDisplay()) << "a tint change redraws";
  EXPECT_EQ(drawnLine(*view).color, Color::blue());

  // Checked before the window exists, to show that joining it is what switches the flag on.
  EXPECT_FALSE(view->layer()->allowsEdgeAntialiasing);
  auto window = std::make_shared<Window>();
  window->addSubview(view);
  EXPECT_TRUE(view->layer()->allowsEdgeAntialiasing);
}

}  // namespace
}  // namespace sharedappkit
