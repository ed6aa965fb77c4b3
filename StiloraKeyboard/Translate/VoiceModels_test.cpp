/*
 * Checks which of its two collaborators a permissions view model keeps alive, by dropping the
 * test's own references and watching what expires.
 */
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
  auto handler = std::make_shared<Screen>();
  PermissionsViewModel model(nullptr, handler);
  model.delegate = screen;
  // Observes the handler without owning it, so that after the local pointer is reset only the
  // model can keep it alive.
  std::weak_ptr<Screen> watchHandler = handler;
  screen.reset();
  handler.reset();
  EXPECT_FALSE(model.delegate.lock());
  EXPECT_FALSE(watchHandler.expired());
  model.openSettingsHandler.reset();
  EXPECT_TRUE(watchHandler.expired());
}

}  // namespace
}  // namespace stilora
