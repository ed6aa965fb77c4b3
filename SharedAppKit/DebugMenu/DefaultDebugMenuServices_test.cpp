/*
 * Runs DefaultDebugMenuServices against real folders under a temporary home. Two language packs
 * are laid out on disk, listed and removed, and then a push token sent through a
 * PushNotificationController is read back from the same services object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SharedAppKit/DebugMenu/DebugMenuServices.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "SharedAppKit/Notifications/PushNotificationController.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit::debugmenu {
namespace {

namespace fs = std::filesystem;
using translationkit::LanguagePack;

TEST(DefaultDebugMenuServicesTest, ListAndRemoveThePacksAndShowTheLastPushToken) {
  platform::files::testing::TemporaryHome home;
  const fs::path packs = *LanguagePack::languagePacksDirectoryURL();
  for (const char* name : {"en-de-v5", "en-pl-v3"}) {
    fs::create_directories(packs / name);
    std::ofstream(packs / name / "a") << "a";
  }
  DefaultDebugMenuServices services(nullptr);
  // Folder en-de-v5 is listed as de-en and en-pl-v3 as en-pl: the version suffix is gone and the
  // code order of the folder name is not kept. The comparison fixes the order of the list as well.
  EXPECT_EQ(services.installedLanguagePackIdentifiers(),
            (std::vector<std::string>{"en-pl", "de-en"}));
  EXPECT_EQ(services.removeAllLanguagePacks().error, std::nullopt);
  services.clearTranslatorConfigCache();
  EXPECT_FALSE(fs::exists(packs));
  EXPECT_TRUE(services.installedLanguagePackIdentifiers().empty());

  testing::ScopedTestEnvironment scoped;
  PushNotificationController controller(scoped.pointer());
  // Two bytes become four lowercase hex digits, so 0xEF must read back as "ef".
  const uint8_t token[] = {0x12, 0xEF};
  controller.sendPushToken(token);
  EXPECT_EQ(services.lastPushToken(), "12ef");
}

}  // namespace
}  // namespace sharedappkit::debugmenu
