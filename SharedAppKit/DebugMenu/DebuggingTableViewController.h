#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Keychain/Keychain.h"
#include "SharedAppKit/DebugMenu/DataRemoval.h"
#include "SharedAppKit/DebugMenu/DebugMenuServices.h"
#include "SharedAppKit/Environment/Environment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace sharedappkit {

// The developer menu: a grouped table that resets flags and settings, shows
// identifiers, removes local data and language packs, and hands further rows
// to the hosting app. It opens behind a password prompt whose unlock lasts a
// day.
class DebuggingTableViewController : public platform::ui::ViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate {
 public:
  enum class Item {
    showOnboarding,
    showAlternativeTranslations,
    lensOcrStaging,
    setUserStoreCountry,
    showidfv,
    showDeviceToken,
    showMessagingToken,
    removeData,
    removeOfflineLanguagePacks,
    resetAllSettings,
    lensNotification,
    voiceTranslationNotification,
    phrasebookNotification,
    shareNotification,
    keyboardNotification,
    stiloraNotifications,
    onlineTTSLanguages,
    useTestRunMode,
    engagementTracking,
    setMarketingEmail,
  };
  static std::string_view nameOf(Item item);
  static std::optional<Item> itemNamed(std::string_view name);

  using AppAction = std::function<void(DebuggingTableViewController&)>;
  using AppActions = std::map<Item, AppAction>;
  using ItemCallback = std::function<void(Item)>;

  enum class Accessory {
    none,
    showAlternativesSwitch,
    lensOcrStagingSwitch,
    reportingDebugModeSwitch,
    testServerModeSwitch,
    engagementTrackingSwitch
  };
  struct Row {
    std::string title;
    std::optional<Item> item;
    Accessory accessory = Accessory::none;
  };
  static const std::vector<std::vector<Row>>& sections();
  static std::optional<std::string> footer(int section);

  // The keychain service and accounts of the unlock.
  static constexpr const char* kKeychainService = "com.quorvex.debug.menu";
  static constexpr const char* kMarkerAccount = "debugmenu";
  static constexpr const char* kTimestampAccount = "debugmenu-timestamp";
  // The configuration entry that holds the password verifier.
  static constexpr const char* kVerifierSetting = "debugMenu.passwordVerifier";

  explicit DebuggingTableViewController(
      std::shared_ptr<Environment> environment,
      std::shared_ptr<debugmenu::DebugMenuServices> services = nullptr);
  std::string className() const override { return "DebuggingTableViewController"; }

  static std::shared_ptr<DebuggingTableViewController> create(
      std::shared_ptr<Environment> environment, AppActions appActions, ItemCallback onItemUpdate,
      std::shared_ptr<debugmenu::DebugMenuServices> services = nullptr);
  // Shows the menu in a navigation controller from `presenter`, behind the
  // password prompt unless it is unlocked.
  static void presentWithNavigation(
      const std::shared_ptr<platform::ui::ViewController>& presenter,
      std::shared_ptr<Environment> environment, AppActions appActions, ItemCallback onItemUpdate,
      std::shared_ptr<debugmenu::DebugMenuServices> services = nullptr);
  // Whether the keychain's marker and time unlock the menu now.
  static bool isUnlocked();
  static foundationkit::Keychain keychain();

  void perform(Item item);
  std::optional<Item> item(platform::ui::IndexPath indexPath) const;

  // Lets tests fail a listing or a removal.
  void setRemover(std::shared_ptr<debugmenu::Remover> remover) { remover_ = std::move(remover); }
  const std::shared_ptr<platform::ui::TableView>& tableView() const { return tableView_; }
  const std::shared_ptr<platform::ui::Switch>& switchFor(Accessory accessory) const;
  Environment& environment() const { return *environment_; }

  // Whether the usage-reporting service's two debug flags are both on.
  static bool isUsageReportingDebugModeEnabled();

  // View lifecycle.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Table.
  int numberOfSections(platform::ui::TableView&) override;
  int numberOfRows(platform::ui::TableView&, int section) override;
  std::optional<std::string> titleForFooter(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                          platform::ui::IndexPath path) override;
  void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

 private:
  void showMessage(const std::string& message);
  void showValue(const std::string& title, const std::string& value);
  void runLensStaging(bool on);
  void chooseStoreCountry();
  void removeData();
  void removeLanguagePacks();
  void resetAllSettings();
  void toggleReportingDebugSwitch();
  void storeSwitch(Accessory accessory, foundationkit::LocalSettingsKey key);
  void dismssController();
  std::shared_ptr<platform::ui::ViewController> presenterForAlerts();

  std::shared_ptr<Environment> environment_;
  std::shared_ptr<debugmenu::DebugMenuServices> services_;
  std::shared_ptr<debugmenu::Remover> remover_;
  AppActions appActions_;
  ItemCallback itemCallback_;
  std::map<Accessory, std::shared_ptr<platform::ui::Switch>> switches_;
  std::shared_ptr<platform::ui::TableView> tableView_;
};

}  // namespace sharedappkit
