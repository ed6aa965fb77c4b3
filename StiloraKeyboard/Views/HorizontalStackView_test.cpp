/*
 * Runs layout passes on a stack of three plain views and checks the frames, the width and height
 * constraints and the list of subviews that result. Shared set-up gives two of the views preferred
 * widths and leaves the third at its own width, so both ways of finding a width are covered. Since
 * the stack's fields are plain members, the tests change them first and then ask for a pass
 * explicitly.
 */
#include "StiloraKeyboard/Views/HorizontalStackView.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/LayoutConstraint.h"

namespace stilora {
namespace {

using platform::ui::LayoutAttribute;
using platform::ui::Rect;
using platform::ui::View;

// Gives a number only when exactly one constraint on the attribute stands without a second item.
// None or several give nullopt, which compares unequal to any number, so constraints that pile up
// fail the expectations too.
std::optional<double> ownConstant(const std::shared_ptr<View>& view, LayoutAttribute attribute) {
  std::optional<double> found;
  int count = 0;
  for (const auto& c : view->constraints()) {
    if (c->firstAttribute != attribute || c->secondItem()) continue;
    found = c->constant();
    ++count;
  }
  return count == 1 ? found : std::nullopt;
}

struct Fixture {
  std::shared_ptr<HorizontalStackView> stack =
      std::make_shared<HorizontalStackView>(Rect(0, 0, 320, 44));
  std::shared_ptr<View> a = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::shared_ptr<View> b = std::make_shared<View>(Rect(0, 0, 10, 10));
  std::shared_ptr<View> c = std::make_shared<View>(Rect(0, 0, 30, 10));

  Fixture() {
    stack->arrangedSubviews = {a, b, c};
    stack->preferedWidths = {{a, 40}, {b, 60}};
    stack->spacing = 8;
  }
  // Assigning to the stack's public fields marks nothing by itself, hence the explicit mark before
  // the pass.
  void layout() {
    stack->setNeedsLayout();
    stack->layoutIfNeeded();
  }
};

TEST(HorizontalStackView, PlacesViewsLeftToRightAtFullHeight) {
  Fixture f;
  f.layout();
  struct Case {
    std::shared_ptr<View> view;
    Rect frame;
  };
  // b starts at 40 + 8 = 48 and c at 48 + 60 + 8 = 116; c has no preferred width and keeps its 30.
  const std::vector<Case> cases = {
      {f.a, Rect(0, 0, 40, 44)}, {f.b, Rect(48, 0, 60, 44)}, {f.c, Rect(116, 0, 30, 44)}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.view->frame(), c.frame);
    EXPECT_EQ(c.view->superviewRaw(), f.stack.get());
    EXPECT_EQ(ownConstant(c.view, LayoutAttribute::width), c.frame.size.width);
    EXPECT_EQ(ownConstant(c.view, LayoutAttribute::height), 44);
  }
  EXPECT_EQ(f.stack->subviews(), (std::vector<std::shared_ptr<View>>{f.a, f.b, f.c}));
  f.layout();
  EXPECT_FALSE(f.stack->needsLayout()) << "a settled stack must not ask for endless passes";

  // A second pass replaces the constraints instead of piling them up.
  f.stack->setFrame(Rect(0, 0, 320, 30));
  f.stack->preferedWidths[f.b] = 20;
  f.layout();
  EXPECT_EQ(f.b->frame(), Rect(48, 0, 20, 30));
  // c moves because b shrank: 48 + 20 + 8 = 76.
  EXPECT_EQ(f.c->frame(), Rect(76, 0, 30, 30));
  EXPECT_EQ(ownConstant(f.b, LayoutAttribute::width), 20);
  EXPECT_EQ(ownConstant(f.c, LayoutAttribute::height), 30);
}

TEST(HorizontalStackView, SubviewsFollowTheArrangedListAtTheNextPass) {
  Fixture f;
  auto stray = std::make_shared<View>(Rect(0, 0, 5, 5));
  auto elsewhere = std::make_shared<View>();
  auto visitor = std::make_shared<View>(Rect(0, 0, 12, 5));
  f.stack->addSubview(stray);
  elsewhere->addSubview(visitor);
  f.stack->arrangedSubviews = {f.a, visitor};
  f.layout();
  EXPECT_EQ(stray->superviewRaw(), nullptr);
  EXPECT_EQ(visitor->superviewRaw(), f.stack.get());
  EXPECT_TRUE(elsewhere->subviews().empty());
  EXPECT_EQ(f.stack->subviews(), (std::vector<std::shared_ptr<View>>{f.a, visitor}));
  // After a comes 40 + 8 = 48; without a preferred width the visitor keeps its own 12 points.
  EXPECT_EQ(visitor->frame(), Rect(48, 0, 12, 44));
}

TEST(HorizontalStackView, NaturalWidthIsTheSumOfPreferredWidths) {
  for (double spacing : {0.0, 8.0, 100.0}) {
    Fixture f;
    f.stack->spacing = spacing;
    f.stack->arrangedSubviews = {f.c};  // the entries of a and b still count
    // c has no entry and adds nothing, so the sum stays 40 + 60 = 100 at every spacing.
    EXPECT_EQ(f.stack->intrinsicContentSize().width, 100) << spacing;
    EXPECT_EQ(f.stack->intrinsicContentSize().height, 44) << spacing;
  }
}

}  // namespace
}  // namespace stilora
