/*
 * Drives the debug menu through its public surface, with a simulated window, clock, keychain and
 * temporary home, and checks the alerts, settings, files and service calls that result. A fixture
 * installs a password verifier in the current configuration, presents the menu from a root
 * controller and passes in a recording service object, so no real history or language packs are
 * touched. Tests open the menu, perform an item, then read the alert, which also dismisses it so
 * that the next item starts with nothing in front. The configuration is shared by the whole
 * process, so it is replaced for each test and cleared afterwards.
 */
#include "SharedAppKit/DebugMenu/DebuggingTableViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FoundationKit/Configuration/Configuration.h"
#include "SharedAppKit/DebugMenu/Unlock.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/analytics/AnalyticsSink.h"
#include "platform/defaults/Suite.h"
#include "platform/files/Files.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using namespace platform::ui;
using Item = DebuggingTableViewController::Item;
using Accessory = DebuggingTableViewController::Accessory;
using foundationkit::LocalSettingsKey;

// Built once and kept, because two verifiers made from the same password are not interchangeable:
// the unlock test relies on a second one invalidating the marker. Tests that parse this text
// therefore get the same verifier that the fixture configured.
const std::string& verifierText() {
  static const std::string text = debugmenu::PasswordVerifier::make("pw", 100000)->text();
  return text;
}

// Records what the menu asks of the stores and packs.
class RecordingServices : public debugmenu::DebugMenuServices {
 public:
  // Kept in call order and compared as a whole vector, so an extra, absent or reordered call fails
  // a test.
  std::vector<std::string> calls;
  std::vector<std::string> packs;
  std::vector<std::string> stubbornPacks;  // survive removal
  // Handed back by every removal, whether or not packs survive; the tests set it together with
  // stubborn packs.
  std::optional<std::string> removalError;
  std::optional<std::string> token;

  void deleteAllHistory() override { calls.push_back("deleteAllHistory"); }
  void deleteAllFavourites() override { calls.push_back("deleteAllFavourites"); }
  std::vector<std::string> installedLanguagePackIdentifiers() override { return packs; }
  RemovalResult removeAllLanguagePacks() override {
    calls.push_back("removeAllLanguagePacks");
    // The list after removal is replaced, not filtered, so a stubborn pack should also be in packs
    // beforehand. The menu's messages depend on the difference: {en-de, en-fr} before and {en-fr}
    // after means that en-de went and en-fr stayed.
    packs = stubbornPacks;
    return {removalError};
  }
  void clearTranslatorConfigCache() override { calls.push_back("clearTranslatorConfigCache"); }
  std::optional<std::string> lastPushToken() override { return token; }
  std::optional<std::string> identifierForVendor() override {
    return "0A1B2C3D-0000-5000-8000-000000000001";
  }
};

// Fails the removal of one named item.
class FailingRemover : public debugmenu::Remover {
 public:
  // Compared with the last path component only, so an item of this name fails in whichever folder
  // it lies.
  std::string failing;
  bool remove(const fs::path& item, std::string& error) override {
    if (item.filename() == failing) {
      error = "Permission denied";
      return false;
    }
    // Other items go to the real remover, so a test can see on disk that they were deleted.
    return Remover::remove(item, error);
  }
};

// Members are built in the order declared and destroyed in reverse, so the temporary home exists
// before the environment is set up and outlasts it. The menu is presented from root_, which needs
// to sit in a window first.
class DebugMenuTest : public platform::ui::testing::UiTest {
 protected:
  platform::files::testing::TemporaryHome home_;
  testing::ScopedTestEnvironment environment_;
  std::shared_ptr<Window> window_ = std::make_shared<Window>();
  std::shared_ptr<ViewController> root_ = std::make_shared<ViewController>();
  std::shared_ptr<RecordingServices> services_ = std::make_shared<RecordingServices>();

  DebugMenuTest() {
    window_->setRootViewController(root_);
    useVerifier(verifierText());
  }
  // The current configuration is static state; without this reset, the verifier of one test would
  // still be in place for whatever runs next.
  ~DebugMenuTest() override { foundationkit::Configuration::setCurrent(nullptr); }

  // Replaces the whole configuration rather than editing it. The nested keys form the dotted
  // setting name debugMenu.passwordVerifier; with no text the entry is absent altogether, not
  // empty.
  void useVerifier(std::optional<std::string> text) {
    nlohmann::json entries = nlohmann::json::object();
    if (text) entries["debugMenu"]["passwordVerifier"] = *text;
    foundationkit::Configuration::setCurrent(
        std::make_shared<foundationkit::Configuration>(entries));
  }
  // Lets pending presentations and dismissals finish before a test looks at the controllers. It
  // also moves the clock on by one each time, which counts towards the age of an unlock.
  void settle() {
    advance(1);
    turn();
  }
  // Opens the menu, typing `password` when the prompt comes; the menu or
  // null.
  std::shared_ptr<DebuggingTableViewController> open(
      const std::optional<std::string>& password,
      DebuggingTableViewController::AppActions actions = {},
      DebuggingTableViewController::ItemCallback callback = nullptr) {
    DebuggingTableViewController::presentWithNavigation(
        root_, environment_.pointer(), std::move(actions), std::move(callback), services_);
    settle();
    // The prompt appears only while the menu is locked. When it is unlocked, the navigation
    // controller is presented straight away and the password argument goes unused.
    if (auto prompt =
            std::dynamic_pointer_cast<AlertController>(root_->presentedViewController())) {
      EXPECT_EQ(prompt->alertTitle, "Debug Menu");
      // The prompt stays on screen here, so the caller has to call close() before opening again.
      if (!password) return nullptr;
      prompt->textFields().at(0)->setText(*password);
      prompt->tapAction("Ok");
      settle();
    }
    auto navigation =
        std::dynamic_pointer_cast<NavigationController>(root_->presentedViewController());
    // After a wrong password nothing is presented, the cast of a null pointer gives null, and the
    // caller sees that as a menu that did not open.
    if (!navigation) return nullptr;
    EXPECT_EQ(navigation->modalPresentationStyle, ModalPresentationStyle::formSheet);
    return std::dynamic_pointer_cast<DebuggingTableViewController>(navigation->topViewController());
  }
  void close() {
    if (root_->presentedViewController()) root_->dismiss(false);
    settle();
  }
  // Reads the text of the alert in front of the menu and dismisses it, so each alert can be read
  // once. Without an alert it returns nullopt, which differs from an alert with an empty message.
  std::optional<std::string> message(DebuggingTableViewController& menu) {
    auto alert = std::dynamic_pointer_cast<AlertController>(menu.presentedViewController());
    if (!alert) return std::nullopt;
    auto text = alert->message;
    menu.dismiss(false);
    settle();
    return text;
  }
  // Turns any exception from the keychain into a fixed text, so that an absent item can be
  // compared like a value. Other keychain failures look the same as an absent item.
  std::string keychainItem(const char* account) {
    try {
      return DebuggingTableViewController::keychain().secret<std::string>(account);
    } catch (...) {
      return "<none>";
    }
  }
};

TEST_F(DebugMenuTest, APasswordUnlocksForADayAndWrongOnesDoNot) {
  EXPECT_FALSE(open("wrong")) << "a wrong password closes the prompt";
  EXPECT_EQ(keychainItem("debugmenu"), "<none>");
  close();
  EXPECT_FALSE(open("")) << "an empty one too";
  close();
  ASSERT_TRUE(open("pw"));
  const std::string time = keychainItem("debugmenu-timestamp");
  auto verifier = debugmenu::PasswordVerifier::parse(verifierText());
  // The marker is derived from both the verifier and the stored time, so changing either one alone
  // makes it stop matching. The later steps of this test change each in turn.
  EXPECT_EQ(keychainItem("debugmenu"), debugmenu::unlockMarker(*verifier, time));
  close();
  // A day has 86400 seconds. 86000 plus the few added by settle() stays below that, and the
  // further 500 goes past it.
  advance(86000);
  EXPECT_TRUE(open(std::nullopt)) << "within a day: no prompt";
  close();
  advance(500);
  EXPECT_FALSE(open(std::nullopt)) << "after a day the prompt is back";
  close();
  ASSERT_TRUE(open("pw")) << "and the items are updated";
  // Typing the password again must store a new time; otherwise the old, expired one would keep the
  // menu locked.
  EXPECT_NE(keychainItem("debugmenu-timestamp"), time);
  close();

  // Editing an item or the password setting locks the menu again.
  DebuggingTableViewController::keychain().change(std::string_view("1.0"), "debugmenu-timestamp");
  EXPECT_FALSE(open(std::nullopt));
  close();
  ASSERT_TRUE(open("pw"));
  close();
  // The password is the same as before, so it is the new verifier alone that breaks the match with
  // the stored marker.
  useVerifier(debugmenu::PasswordVerifier::make("pw", 100000)->text());
  EXPECT_FALSE(open(std::nullopt)) << "a new verifier invalidates the marker";
  close();
  useVerifier(std::nullopt);
  EXPECT_FALSE(open("pw")) << "without a verifier the prompt never opens the menu";
}

TEST_F(DebugMenuTest, BuiltInItemsAndTheirMessages) {
  ASSERT_TRUE(open("pw"));
  auto menu = std::dynamic_pointer_cast<DebuggingTableViewController>(
      std::dynamic_pointer_cast<NavigationController>(root_->presentedViewController())
          ->topViewController());
  auto& local = environment_.environment().settings().local();
  local.saveObject(true, LocalSettingsKey::onboardingScreenAlreadyPresented);
  local.saveObject(true, LocalSettingsKey::finishedIntro);
  menu->perform(Item::showOnboarding);
  EXPECT_EQ(message(*menu), "Oboarding flags reset.");
  // The fallback is true, so a result of false has to come from the settings and not from a value
  // that is merely absent.
  EXPECT_FALSE(local.boolForKey(LocalSettingsKey::onboardingScreenAlreadyPresented, true));
  EXPECT_FALSE(local.boolForKey(LocalSettingsKey::finishedIntro, true));

  struct ValueCase {
    Item item;
    std::string title, value;
  };
  // With no token recorded, the device token row must show its placeholder text instead of an
  // empty field.
  services_->token = std::nullopt;
  for (const ValueCase& c :
       {ValueCase{Item::showidfv, "IDFV", "0A1B2C3D-0000-5000-8000-000000000001"},
        ValueCase{Item::showDeviceToken, "Device Token", "NO DEVICE TOKEN FOUND"},
        ValueCase{Item::showMessagingToken, "Messaging Token", "NO MESSAGING TOKEN FOUND"}}) {
    menu->perform(c.item);
    auto alert = std::dynamic_pointer_cast<AlertController>(menu->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, c.title);
    // The value is placed in the text field and the message stays empty, so message() could not be
    // used to check it.
    EXPECT_EQ(alert->message, "");
    EXPECT_EQ(alert->textFields().at(0)->text(), c.value);
    EXPECT_TRUE(alert->tapAction("Close"));
    settle();
  }

  // A value other than the default has to be stored first, or the reset would leave nothing to
  // observe.
  local.saveObject(std::string("de"), LocalSettingsKey::userStoreCountry);
  environment_.environment().settings().shared().synchronize();
  menu->perform(Item::resetAllSettings);
  EXPECT_EQ(message(*menu), "Local, shared and dialect settings reset.");
  EXPECT_NE(local.stringForKey(LocalSettingsKey::userStoreCountry, "?"), "de")
      << "back to its default";

  // A switch row stores the switch's state without flipping it.
  menu->switchFor(Accessory::showAlternativesSwitch)->setOn(true);
  menu->didSelectRow(*menu->tableView(), IndexPath::forRow(1, 0));
  EXPECT_TRUE(menu->switchFor(Accessory::showAlternativesSwitch)->isOn());
  EXPECT_TRUE(local.boolForKey(LocalSettingsKey::showAlternatives));
  // Set to off and read back with a fallback of true, so the check fails if perform() stores
  // nothing.
  menu->switchFor(Accessory::engagementTrackingSwitch)->setOn(false);
  menu->perform(Item::engagementTracking);
  EXPECT_FALSE(local.boolForKey(LocalSettingsKey::logEngagementTracking, true));

  // Rows without an item do nothing.
  menu->didSelectRow(*menu->tableView(), IndexPath::forRow(3, 0));
  EXPECT_EQ(menu->presentedViewController(), nullptr);

  // The reporting switch writes the negation of "both flags on".
  auto standard = platform::defaults::Suite::open();
  // Only one of the two flags is on, so "both on" is false and the first action writes true to
  // both. Now both are on, and the second action writes false.
  standard->set(platform::analytics::AnalyticsSink::kDebugModeKey, true);
  menu->switchFor(Accessory::reportingDebugModeSwitch)->sendActions(ControlEvents::valueChanged);
  EXPECT_EQ(standard->boolValue(platform::analytics::AnalyticsSink::kDebugModeKey), true);
  EXPECT_EQ(standard->boolValue(platform::analytics::AnalyticsSink::kMeasurementDebugModeKey),
            true);
  menu->switchFor(Accessory::reportingDebugModeSwitch)->sendActions(ControlEvents::valueChanged);
  EXPECT_EQ(standard->boolValue(platform::analytics::AnalyticsSink::kDebugModeKey), false);
}

TEST_F(DebugMenuTest, LensStagingAndStoreCountryFlows) {
  auto menu = open("pw");
  ASSERT_TRUE(menu);
  auto& local = environment_.environment().settings().local();
  auto navigation = menu->navigationController();
  struct Case {
    std::string url;
    const char* action;
    bool staging;
    std::string storedUrl;
  };
  for (const Case& c :
       {Case{"https://staging.example", "Set defined URL", true, "https://staging.example"},
        Case{"", "Set defined URL", false, "https://staging.example"},
        Case{"https://x", "Cancel", false, "https://staging.example"}}) {
    // The menu reads the switch to decide what to do, so it has to be on before perform() for the
    // URL prompt to come up. The case before may have turned it off.
    menu->switchFor(Accessory::lensOcrStagingSwitch)->setOn(true);
    menu->perform(Item::lensOcrStaging);
    auto alert = std::dynamic_pointer_cast<AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle, "Enter Staging Endpoint URL:");
    EXPECT_EQ(alert->textFields().at(0)->placeholder, "URL");
    alert->textFields().at(0)->setText(c.url);
    alert->tapAction(c.action);
    settle();
    // The fallback is the opposite of the expected value, so a setting that was never written
    // fails the check.
    EXPECT_EQ(local.boolForKey(LocalSettingsKey::lensOcrStaging, !c.staging), c.staging) << c.url;
    EXPECT_EQ(menu->switchFor(Accessory::lensOcrStagingSwitch)->isOn(), c.staging);
    EXPECT_EQ(local.stringForKey(LocalSettingsKey::lensOcrStagingURL, "?"), c.storedUrl);
  }
  // Turning staging off through the switch erases the URL, unlike cancelling the prompt, which
  // keeps it.
  menu->switchFor(Accessory::lensOcrStagingSwitch)->setOn(false);
  menu->perform(Item::lensOcrStaging);
  EXPECT_EQ(local.stringForKey(LocalSettingsKey::lensOcrStagingURL, "?"), "");

  // "None" comes second so that it has to overwrite "cn". The fallback "?" tells a stored empty
  // code apart from no stored code.
  for (auto [action, code] : {std::pair{"CHINA", "cn"}, std::pair{"None", ""}}) {
    menu->perform(Item::setUserStoreCountry);
    auto alert = std::dynamic_pointer_cast<AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    alert->tapAction(action);
    settle();
    EXPECT_EQ(local.stringForKey(LocalSettingsKey::userStoreCountry, "?"), code);
  }
}

TEST_F(DebugMenuTest, AppActionsRunFirstThenTheBuiltInThenTheCallback) {
  // The callbacks hold a reference to this local, while the menu is still presented from the
  // fixture when the test body ends. No item may be performed after that point.
  std::vector<std::string> order;
  auto menu = open(
      "pw",
      {{Item::showOnboarding, [&order](DebuggingTableViewController&) { order.push_back("app"); }},
       {Item::setMarketingEmail,
        [&order](DebuggingTableViewController&) { order.push_back("email"); }}},
      [&order, this](Item item) {
        order.push_back("callback " + std::string(DebuggingTableViewController::nameOf(item)));
        (void)this;
      });
  ASSERT_TRUE(menu);
  auto& local = environment_.environment().settings().local();
  local.saveObject(true, LocalSettingsKey::finishedIntro);
  menu->perform(Item::showOnboarding);
  EXPECT_FALSE(local.boolForKey(LocalSettingsKey::finishedIntro, true)) << "built-in ran";
  menu->perform(Item::setMarketingEmail);
  // The built-in step leaves no entry of its own; the flag checked above shows that it ran even
  // though the app supplied an action for the same item.
  EXPECT_EQ(order, (std::vector<std::string>{"app", "callback showOnboarding", "email",
                                             "callback setMarketingEmail"}));
}

TEST_F(DebugMenuTest, LanguagePacksAreListedAsRemovedOnlyWhenGone) {
  auto menu = open("pw");
  ASSERT_TRUE(menu);
  menu->perform(Item::removeOfflineLanguagePacks);
  EXPECT_EQ(message(*menu), "Nothing to remove");
  // Removal is requested even when no pack is listed, but the translator cache is not cleared.
  EXPECT_EQ(services_->calls, (std::vector<std::string>{"removeAllLanguagePacks"}));

  services_->calls.clear();
  services_->packs = {"en-de", "en-fr"};
  menu->perform(Item::removeOfflineLanguagePacks);
  EXPECT_EQ(message(*menu), "en-de, en-fr removed.");
  EXPECT_EQ(services_->calls,
            (std::vector<std::string>{"removeAllLanguagePacks", "clearTranslatorConfigCache"}));

  // One pack goes and one stays, so the message has two lines, with the error text attached to the
  // pack that stayed.
  services_->calls.clear();
  services_->packs = {"en-de", "en-fr"};
  services_->stubbornPacks = {"en-fr"};
  services_->removalError = "disk busy";
  menu->perform(Item::removeOfflineLanguagePacks);
  EXPECT_EQ(message(*menu), "en-de removed.\nCould not remove: en-fr (disk busy)");

  // stubbornPacks and removalError still hold their values from the step before, so the only pack
  // listed survives.
  services_->calls.clear();
  services_->packs = {"en-fr"};
  menu->perform(Item::removeOfflineLanguagePacks);
  EXPECT_EQ(message(*menu), "Could not remove: en-fr (disk busy)");
  EXPECT_EQ(services_->calls, (std::vector<std::string>{"removeAllLanguagePacks"}))
      << "no pack gone: the cache stays";
}

// An output stream does not create folders, so the parents are made first. The temporary stream
// closes at the end of its statement, so the file is complete when the function returns.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST_F(DebugMenuTest, DataRemovalKeepsDatabasesAndReportsFailures) {
  auto menu = open("pw");
  ASSERT_TRUE(menu);
  const fs::path local = *platform::files::applicationSupport();
  const fs::path shared =
      *platform::files::appGroupContainer(*environment_.environment().sharedAppGroupIdentifier());
  // Covers each side of the rule: database names with their -wal and -shm companions and a hidden
  // file stay, while ordinary files and folders go. notes.STORE is there because the match on the
  // ending is case-sensitive.
  for (const char* name :
       {"history.store", "history.store-wal", "history.store-shm", "words.sqlite3", "dump.sql",
        "Logs/keyboard.log", "cache.json", ".hidden", "notes.STORE"})
    writeFile(local / name, std::string("local ") + name);
  writeFile(shared / "favorites.store", "shared db");
  writeFile(shared / "dictionary/userWords.txt", "words");
  // Lies in the temporary home but outside both cleaned folders, so the removal cannot touch the
  // reference copy.
  const fs::path copy = home_.path() / "copy";
  fs::create_directories(copy);
  fs::copy(local / "history.store", copy / "history.store");

  menu->perform(Item::removeData);
  EXPECT_EQ(message(*menu), "Cleaned local and shared applicaiton support directory.");
  // History and favourites are emptied through the services, since their database files are left
  // in place.
  EXPECT_EQ(services_->calls,
            (std::vector<std::string>{"deleteAllHistory", "deleteAllFavourites"}));
  for (const char* kept : {"history.store", "history.store-wal", "history.store-shm",
                           "words.sqlite3", "dump.sql", ".hidden"})
    EXPECT_TRUE(fs::exists(local / kept)) << kept;
  for (const char* gone : {"Logs", "cache.json", "notes.STORE"})
    EXPECT_FALSE(fs::exists(local / gone)) << gone;
  EXPECT_TRUE(fs::exists(shared / "favorites.store"));
  EXPECT_FALSE(fs::exists(shared / "dictionary"));
  // cmp -s prints nothing and exits with 0 only when the files are identical. The single quotes
  // keep spaces in the paths from splitting the arguments.
  EXPECT_EQ(platform::files::testing::runCommand("cmp -s '" + (local / "history.store").string() +
                                                 "' '" + (copy / "history.store").string() + "'")
                .status,
            0)
      << "the database file is left byte for byte";
  EXPECT_TRUE(fs::exists(home_.path() / "keychain")) << "the keychain lies outside both folders";

  // The settings still work after their files went with the container.
  auto& settings = environment_.environment().settings();
  settings.shared().saveObject(false, foundationkit::SharedSettingsKey::autoCorrection);
  EXPECT_FALSE(
      settings.shared().boolForKey(foundationkit::SharedSettingsKey::autoCorrection, true));
  EXPECT_TRUE(fs::exists(shared / "Library")) << "the shared suite was opened again";

  auto remover = std::make_shared<FailingRemover>();
  remover->failing = "cache.json";
  menu->setRemover(remover);
  writeFile(local / "cache.json", "again");
  writeFile(local / "other.txt", "x");
  menu->perform(Item::removeData);
  // Only the failed item is counted and named; the databases and hidden files that are kept on
  // purpose do not appear in the message.
  EXPECT_EQ(message(*menu), "Could not remove 1 item: cache.json");
  EXPECT_FALSE(fs::exists(local / "other.txt")) << "the walk goes on after a failure";
}

// Needs no fixture, because the sections, footers and item names come from static functions.
TEST(DebugMenuTableTest, SectionsRowsAndFootersAsShown) {
  const auto& sections = DebuggingTableViewController::sections();
  // Stops the test on a mismatch, since the loop below would otherwise index past the end of
  // counts.
  ASSERT_EQ(sections.size(), 8u);
  const std::vector<size_t> counts{10, 4, 1, 6, 1, 1, 2, 1};
  for (size_t i = 0; i < sections.size(); ++i) EXPECT_EQ(sections[i].size(), counts[i]) << i;
  EXPECT_EQ(sections[1][1].title, "Remove Offline Langauges");
  EXPECT_EQ(sections[0][7].title, "Messaging Token");
  EXPECT_EQ(sections[2][0].title, "Usage Reporting Debug Mode");
  EXPECT_FALSE(sections[2][0].item);
  EXPECT_FALSE(DebuggingTableViewController::footer(0));
  EXPECT_EQ(DebuggingTableViewController::footer(2),
            "Force quit and restart the app for changes to apply.");
  // Item has 20 enumerators numbered from 0, so this visits each one. A new enumerator needs a
  // higher bound here, or its name goes unchecked.
  for (size_t i = 0; i < 20; ++i) {
    auto item = static_cast<Item>(i);
    EXPECT_EQ(DebuggingTableViewController::itemNamed(DebuggingTableViewController::nameOf(item)),
              item);
  }
  EXPECT_FALSE(DebuggingTableViewController::itemNamed("removeEverything"));
}

}  // namespace
}  // namespace sharedappkit
