/*
 * Simulates real drags in a window to see whether the content moves, and asks a text view to take
 * the focus. The drag cases combine a way of making the scrolling view with the kind of view under
 * the finger, and a plain toolkit scroll view serves as the counterexample. The focus test
 * likewise sets the keyboard's text view beside a toolkit one.
 */
#include "StiloraKeyboard/Views/TouchCancellingViews.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace stilora {
namespace {

using platform::ui::Rect;
using TouchCancellingViewsTest = platform::ui::testing::UiTest;

// Fifty rows, so that the table's content is taller than the table.
class Rows : public platform::ui::TableViewDataSource {
 public:
  int numberOfSections(platform::ui::TableView&) override { return 1; }
  int numberOfRows(platform::ui::TableView&, int) override { return 50; }
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath p) override {
    return table.dequeueReusableCell("row", p);
  }
};

TEST_F(TouchCancellingViewsTest, ADragStartingOnAButtonScrollsTheContent) {
  using Make = std::function<std::shared_ptr<platform::ui::ScrollView>()>;
  struct Case {
    const char* name;
    Make make;
    // Picks what lies under the finger: a button, which is a control, or a plain view.
    bool onButton;
    bool scrolls;
  };
  const Rect frame{0, 100, 300, 200};
  const auto rows = std::make_shared<Rows>();
  const auto table = [&] {
    auto t = std::make_shared<TouchesCancelTableView>(frame);
    // The name must match the one cellForRow dequeues, since this factory makes the cells for it.
    t->registerCell("row", [] { return std::make_shared<platform::ui::TableViewCell>("row"); });
    t->dataSource = rows;
    t->reloadData();
    return t;
  };
  const Case cases[] = {
      {"scroll view, button", [&] { return std::make_shared<TouchesCancelScrollView>(frame); },
       true, true},
      {"table view, button", [&] { return table(); }, true, true},
      {"scroll view, plain view", [&] { return std::make_shared<TouchesCancelScrollView>(frame); },
       false, true},
      {"table view, plain view", [&] { return table(); }, false, true},
      // The base rule, for contrast: a button keeps its drag.
      {"plain scroll view, button",
       [&] { return std::make_shared<platform::ui::ScrollView>(frame); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_shared<platform::ui::Window>();
    platform::ui::EventSimulator sim{window};
    auto scroll = c.make();
    window->addSubview(scroll);
    // The table's height comes from its fifty rows, but a bare scroll view has to be told. 1200
    // points of content in a frame of 200 leave room to scroll.
    if (!std::dynamic_pointer_cast<platform::ui::TableView>(scroll))
      scroll->setContentSize({300, 1200});
    std::shared_ptr<platform::ui::View> start =
        c.onButton ? std::make_shared<platform::ui::Button>(
                         platform::ui::Button::ButtonType::custom, Rect{50, 50, 100, 50})
                   : std::make_shared<platform::ui::View>(Rect{50, 50, 100, 50});
    // The scroll view begins at y = 100 in the window, so this view covers y 150 to 200 and x 50
    // to 150 there. The drag's first point, (100, 175), therefore lands on it.
    scroll->addSubview(start);
    // Upwards, starting on the view.
    sim.drag({100, 175}, {100, 105}, 5, 0.1);
    // Moving the finger upwards by 70 points increases the offset if the drag scrolls; if the
    // button keeps the touch, the offset stays at zero.
    EXPECT_EQ(scroll->contentOffset().y > 0, c.scrolls);
  }
}

TEST_F(TouchCancellingViewsTest, TheTextViewNeverTakesTheFocus) {
  auto window = std::make_shared<platform::ui::Window>();
  auto text = std::make_shared<DisabledResponderTextView>(Rect{0, 0, 200, 100});
  // Editable on purpose, so that the refusal comes from the override and not from a read-only
  // view.
  text->isEditable = true;
  window->addSubview(text);
  EXPECT_FALSE(text->canBecomeFirstResponder());
  EXPECT_FALSE(text->becomeFirstResponder());
  EXPECT_FALSE(text->isFirstResponder());
  // An editable text view of the toolkit would take it.
  auto plain = std::make_shared<platform::ui::TextView>(Rect{0, 100, 200, 100});
  plain->isEditable = true;
  window->addSubview(plain);
  EXPECT_TRUE(plain->becomeFirstResponder());
}

}  // namespace
}  // namespace stilora
