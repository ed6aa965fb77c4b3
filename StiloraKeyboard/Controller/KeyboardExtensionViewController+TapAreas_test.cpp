// The keys' tap areas follow the word being typed, through the controller.
#include <gtest/gtest.h>

#include <string>

#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"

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

}  // namespace
}  // namespace stilora
