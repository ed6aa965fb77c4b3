#include "StiloraKeyboard/Translate/VoiceModels.h"

#include <gtest/gtest.h>

namespace stilora {
namespace {

struct Screen : PermissionsViewModelDelegate, PermissionsViewModelOpenSettingsHandler {
  void permissionsViewModelDidChange(PermissionsViewModel&) override {}
  void openSettings() override {}
};

TEST(PermissionsViewModelTest, TheDelegateIsHeldWeaklyAndTheHandlerStrongly) {
  auto screen = std::make_shared<Screen>();
  PermissionsViewModel model(nullptr, screen);
  model.delegate = screen;
  std::weak_ptr<Screen> watch = screen;
  screen.reset();
  EXPECT_FALSE(model.delegate.lock());
  EXPECT_FALSE(watch.expired());  // the settings handler keeps it
  model.openSettingsHandler.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace stilora
