/*
 * Checks the geometry, images and selection of the key popups against figures worked out for a
 * 375-point-wide container. The fixture sets the device profile and registers the nib factories; a
 * test then loads a popup, presents it for a key frame and reads the result back. Presenting
 * already settles the popup's own frame, but subview frames are read only after layoutIfNeeded.
 * The triangle view needs no nib and draws into a recording context.
 */
#include "KeyboardKit/Popups/KeyPopups.h"

#include <gtest/gtest.h>

#include <cmath>

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "platform/ui/testing/RecordingGraphicsContext.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;

class PopupTest : public platform::ui::testing::UiTest {
 protected:
  PopupTest() : platform::ui::testing::UiTest(*DeviceProfile::builtin("375x667@2")) {
    // Done in the constructor so that the factories exist before a test body calls loadFromXib.
    registerKeyPopupNibs();
  }
  static constexpr Rect kContainer{0, 0, 375, 216};
};

TEST_F(PopupTest, ThePreviewSitsOverItsKeyWithTheImageOfItsEdge) {
  struct Case {
    Rect key;
    const char* image;
    Rect frame;
  };
  for (const Case& c : {
           // The bubble is 44 wider than its key (30 gives 74, 56 gives 100) and its bottom meets
           // the key's, so y is 52 - 94 = -42, above the container. The left image starts 9 before
           // the key (3 - 9 = -6), the right one ends 9 past it (356 + 9 = 365), and the centre
           // one spreads 22 to both sides (150 - 22 = 128).
           Case{{3, 10, 30, 42}, "inputViewLeftImage", {-6, 52 - 94, 74, 94}},
           Case{{300, 10, 56, 42}, "inputViewRightImage", {265, 52 - 94, 100, 94}},
           Case{{20, 10, 30, 42}, "inputViewCenterImage", {-2, 52 - 94, 74, 94}},
           Case{{150, 60, 30, 42}, "inputViewCenterImage", {128, 102 - 94, 74, 94}},
       }) {
    auto preview = KeyHighlightView::loadFromXib(keyboardResources());
    preview->presentPreview("q", c.key, kContainer);
    EXPECT_EQ(preview->backgroundImageName(), c.image);
    EXPECT_EQ(preview->frame(), c.frame) << c.image;
    EXPECT_EQ(preview->label.lock()->text(), "q");
    preview->layoutIfNeeded();
    EXPECT_EQ(preview->backgroundImage.lock()->frame(), preview->bounds());
    EXPECT_EQ(preview->label.lock()->frame(), (Rect{0, 0, c.frame.width(), 94 - 42}))
        << "the text sits in the band above the key";
    EXPECT_EQ(preview->label.lock()->font(), Font::systemFont(30));
  }
  context().setProfile(DeviceProfile::builtin("375x667@2")->inLandscape());
  auto preview = KeyHighlightView::loadFromXib(keyboardResources());
  // Absent text must reach the label as nullopt, not as an empty string.
  preview->presentPreview(std::nullopt, {100, 10, 40, 30}, {0, 0, 667, 160});
  EXPECT_EQ(preview->frame().height(), 88);
  EXPECT_EQ(preview->label.lock()->text(), std::nullopt);
}

TEST_F(PopupTest, OptionsOpenToTheRightFromTheLeftHalf) {
  auto popup = KeyOptionsView::loadFromXib(keyboardResources());
  popup->presentOptions({"é", "è", "ê"}, "e", ShiftCondition::regular, {10, 10, 30, 42},
                        kContainer);
  EXPECT_EQ(popup->options, (std::vector<std::string>{"e", "é", "è", "ê"}));
  EXPECT_EQ(popup->elementWidth, 44);
  // Four cells of 44 plus 16 at both ends give 208. The frame starts 25 before the key (10 - 25 =
  // -15).
  EXPECT_EQ(popup->frame(), (Rect{-15, 52 - 100, 208, 100}));
  EXPECT_EQ(popup->selectedIndex(), 0);
  // The piece over the key covers 25 before it, its width of 30 and 12 after it; the extension
  // takes the remaining 141.
  EXPECT_EQ(popup->leftBackgroundWIdth.lock()->constant(), 67);
  EXPECT_EQ(popup->rightBackgroundWidth.lock()->constant(), 208 - 67);
  EXPECT_EQ(popup->pieceImageNames(),
            (std::vector<std::string>{
                "inputViewExpandedRightKeyTop", "inputViewExpandedRightExtensionTop",
                "inputViewExpandedRightKeyBottom", "inputViewExpandedRightExtensionBottom"}));
  ASSERT_EQ(popup->optionLabels.size(), 4u);
  EXPECT_EQ(popup->optionLabels[0]->textColor(), Color::whiteColor());
  EXPECT_EQ(popup->optionLabels[1]->textColor(), Color::label());
  EXPECT_EQ(popup->optionLabels[1]->font(), Font::systemFont(20));
  EXPECT_EQ(popup->stackview.lock()->arrangedSubviews().size(), 4u);
  EXPECT_EQ(popup->highlightView.lock()->layer()->cornerRadius(), 6);

  popup->layoutIfNeeded();
  EXPECT_EQ(popup->upperLeftBackground.lock()->frame(), (Rect{0, 0, 67, 58}));
  EXPECT_EQ(popup->lowerRightBackground.lock()->frame(), (Rect{67, 58, 141, 42}));
  EXPECT_EQ(popup->stackview.lock()->frame(), (Rect{16, 0, 176, 58}));
  // 50 / 44 is about 1.14, so the highlight moves one cell on from index 0. The constants leave
  // one cell before it and two after, and the stack's inset puts it at 16 + 44 = 60.
  popup->highlightOffset = 50;
  popup->updateHighlight();
  EXPECT_EQ(popup->highlightLeadingConstraint.lock()->constant(), 44);
  EXPECT_EQ(popup->highlightTrailingConstraint.lock()->constant(), 88);
  popup->layoutIfNeeded();
  EXPECT_EQ(popup->highlightView.lock()->frame(), (Rect{60, 0, 44, 58}));
  EXPECT_EQ(popup->optionLabels[1]->textColor(), Color::whiteColor());
  EXPECT_EQ(popup->optionLabels[0]->textColor(), Color::label());

  popup->presentOptions({"é", "è", "ê", "ß"}, "e", ShiftCondition::shift, {10, 10, 30, 42},
                        kContainer);
  EXPECT_EQ(popup->options, (std::vector<std::string>{"e", "É", "È", "Ê", "SS"}))
      << "full case mapping; the title stays as it is";
  // An alternative equal to the title is kept, so "1" appears twice.
  popup->presentOptions({"1", "½"}, "1", ShiftCondition::numbers, {10, 10, 30, 42}, kContainer);
  EXPECT_EQ(popup->options, (std::vector<std::string>{"1", "1", "½"}));
}

TEST_F(PopupTest, OptionsOpenToTheLeftFromTheRightHalf) {
  auto popup = KeyOptionsView::loadFromXib(keyboardResources());
  popup->presentOptions({"ú", "ù", "û"}, "u", ShiftCondition::regular, {250, 10, 30, 42},
                        kContainer);
  EXPECT_EQ(popup->options, (std::vector<std::string>{"ú", "ù", "û", "u"}));
  EXPECT_EQ(popup->startingHighlightIndex, 3);
  EXPECT_EQ(popup->elementWidth, 44);
  EXPECT_EQ(popup->rightBackgroundWidth.lock()->constant(), 67);
  EXPECT_EQ(popup->leftBackgroundWIdth.lock()->constant(), 141);
  // Mirrors the other direction: the key piece starts 12 before the key, at 238, with the 141-wide
  // extension to its left, and the frame ends 25 past the key, at 305.
  EXPECT_EQ(popup->frame(), (Rect{250 - 141 - 12, -48, 208, 100}));
  EXPECT_EQ(popup->pieceImageNames()[1], "inputViewExpandedLeftKeyTop");
  struct Case {
    double offset;
    int64_t index;
  };
  // The offset counts in cells from index 3 and is rounded: -30 / 44 is about -0.68, which moves
  // one cell. Exactly half a cell (-22) already moves, -21.9 does not, and far offsets stop at the
  // first or last option.
  for (const Case& c : {Case{0, 3}, Case{-30, 2}, Case{-70, 1}, Case{-22, 2}, Case{-21.9, 3},
                        Case{-1000, 0}, Case{1000, 3}}) {
    popup->highlightOffset = c.offset;
    EXPECT_EQ(popup->selectedIndex(), c.index) << c.offset;
  }
}

TEST_F(PopupTest, NarrowRowsEmptyRowsAndLandscape) {
  auto popup = KeyOptionsView::loadFromXib(keyboardResources());
  popup->presentOptions({}, "q", ShiftCondition::regular, {10, 10, 30, 42}, kContainer);
  // The title alone would need 44 + 32 = 76, so the minimum applies.
  EXPECT_EQ(popup->frame().width(), 94) << "a single cell is never narrower than 94";
  // 8 points in from the left of a 20-point container: (20 - 8 - 16) / 2
  // is a negative cell width.
  popup->presentOptions({"x"}, "q", ShiftCondition::regular, {8, 10, 10, 42}, {0, 0, 20, 216});
  EXPECT_LT(popup->elementWidth, 0);
  EXPECT_TRUE(std::isfinite(popup->frame().minX()) && std::isfinite(popup->frame().width()));
  EXPECT_EQ(popup->selectedIndex(), popup->startingHighlightIndex);
  popup->highlightOffset = 500;
  EXPECT_EQ(popup->selectedIndex(), popup->startingHighlightIndex)
      << "no usable cell width: the first choice stays";
  popup->options.clear();
  EXPECT_EQ(popup->selectedIndex(), -1);

  context().setProfile(DeviceProfile::builtin("375x667@2")->inLandscape());
  popup->presentOptions({"é"}, "e", ShiftCondition::regular, {10, 10, 40, 32}, {0, 0, 667, 160});
  EXPECT_EQ(popup->frame().height(), 94);
}

TEST_F(PopupTest, TheTrianglePointsRightAndLetsTouchesThrough) {
  TriangleView triangle(Rect{0, 0, 40, 20});
  platform::ui::testing::RecordingGraphicsContext context;
  triangle.setTriangleColor(Color::red());
  triangle.draw(context, triangle.bounds());
  ASSERT_EQ(context.calls.size(), 1u);
  EXPECT_EQ(context.calls[0].op, "fillPath");
  EXPECT_EQ(context.calls[0].color, Color::red());
  const auto& e = context.calls[0].path.elements();
  ASSERT_EQ(e.size(), 5u);
  // The corners lie a quarter of the rect in from its sides: 40 / 4 = 10 and 20 / 4 = 5.
  EXPECT_EQ(std::get<Path::MoveTo>(e[0]).p, (Point{10, 5}));
  EXPECT_EQ(std::get<Path::LineTo>(e[1]).p, (Point{30, 10}));
  EXPECT_EQ(std::get<Path::LineTo>(e[2]).p, (Point{10, 15}));
  // One point inside the triangle, one only inside the bounds and one outside both.
  for (Point p : {Point{20, 10}, Point{1, 1}, Point{-5, 3}}) {
    EXPECT_FALSE(triangle.pointInside(p, nullptr));
    EXPECT_EQ(triangle.hitTest(p, nullptr), nullptr);
  }
}

}  // namespace
}  // namespace keyboardkit
