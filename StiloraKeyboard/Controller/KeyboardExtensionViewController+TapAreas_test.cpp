// The keys' tap areas follow the word being typed, through the controller.
#include <gtest/gtest.h>

#include <string>

#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "platform/ui/EventSimulator.h"

namespace stilora {
namespace {

using platform::host::KeyboardType;

class TapAreasTest : public testing::ControllerTest {};

TEST_F(TapAreasTest, LikelyNextLettersGrowAndAddressFieldsStayPlain) {
  show(withFullAccess(), "I like th");
  advance(1.1);
  ASSERT_FALSE(controller->tapAreaAdaptation().matrix().empty());
  app->setText("I like th");
  advance(0.1);
  // After "th" an "e" is far likelier than a "k"; an "x" never follows.
  ASSERT_TRUE(keys->tapAreaAdjustments.contains("e"));
  EXPECT_EQ(keys->tapAreaAdjustments.at("e"), 2 * controller->touchAreaStrength());
  EXPECT_EQ(keys->tapAreaAdjustments.at("k"), -controller->touchAreaStrength());
  EXPECT_EQ(keys->tapAreaAdjustments.at("x"), 0);
  // The strength is the debug setting's.
  controller->setTouchAreaStrength(3);
  controller->updateTapAreaAdjustments();
  EXPECT_EQ(keys->tapAreaAdjustments.at("e"), 6);
  app->hideKeyboard();

  platform::host::HostConfig mail = withFullAccess();
  mail.traits.keyboardType = KeyboardType::emailAddress;
  show(mail, "me@th");
  advance(1.1);
  keys->tapAreaAdjustments = {{"e", 1}};
  app->setText("me@tho");
  advance(0.1);
  EXPECT_TRUE(keys->tapAreaAdjustments.empty());
}

// A tap in the gap between "w" and "e", a quarter point nearer "w": the
// plain nearest-key choice takes "w"; after "th", with the English table,
// the likelier "e" has grown over the gap.
TEST_F(TapAreasTest, ATapBetweenTwoKeysGoesToTheLikelierLetter) {
  useRealKeys();
  struct Case {
    const char* name;
    platform::host::KeyboardType type;
    const char* typed;
  };
  const Case cases[] = {
      {"no adaptation in an excluded field", KeyboardType::URL, "w"},
      {"the English table after th", KeyboardType::defaultType, "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::host::HostConfig host = withFullAccess();
    host.traits.keyboardType = c.type;
    show(host, "th");
    advance(1.1);
    std::shared_ptr<keyboardkit::KeyLayoutViewController> real;
    for (const auto& child : controller->children())
      if (auto k = std::dynamic_pointer_cast<keyboardkit::KeyLayoutViewController>(child)) real = k;
    ASSERT_TRUE(real);
    app->setText("th");
    advance(0.3);
    app->window().layoutIfNeeded();
    const auto& view = real->keyLayoutView();
    ASSERT_TRUE(view && view->keyRects);
    const auto& rects = *view->keyRects;
    ASSERT_TRUE(rects.contains("w") && rects.contains("e"));
    const auto w = rects.at("w");
    const auto e = rects.at("e");
    ASSERT_LT(w.maxX(), e.minX());
    const double x = (w.maxX() + e.minX()) / 2 - 0.25;
    const auto at = view->convertPointToView({x, w.midY()}, nullptr);
    platform::ui::EventSimulator sim{
        std::static_pointer_cast<platform::ui::Window>(app->window().shared_from_this())};
    sim.tap(at);
    advance(0.3);
    EXPECT_EQ(app->text(), std::string("th") + c.typed);
    app->hideKeyboard();
  }
}

}  // namespace
}  // namespace stilora