/*
 * Builds small view trees, lays each one out in a 200 by 100 point widget and compares the
 * resulting record with sizes worked out by hand. The cases sit in one table, each pairing a
 * function that makes the tree with one that checks the record. The expected numbers come from the
 * same measurer that the layout pass is given, so they follow whatever width it assigns to a text.
 */
#include "platform/widgets/Layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::widgets {
namespace {

// Shared by `widthOf` and `run`, so expectations and layout measure alike.
const ui::TextMeasurer& measurer() {
  static const ui::DeterministicTextMeasurer m;
  return m;
}

// The width the deterministic measurer gives a text in the default font.
double widthOf(const std::string& text, double size = 17) {
  return measurer().width(text, ui::Font::systemFont(size));
}

LayoutRecord run(const ViewNode& root, ui::Size size = {200, 100}) {
  return layout(root, size, WidgetFamily::systemSmall, measurer());
}

// The reference points into `r`, so the record must outlive it; only the vector of pointers is
// temporary. `at` throws when too few nodes have the name, which ends the whole test, later cases
// included.
const LayoutNode& nth(const LayoutRecord& r, const std::string& name, size_t i = 0) {
  return *r.named(name).at(i);
}

TEST(WidgetLayout, RulesOfTheLayoutPass) {
  const double ab = widthOf("ab");
  // A line is 1.2 times the point size, so 20.4 at 17 points.
  const double line = 17 * 1.2;
  const struct {
    const char* name;
    std::function<ViewNode()> tree;
    std::function<void(const LayoutRecord&)> check;
  } cases[] = {
      {"spacers between texts take what the texts leave, shared equally",
       [] {
         // The spacing is 0 because the default of 8 would take 24 points for the three gaps and
         // leave the spacers less.
         return ViewNode::HStack(
             {ViewNode::Text("ab"), ViewNode::Spacer(), ViewNode::Text("ab"), ViewNode::Spacer()},
             VerticalAlignment::center, 0);
       },
       [&](const LayoutRecord& r) {
         EXPECT_DOUBLE_EQ(nth(r, "Spacer", 0).frame.size.width, (200 - 2 * ab) / 2);
         EXPECT_DOUBLE_EQ(nth(r, "Spacer", 1).frame.size.width, (200 - 2 * ab) / 2);
         EXPECT_DOUBLE_EQ(nth(r, "Text", 1).frame.origin.x, ab + (200 - 2 * ab) / 2);
       }},
      {"a stack is as big as its children and centred in the widget",
       [] {
         return ViewNode::VStack({ViewNode::Text("ab"), ViewNode::Text("ab")});
       },
       [&](const LayoutRecord& r) {
         const auto& stack = nth(r, "VStack");
         // Two lines and the default gap make 40.8 + 8 = 48.8, which leaves 51.2 of the height and
         // puts the top at 25.6.
         EXPECT_DOUBLE_EQ(stack.frame.size.height, 2 * line + 8);
         EXPECT_DOUBLE_EQ(stack.frame.origin.y, (100 - 2 * line - 8) / 2);
         EXPECT_DOUBLE_EQ(stack.frame.origin.x, (200 - ab) / 2);
       }},
      {"an unbounded frame takes the rest beside a rigid child",
       [] {
         FrameSpec wide;
         wide.maxWidth = infinity;
         return ViewNode::HStack({ViewNode::Text("ab"), ViewNode::Text("cd").frame(wide)},
                                 VerticalAlignment::center, 10);
       },
       [&](const LayoutRecord& r) {
         // The 10 is the stack's spacing. The next check also uses `ab` as the width of "cd", so
         // both texts must measure the same.
         EXPECT_DOUBLE_EQ(nth(r, "frame").frame.size.width, 200 - ab - 10);
         // Its text sits at the frame's centre, the default alignment.
         EXPECT_DOUBLE_EQ(nth(r, "Text", 1).frame.origin.x, ab + 10 + (200 - ab - 10 - ab) / 2);
       }},
      {"a fixed frame places its child by alignment",
       [] { return ViewNode::Text("ab").frame(50.0, 40.0, Alignment::trailing()); },
       [&](const LayoutRecord& r) {
         // Centring gives (200 - 50) / 2 = 75 and (100 - 40) / 2 = 30. The frame's right edge is
         // then 125, where the trailing text ends.
         const auto& frame = nth(r, "frame");
         EXPECT_EQ(frame.frame, (ui::Rect{75, 30, 50, 40}));
         EXPECT_DOUBLE_EQ(nth(r, "Text").frame.origin.x, 125 - ab);
         EXPECT_DOUBLE_EQ(nth(r, "Text").frame.origin.y, 30 + (40 - line) / 2);
       }},
      {"padding adds its insets and the background takes the content's size",
       [] {
         return ViewNode::Text("ab")
             .padding({1, 2, 3, 4})
             .background(ViewNode::Color({"fill", ui::Color::red()}));
       },
       [&](const LayoutRecord& r) {
         const auto& color = nth(r, "Color");
         // The insets run top, left, bottom, right: 2 + 4 = 6 across and 1 + 3 = 4 down.
         EXPECT_DOUBLE_EQ(color.frame.size.width, ab + 6);
         EXPECT_DOUBLE_EQ(color.frame.size.height, line + 4);
         EXPECT_EQ(color.frame, nth(r, "padding").frame);
         EXPECT_DOUBLE_EQ(nth(r, "Text").frame.origin.x, color.frame.origin.x + 2);
       }},
      {"a text shrinks to the height it is offered",
       [] {
         // The font and limits are set outside the frame and still reach the text, as they pass
         // down through the environment.
         return ViewNode::Text("ab")
             .frame(std::nullopt, 12.0)
             .lineLimit(1)
             .minimumScaleFactor(0.1)
             .font(ui::Font::systemFont(20));
       },
       [&](const LayoutRecord& r) {
         const auto& text = nth(r, "Text");
         // At 20 points the line is 24 high; half of that fits the 12 offered, above the minimum
         // factor of 0.1.
         EXPECT_DOUBLE_EQ(text.scale, 0.5);
         EXPECT_DOUBLE_EQ(text.font.pointSize, 10);
         EXPECT_DOUBLE_EQ(text.frame.size.height, 12);
         EXPECT_FALSE(text.truncated);
       }},
      {"a text that may not shrink is cut at the width",
       [] { return ViewNode::Text(std::string(40, 'x')).lineLimit(1); },
       [&](const LayoutRecord& r) {
         const auto& text = nth(r, "Text");
         EXPECT_TRUE(text.truncated);
         EXPECT_DOUBLE_EQ(text.scale, 1);
         EXPECT_DOUBLE_EQ(text.frame.size.width, 200);
       }},
      {"opacities multiply down the tree and stop at nothing",
       [] {
         return ViewNode::Text("ab").opacity(0.5).opacity(0.5).background(
             ViewNode::Color({"fill", ui::Color::red()}).opacity(-0.2));
       },
       [&](const LayoutRecord& r) {
         // The background is added outside both opacity modifiers, so 0.5 * 0.5 applies to the
         // text alone.
         EXPECT_DOUBLE_EQ(nth(r, "Text").opacity, 0.25);
         EXPECT_DOUBLE_EQ(nth(r, "Color").opacity, 0);
         // The background comes before its content in the record, so index 0 is its modifier. Its
         // own value stays unclamped; only the product stops at 0.
         EXPECT_DOUBLE_EQ(nth(r, "opacity", 0).ownOpacity, -0.2);
       }},
      {"a group's members become rows of the stack around it",
       [] {
         return ViewNode::VStack(
             {ViewNode::Text("ab"), ViewNode::Group({ViewNode::Text("cd"), ViewNode::Text("ef")})},
             HorizontalAlignment::leading, 4);
       },
       [&](const LayoutRecord& r) {
         // Texts 1 and 2 are the group's members, so their distance shows that the stack's own
         // spacing of 4 applies between them.
         EXPECT_TRUE(r.named("Group").empty());
         EXPECT_DOUBLE_EQ(nth(r, "Text", 2).frame.origin.y - nth(r, "Text", 1).frame.origin.y,
                          line + 4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary record lives until `check` returns, which keeps the references from `nth`
    // valid.
    c.check(run(c.tree()));
  }
}

}  // namespace
}  // namespace platform::widgets
