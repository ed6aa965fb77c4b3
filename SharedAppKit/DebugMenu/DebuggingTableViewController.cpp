/*
 * Runs a password-protected debug menu as a table of actions and switches. Presenting it either
 * finds an unlock marker in the keychain or asks for the password first. A tapped row is mapped to
 * an item, and perform then runs the host's action, the built-in action and the host's callback,
 * in that order. Switch states are loaded from the settings whenever the menu appears and written
 * back by handlers. Handlers refer to the menu weakly, because the menu or its alerts own them.
 */
#include "SharedAppKit/DebugMenu/DebuggingTableViewController.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "FoundationKit/Configuration/Configuration.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "SharedAppKit/DebugMenu/Unlock.h"
#include "platform/analytics/AnalyticsSink.h"
#include "platform/defaults/Suite.h"
#include "platform/dispatch/Clock.h"
#include "platform/files/Files.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextInput.h"

namespace sharedappkit {

using namespace platform::ui;
using foundationkit::LocalSettingsKey;
using Accessory = DebuggingTableViewController::Accessory;
using Item = DebuggingTableViewController::Item;

namespace {

// Searched in both directions, by nameOf and by itemNamed. An item left out of this table gets an
// empty name and cannot be found by name.
constexpr std::pair<Item, std::string_view> kItemNames[] = {
    {Item::showOnboarding, "showOnboarding"},
    {Item::showAlternativeTranslations, "showAlternativeTranslations"},
    {Item::lensOcrStaging, "lensOcrStaging"},
    {Item::setUserStoreCountry, "setUserStoreCountry"},
    {Item::showidfv, "showidfv"},
    {Item::showDeviceToken, "showDeviceToken"},
    {Item::showMessagingToken, "showMessagingToken"},
    {Item::removeData, "removeData"},
    {Item::removeOfflineLanguagePacks, "removeOfflineLanguagePacks"},
    {Item::resetAllSettings, "resetAllSettings"},
    {Item::lensNotification, "lensNotification"},
    {Item::voiceTranslationNotification, "voiceTranslationNotification"},
    {Item::phrasebookNotification, "phrasebookNotification"},
    {Item::shareNotification, "shareNotification"},
    {Item::keyboardNotification, "keyboardNotification"},
    {Item::stiloraNotifications, "stiloraNotifications"},
    {Item::onlineTTSLanguages, "onlineTTSLanguages"},
    {Item::useTestRunMode, "useTestRunMode"},
    {Item::engagementTracking, "engagementTracking"},
    {Item::setMarketingEmail, "setMarketingEmail"},
};

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  // The separator goes before every part except the first, so one part stands alone and an empty
  // list gives an empty string.
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

std::optional<std::string> readItem(const foundationkit::Keychain& keychain,
                                    const std::string& account) {
  try {
    return keychain.secret<std::string>(account);
  } catch (...) {
    return std::nullopt;  // a read error counts as absent
  }
}

// Seconds since the clock's epoch, with fractions. The unlock time that is stored and the later
// check both come from here, so they are measured on the same clock.
double nowSeconds() {
  return std::chrono::duration<double>(
             platform::dispatch::Clock::current().wallNow().time_since_epoch())
      .count();
}

// Without this setting no password is accepted, because the prompt then has no verifier to match
// against.
std::optional<std::string> configuredVerifier() {
  return foundationkit::Configuration::current()->text(
      DebuggingTableViewController::kVerifierSetting);
}

}  // namespace

std::string_view DebuggingTableViewController::nameOf(Item item) {
  for (const auto& [candidate, name] : kItemNames)
    if (candidate == item) return name;
  return "";
}

std::optional<Item> DebuggingTableViewController::itemNamed(std::string_view name) {
  for (const auto& [item, candidate] : kItemNames)
    if (candidate == name) return item;
  return std::nullopt;
}

const std::vector<std::vector<DebuggingTableViewController::Row>>&
DebuggingTableViewController::sections() {
  // The position of a section matters: footer picks its text by section number and cellForRow
  // colours section 1 red, so inserting or moving a section means changing both. Rows with
  // std::nullopt can be tapped but do nothing. Two rows naming the same accessory would share one
  // switch object.
  static const std::vector<std::vector<Row>> kSections{
      {
          {"Show Onboarding", Item::showOnboarding},
          {"Show Alternative Translations", Item::showAlternativeTranslations,
           Accessory::showAlternativesSwitch},
          {"Lens OCR Staging Mode", Item::lensOcrStaging, Accessory::lensOcrStagingSwitch},
          {"Logfile", std::nullopt},
          {"Debug Store Country", Item::setUserStoreCountry},
          {"Show IDFV", Item::showidfv},
          {"Show Device Token", Item::showDeviceToken},
          {"Messaging Token", Item::showMessagingToken},
          {"Assign Keyboard Interstitial Test Group", std::nullopt},
          {"Assign Skip Account Test Group", std::nullopt},
      },
      {
          {"Remove Data (Recents & Favorites)", Item::removeData},
          {"Remove Offline Langauges", Item::removeOfflineLanguagePacks},
          {"Reset all Settings to Default", Item::resetAllSettings},
          {"Logout and remove all tokens", std::nullopt},
      },
      {
          {"Usage Reporting Debug Mode", std::nullopt, Accessory::reportingDebugModeSwitch},
      },
      {
          {"Schedule Lens Push", Item::lensNotification},
          {"Schedule Voice Translation Push", Item::voiceTranslationNotification},
          {"Schedule Phrasebook Push", Item::phrasebookNotification},
          {"Schedule Keyboard Push", Item::keyboardNotification},
          {"Schedule Share Push", Item::shareNotification},
          {"Schedule Stilora Keyboard notifications", Item::stiloraNotifications},
      },
      {
          {"Languages to use online TTS voices", Item::onlineTTSLanguages},
      },
      {
          {"Use Test-Server mode", Item::useTestRunMode, Accessory::testServerModeSwitch},
      },
      {
          {"Log Engagement Tracking", Item::engagementTracking,
           Accessory::engagementTrackingSwitch},
          {"Engagement Tracking Log File", std::nullopt},
      },
      {
          {"Set marketing email", Item::setMarketingEmail},
      },
  };
  return kSections;
}

std::optional<std::string> DebuggingTableViewController::footer(int section) {
  // The numbers are positions in sections(): 2 is usage reporting, 3 the scheduled pushes, 4 the
  // online voices, 5 the test server and 6 engagement tracking.
  switch (section) {
    case 2:
      return "Force quit and restart the app for changes to apply.";
    case 3:
      return "App schedules local notifications in 10 seconds. Be sure to exit the app and tap on "
             "the notification when it comes!";
    case 4:
      return "Change the list of languages use online voices for TTS";
    case 5:
      return "Use test-run mode";
    case 6:
      return "File logger that logs engagement tracking events";
    default:
      return std::nullopt;
  }
}

// When no services are passed, the default ones are made with a null device, so the vendor
// identifier is then shown as not found.
DebuggingTableViewController::DebuggingTableViewController(
    std::shared_ptr<Environment> environment,
    std::shared_ptr<debugmenu::DebugMenuServices> services)
    : environment_(std::move(environment)),
      services_(services ? std::move(services)
                         : std::make_shared<debugmenu::DefaultDebugMenuServices>(nullptr)),
      remover_(std::make_shared<debugmenu::Remover>()) {
  // The switches are made here and not with the view, because perform and switchFor read them and
  // may be called before the view is loaded.
  for (Accessory accessory : {Accessory::testServerModeSwitch, Accessory::reportingDebugModeSwitch,
                              Accessory::showAlternativesSwitch, Accessory::lensOcrStagingSwitch,
                              Accessory::engagementTrackingSwitch})
    switches_[accessory] = std::make_shared<Switch>();
}

// The host's actions and callback are set here after construction. A menu made directly with the
// constructor has neither, and perform copes with that.
std::shared_ptr<DebuggingTableViewController> DebuggingTableViewController::create(
    std::shared_ptr<Environment> environment, AppActions appActions, ItemCallback onItemUpdate,
    std::shared_ptr<debugmenu::DebugMenuServices> services) {
  auto menu =
      std::make_shared<DebuggingTableViewController>(std::move(environment), std::move(services));
  menu->appActions_ = std::move(appActions);
  menu->itemCallback_ = std::move(onItemUpdate);
  return menu;
}

// Checking the lock and storing the unlock both go through this function, so they use the same
// keychain service.
foundationkit::Keychain DebuggingTableViewController::keychain() {
  return foundationkit::Keychain(kKeychainService, std::nullopt, false);
}

// The marker, its time and the configured verifier are read again on each call, so a changed
// setting or keychain item takes effect at the next check.
bool DebuggingTableViewController::isUnlocked() {
  const auto chain = keychain();
  return debugmenu::isUnlocked(readItem(chain, kMarkerAccount), readItem(chain, kTimestampAccount),
                               configuredVerifier(), nowSeconds());
}

// Builds the menu and its navigation controller first, then presents them at once when unlocked or
// hands them to the password prompt. In the second case the prompt's action holds the navigation
// controller until it is needed.
void DebuggingTableViewController::presentWithNavigation(
    const std::shared_ptr<ViewController>& presenter, std::shared_ptr<Environment> environment,
    AppActions appActions, ItemCallback onItemUpdate,
    std::shared_ptr<debugmenu::DebugMenuServices> services) {
  auto menu = create(std::move(environment), std::move(appActions), std::move(onItemUpdate),
                     std::move(services));
  auto navigation = std::make_shared<platform::ui::NavigationController>(menu);
  navigation->modalPresentationStyle = ModalPresentationStyle::formSheet;
  const auto chain = keychain();
  // Read before the prompt appears; it decides whether the handler first tries to update the
  // keychain items or to add them.
  const bool markerWasStored = readItem(chain, kMarkerAccount).has_value();
  if (isUnlocked()) {
    presenter->present(navigation, true);
    return;
  }
  auto prompt =
      std::make_shared<AlertController>("Debug Menu", std::nullopt, AlertController::Style::alert);
  prompt->addTextField([](TextField& field) { field.isSecureTextEntry = true; });
  // The prompt owns the action and the action needs the prompt, so a strong reference here would
  // form a cycle and keep both alive.
  std::weak_ptr<AlertController> weakPrompt = prompt;
  std::weak_ptr<ViewController> weakPresenter = presenter;
  prompt->addAction(std::make_shared<AlertAction>(
      "Ok", AlertAction::Style::defaultStyle,
      [weakPrompt, weakPresenter, navigation, markerWasStored](AlertAction&) {
        auto prompt = weakPrompt.lock();
        if (!prompt || prompt->textFields().empty()) return;
        auto& field = *prompt->textFields().front();
        const std::string typed = field.text();
        auto verifier = configuredVerifier()
                            ? debugmenu::PasswordVerifier::parse(*configuredVerifier())
                            : std::nullopt;
        // An empty entry, a missing or unreadable verifier and a wrong password all end the same
        // way: the field is cleared, and nothing is stored or presented.
        if (typed.empty() || !verifier || !verifier->matches(typed)) {
          field.setText("");
          return;
        }
        // The time is formatted once and used both to make the marker and as the stored timestamp.
        // Formatting it twice could give two different texts, and the pair would no longer belong
        // together.
        const std::string time = debugmenu::formatUnlockTime(nowSeconds());
        const std::string marker = debugmenu::unlockMarker(*verifier, time);
        // Updated when a marker was there at the start, added otherwise (and
        // the other way round when that fails, so that one missing item does
        // not lock the menu for good); other keychain errors only mean the
        // prompt shows again next time.
        const auto chain = keychain();
        auto write = [&chain](const char* account, const std::string& value, bool update) {
          if (update) {
            chain.change(std::string_view(value), account);
          } else {
            chain.save(std::string_view(value), account);
          }
        };
        // Each item has its own attempts, so a failure with the marker does not stop the timestamp
        // from being written.
        for (auto [account, value] :
             {std::pair{kMarkerAccount, marker}, std::pair{kTimestampAccount, time}}) {
          try {
            write(account, value, markerWasStored);
          } catch (...) {
            try {
              write(account, value, !markerWasStored);
            } catch (...) {
            }
          }
        }
        // Reached even when neither item could be stored, so a correct password opens the menu
        // this time in any case.
        if (auto presenter = weakPresenter.lock()) presenter->present(navigation, true);
      }));
  presenter->present(prompt, true);
}

// at() throws for an accessory that has no switch, such as Accessory::none.
const std::shared_ptr<Switch>& DebuggingTableViewController::switchFor(Accessory accessory) const {
  return switches_.at(accessory);
}

bool DebuggingTableViewController::isUsageReportingDebugModeEnabled() {
  auto standard = platform::defaults::Suite::open();
  if (!standard) return false;
  // Both flags must be set, and a missing one counts as false. With one true and the other absent
  // the mode is off, and the next toggle then sets both to true.
  return standard->boolValue(platform::analytics::AnalyticsSink::kDebugModeKey).value_or(false) &&
         standard->boolValue(platform::analytics::AnalyticsSink::kMeasurementDebugModeKey)
             .value_or(false);
}

// Creates the table that viewDidLoad connects to its data source and delegate, so it must have run
// by then.
void DebuggingTableViewController::loadView() {
  tableView_ =
      std::make_shared<TableView>(platform::ui::Screen::main().bounds(), TableView::Style::grouped);
  setView(tableView_);
}

void DebuggingTableViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  title = "Debug";
  auto self = std::static_pointer_cast<DebuggingTableViewController>(sharedController());
  tableView_->dataSource = std::static_pointer_cast<TableViewDataSource>(self);
  tableView_->delegate = std::static_pointer_cast<TableViewDelegate>(self);
  // The menu owns the switches and the switches own their handlers; a strong reference here would
  // keep the menu alive for good.
  std::weak_ptr<DebuggingTableViewController> weak = self;
  // Turns an action on the menu into a control handler that does nothing once the menu is gone.
  auto on = [weak](auto&& action) {
    return [weak, action](Control&, const Event*) {
      if (auto menu = weak.lock()) action(*menu);
    };
  };
  switches_[Accessory::reportingDebugModeSwitch]->addTarget(
      weak, "toggleReportingDebugSwitch",
      on([](DebuggingTableViewController& m) { m.toggleReportingDebugSwitch(); }),
      ControlEvents::valueChanged);
  switches_[Accessory::showAlternativesSwitch]->addTarget(
      weak, "toggleShowAlternativesSwitch", on([](DebuggingTableViewController& m) {
        m.storeSwitch(Accessory::showAlternativesSwitch, LocalSettingsKey::showAlternatives);
      }),
      ControlEvents::valueChanged);
  switches_[Accessory::lensOcrStagingSwitch]->addTarget(
      weak, "toggleLensOcrStagingSwitch", on([](DebuggingTableViewController& m) {
        m.runLensStaging(m.switchFor(Accessory::lensOcrStagingSwitch)->isOn());
      }),
      ControlEvents::valueChanged);
  switches_[Accessory::engagementTrackingSwitch]->addTarget(
      weak, "toggleEngagementTrackingSwitch", on([](DebuggingTableViewController& m) {
        m.storeSwitch(Accessory::engagementTrackingSwitch, LocalSettingsKey::logEngagementTracking);
      }),
      ControlEvents::valueChanged);
  navigationItem().rightBarButtonItem =
      std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::done, weak, [weak] {
        if (auto menu = weak.lock()) menu->dismssController();
      });
}

void DebuggingTableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto& local = environment_->settings().local();
  // The handler of this switch flips the stored flags and does not copy the switch's state, so the
  // switch has to start from the stored value to stay in step with it.
  switches_[Accessory::reportingDebugModeSwitch]->setOn(isUsageReportingDebugModeEnabled());
  switches_[Accessory::testServerModeSwitch]->setOn(
      foundationkit::ApplicationInfo::isTestServerMode());
  switches_[Accessory::showAlternativesSwitch]->setOn(
      local.boolForKey(LocalSettingsKey::showAlternatives));
  switches_[Accessory::lensOcrStagingSwitch]->setOn(
      local.boolForKey(LocalSettingsKey::lensOcrStaging));
  switches_[Accessory::engagementTrackingSwitch]->setOn(
      local.boolForKey(LocalSettingsKey::logEngagementTracking));
}

void DebuggingTableViewController::dismssController() {
  // The menu normally sits inside a presented navigation controller, so the presenter is asked to
  // take the whole presentation down. Without a presenter the menu dismisses on its own.
  if (auto* presenter = presentingViewController()) {
    presenter->dismiss(true);
  } else {
    dismiss(true);
  }
}

int DebuggingTableViewController::numberOfSections(TableView&) { return int(sections().size()); }

int DebuggingTableViewController::numberOfRows(TableView&, int section) {
  // The sign is tested before the cast, since a negative section would turn into a huge unsigned
  // number. An unknown section has no rows.
  if (section < 0 || size_t(section) >= sections().size()) return 0;
  return int(sections()[size_t(section)].size());
}

std::optional<std::string> DebuggingTableViewController::titleForFooter(TableView&, int section) {
  return footer(section);
}

std::shared_ptr<TableViewCell> DebuggingTableViewController::cellForRow(TableView&,
                                                                        IndexPath path) {
  auto cell = std::make_shared<TableViewCell>();
  // Unlike item(), this throws for a path outside the table, so it relies on the table view asking
  // only for rows that were counted.
  const Row& row = sections().at(size_t(path.section)).at(size_t(path.row()));
  cell->textLabel()->setText(row.title);
  // The switch belongs to the menu and is only attached to the cell. Its state therefore survives
  // although a new cell is made for each request.
  if (row.accessory != Accessory::none) cell->setAccessoryView(switches_.at(row.accessory));
  // Section 1 holds the rows that remove data or reset settings.
  if (path.section == 1) cell->textLabel()->setTextColor(Color::red());
  return cell;
}

// Gives no value both for a path outside the table and for a row without an item. Section 0, row 3
// ("Logfile") is an example of the second.
std::optional<Item> DebuggingTableViewController::item(IndexPath path) const {
  if (path.section < 0 || size_t(path.section) >= sections().size()) return std::nullopt;
  const auto& rows = sections()[size_t(path.section)];
  if (path.row() < 0 || size_t(path.row()) >= rows.size()) return std::nullopt;
  return rows[size_t(path.row())].item;
}

void DebuggingTableViewController::didSelectRow(TableView& table, IndexPath path) {
  // Done before the item is looked up, so the highlight also goes away on rows that have no
  // action.
  table.deselectRow(path, true);
  auto selected = item(path);
  if (!selected) return;  // rows without an item do nothing
  // A string_view need not end in a null character, so its length is passed as the precision.
  std::printf("%.*s\n", int(nameOf(*selected).size()), nameOf(*selected).data());
  perform(*selected);
}

void DebuggingTableViewController::perform(Item item) {
  // Holds the menu until the end of the call, because a host action may dismiss it and drop the
  // last other reference.
  auto keep = sharedController();
  // The host's action runs in addition to the built-in one below, not in place of it. An entry
  // with an empty function is skipped.
  if (auto it = appActions_.find(item); it != appActions_.end() && it->second) it->second(*this);
  auto& local = environment_->settings().local();
  switch (item) {
    case Item::showOnboarding:
      local.saveObject(false, LocalSettingsKey::onboardingScreenAlreadyPresented);
      local.saveObject(false, LocalSettingsKey::finishedIntro);
      showMessage("Oboarding flags reset.");
      break;
    case Item::showAlternativeTranslations:
      // Tapping the row does not flip the switch; it stores the state the switch already has, so
      // repeated taps change nothing.
      storeSwitch(Accessory::showAlternativesSwitch, LocalSettingsKey::showAlternatives);
      break;
    case Item::lensOcrStaging:
      // With the switch on, tapping the row asks for the address again, which allows it to be
      // replaced. With the switch off, the stored values are cleared again.
      runLensStaging(switches_[Accessory::lensOcrStagingSwitch]->isOn());
      break;
    case Item::setUserStoreCountry:
      chooseStoreCountry();
      break;
    case Item::showidfv:
      showValue("IDFV", services_->identifierForVendor().value_or("NO IDFV FOUND"));
      break;
    case Item::showDeviceToken:
      showValue("Device Token", services_->lastPushToken().value_or("NO DEVICE TOKEN FOUND"));
      break;
    case Item::showMessagingToken:
      showValue("Messaging Token", "NO MESSAGING TOKEN FOUND");
      break;
    case Item::removeData:
      removeData();
      break;
    case Item::removeOfflineLanguagePacks:
      removeLanguagePacks();
      break;
    case Item::resetAllSettings:
      resetAllSettings();
      break;
    case Item::engagementTracking:
      storeSwitch(Accessory::engagementTrackingSwitch, LocalSettingsKey::logEngagementTracking);
      break;
    default:
      break;  // acts only through the hosting app
  }
  // Comes after the built-in action. For items that ask a question this means the alert has been
  // put up, not that it has been answered.
  if (itemCallback_) itemCallback_(item);
}

// An alert goes up from the surrounding navigation controller when there is one, otherwise from
// the menu itself.
std::shared_ptr<ViewController> DebuggingTableViewController::presenterForAlerts() {
  if (auto* navigation = navigationController()) return navigation->sharedController();
  return sharedController();
}

void DebuggingTableViewController::showMessage(const std::string& message) {
  auto alert =
      std::make_shared<AlertController>(std::nullopt, message, AlertController::Style::alert);
  alert->addAction(std::make_shared<AlertAction>("Ok", AlertAction::Style::defaultStyle, nullptr));
  present(alert, true);
}

void DebuggingTableViewController::showValue(const std::string& title, const std::string& value) {
  auto alert = std::make_shared<AlertController>(title, "", AlertController::Style::alert);
  // The value is captured by copy, so it does not matter when the alert sets up its field.
  alert->addTextField([value](TextField& field) { field.setText(value); });
  alert->addAction(
      std::make_shared<AlertAction>("Close", AlertAction::Style::defaultStyle, nullptr));
  present(alert, true);
}

// Carries the switch's state into the local settings; viewWillAppear does the reverse with the
// same keys.
void DebuggingTableViewController::storeSwitch(Accessory accessory, LocalSettingsKey key) {
  environment_->settings().local().saveObject(switches_.at(accessory)->isOn(), key);
}

// Switching off clears the flag and the address at once. Switching on stores nothing until the
// prompt is answered, so in the meantime the switch may show on while the setting is still off.
void DebuggingTableViewController::runLensStaging(bool on) {
  auto& local = environment_->settings().local();
  if (!on) {
    local.saveObject(false, LocalSettingsKey::lensOcrStaging);
    local.saveObject(std::string(), LocalSettingsKey::lensOcrStagingURL);
    return;
  }
  auto alert = std::make_shared<AlertController>("Enter Staging Endpoint URL:", std::nullopt,
                                                 AlertController::Style::alert);
  alert->addTextField([](TextField& field) { field.placeholder = "URL"; });
  std::weak_ptr<DebuggingTableViewController> weak =
      std::static_pointer_cast<DebuggingTableViewController>(sharedController());
  std::weak_ptr<AlertController> weakAlert = alert;
  alert->addAction(std::make_shared<AlertAction>(
      "Set defined URL", AlertAction::Style::defaultStyle, [weak, weakAlert](AlertAction&) {
        auto menu = weak.lock();
        auto alert = weakAlert.lock();
        if (!menu || !alert) return;
        auto& local = menu->environment_->settings().local();
        auto& toggle = *menu->switches_[Accessory::lensOcrStagingSwitch];
        const std::string text = alert->textFields().front()->text();
        // With an address entered, the address is saved and the switch's state is stored as the
        // flag. With an empty field the switch goes off first, so false is stored, and an earlier
        // address stays as it was.
        if (!text.empty()) {
          local.saveObject(text, LocalSettingsKey::lensOcrStagingURL);
        } else {
          toggle.setOn(false);
        }
        local.saveObject(toggle.isOn(), LocalSettingsKey::lensOcrStaging);
      }));
  alert->addAction(
      std::make_shared<AlertAction>("Cancel", AlertAction::Style::cancel, [weak](AlertAction&) {
        auto menu = weak.lock();
        if (!menu) return;
        // Cancelling turns staging off in both the switch and the settings, even if it was on
        // before the prompt was opened. The stored address is not touched.
        menu->switches_[Accessory::lensOcrStagingSwitch]->setOn(false);
        menu->environment_->settings().local().saveObject(false, LocalSettingsKey::lensOcrStaging);
      }));
  presenterForAlerts()->present(alert, true);
}

void DebuggingTableViewController::chooseStoreCountry() {
  auto alert = std::make_shared<AlertController>("Choose Store Country", std::nullopt,
                                                 AlertController::Style::alert);
  std::weak_ptr<DebuggingTableViewController> weak =
      std::static_pointer_cast<DebuggingTableViewController>(sharedController());
  // "None" stores an empty string under the key and does not remove it. Cancel leaves the stored
  // country as it was.
  for (auto [title, code] :
       {std::pair{"US", "us"}, std::pair{"CHINA", "cn"}, std::pair{"AUSTRIA", "at"},
        std::pair{"UKRAINE", "ua"}, std::pair{"None", ""}}) {
    std::string value = code;
    alert->addAction(std::make_shared<AlertAction>(
        title, AlertAction::Style::defaultStyle, [weak, value](AlertAction&) {
          if (auto menu = weak.lock())
            menu->environment_->settings().local().saveObject(value,
                                                              LocalSettingsKey::userStoreCountry);
        }));
  }
  alert->addAction(std::make_shared<AlertAction>("Cancel", AlertAction::Style::cancel, nullptr));
  presenterForAlerts()->present(alert, true);
}

// The stores are emptied through the services, because the files of a database are on the kept
// list and the folder clean-up skips them. Both folders add to one report, so the closing message
// covers failures from either.
void DebuggingTableViewController::removeData() {
  services_->deleteAllHistory();
  services_->deleteAllFavourites();
  debugmenu::RemovalReport report;
  const auto& kept = debugmenu::keptDatabaseExtensions();
  // A folder that cannot be determined is skipped and does not count as a failure.
  if (auto local = platform::files::applicationSupport())
    debugmenu::removeContents(*local, kept, *remover_, report);
  if (const auto& group = environment_->sharedAppGroupIdentifier()) {
    if (auto shared = platform::files::appGroupContainer(*group))
      debugmenu::removeContents(*shared, kept, *remover_, report);
  }
  // The shared suites' files lived in the container's Library folder: open
  // them again so that nothing keeps writing to a removed file.
  environment_->settings().local().store().reopen();
  environment_->settings().shared().store().reopen();
  if (report.succeeded()) {
    showMessage("Cleaned local and shared applicaiton support directory.");
    return;
  }
  std::vector<std::string> names;
  for (const auto& path : report.failed) names.push_back(path.filename().string());
  // Only the last part of each path is shown: one failure reads "Could not remove 1 item: a.txt",
  // two read "Could not remove 2 items: a.txt, b.txt".
  showMessage("Could not remove " + std::to_string(report.failed.size()) +
              (report.failed.size() == 1 ? " item: " : " items: ") + join(names, ", "));
}

// What was removed is worked out by comparing the installed packs before and after, not from the
// returned result. A removal that stops halfway is therefore still reported pack by pack.
void DebuggingTableViewController::removeLanguagePacks() {
  const auto before = services_->installedLanguagePackIdentifiers();
  const auto result = services_->removeAllLanguagePacks();
  if (result.error) std::fprintf(stderr, "Language packs: %s\n", result.error->c_str());
  // With no packs at the start this message is shown even if the removal returned an error; the
  // error then appears only in the log.
  if (before.empty()) {
    showMessage("Nothing to remove");
    return;
  }
  const auto after = services_->installedLanguagePackIdentifiers();
  std::vector<std::string> removed, remaining;
  // With "de" and "en" installed before and only "en" after, "de" goes to removed and "en" to
  // remaining. Without an error text the message is then "de removed." followed on a new line by
  // "Could not remove: en (still installed)".
  for (const auto& id : before) {
    const bool stillThere = std::find(after.begin(), after.end(), id) != after.end();
    (stillThere ? remaining : removed).push_back(id);
  }
  // If no pack went away, the cached configuration is left alone.
  if (!removed.empty()) services_->clearTranslatorConfigCache();
  std::string message;
  if (!removed.empty()) message = join(removed, ", ") + " removed.";
  if (!remaining.empty()) {
    if (!message.empty()) message += "\n";
    message += "Could not remove: " + join(remaining, ", ") + " (" +
               result.error.value_or("still installed") + ")";
  }
  // The message cannot be empty here: at least one pack was installed before, and each of those is
  // in one of the two lists.
  showMessage(message);
}

// In each store the defaults are registered after everything is removed; in the reverse order the
// removal could take them away again. The dialects are reset separately through their own object.
void DebuggingTableViewController::resetAllSettings() {
  auto& settings = environment_->settings();
  settings.local().removeAll();
  settings.local().registerDefaultValues();
  settings.shared().removeAll();
  settings.shared().registerDefaultValues();
  environment_->dialects().resetToDefaults();
  showMessage("Local, shared and dialect settings reset.");
}

void DebuggingTableViewController::toggleReportingDebugSwitch() {
  // The new value is the opposite of what is stored, whatever the switch shows. Both keys get the
  // same value, which brings a half-set pair back in line.
  const bool enable = !isUsageReportingDebugModeEnabled();
  if (auto standard = platform::defaults::Suite::open()) {
    standard->set(platform::analytics::AnalyticsSink::kDebugModeKey, enable);
    standard->set(platform::analytics::AnalyticsSink::kMeasurementDebugModeKey, enable);
  }
}

}  // namespace sharedappkit
