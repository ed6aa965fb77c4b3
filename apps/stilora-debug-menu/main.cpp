// The developer menu from a terminal: lists its rows, runs one item behind
// the password prompt, or makes a password verifier for the configuration.
//
//   stilora-debug-menu --list
//   stilora-debug-menu --run <item>     (the password, when asked, on stdin)
//   stilora-debug-menu --make-verifier  (the password on stdin)

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "SharedAppKit/DebugMenu/DebuggingTableViewController.h"
#include "SharedAppKit/DebugMenu/Unlock.h"
#include "SharedAppKit/Environment/Environment.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Context.h"
#include "platform/ui/Window.h"

namespace {

using sharedappkit::DebuggingTableViewController;
using namespace platform::ui;

// Status 2 marks a command line that could not be used, as does an unknown item name in run(); a
// refused password ends in 1.
int usage() {
  std::fprintf(stderr, "usage: stilora-debug-menu --list | --run <item> | --make-verifier\n");
  return 2;
}

// At the end of the input getline leaves the line empty, so a missing password comes back as ""
// and not as an error. makeVerifier() refuses that, while run() hands it to the prompt.
std::string readPassword() {
  std::string line;
  std::getline(std::cin, line);
  // Input with CR LF line ends keeps its '\r' after getline, so "pw\r" has to become "pw" to
  // match. Other white space counts as part of the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int list() {
  const auto& sections = DebuggingTableViewController::sections();
  for (size_t s = 0; s < sections.size(); ++s) {
    // Printed numbers start at 1, while footer() below takes the index from 0.
    std::printf("Section %zu\n", s + 1);
    for (const auto& row : sections[s]) {
      std::printf("  %s", row.title.c_str());
      // A row without an item prints its title alone; the name in brackets is the one to give to
      // --run.
      if (row.item) {
        const auto name = DebuggingTableViewController::nameOf(*row.item);
        // The length goes along with the pointer so that the print does not depend on a closing
        // zero byte.
        std::printf(" [%.*s]", int(name.size()), name.data());
      }
      std::printf("\n");
    }
    if (auto footer = DebuggingTableViewController::footer(int(s)))
      std::printf("  Footer: %s\n", footer->c_str());
  }
  return 0;
}

// Only the verifier goes to stdout and complaints go to stderr, so the output can be captured
// straight into a configuration.
int makeVerifier() {
  const std::string password = readPassword();
  if (password.empty()) {
    std::fprintf(stderr, "stilora-debug-menu: an empty password makes no verifier\n");
    return 1;
  }
  auto verifier = sharedappkit::debugmenu::PasswordVerifier::make(password);
  if (!verifier) {
    std::fprintf(stderr, "stilora-debug-menu: no random bytes for the salt\n");
    return 1;
  }
  std::printf("%s\n", verifier->text().c_str());
  return 0;
}

// Runs the main loop until `done` holds or `timeout` seconds pass. The callers below drop the
// result and look at the controllers again, so a timeout shows up as a controller that is not
// there.
bool pump(const std::function<bool()>& done, double timeout = 10) {
  return platform::dispatch::RunLoop::main().runUntil(done, timeout);
}

// Works the menu through its controllers as a person would: present, answer the prompt, perform
// the item, print the alert. It returns 2 for an unknown item, 1 when the menu does not open, and
// 0 otherwise, even if the item showed no alert.
int run(const std::string& itemName) {
  auto item = DebuggingTableViewController::itemNamed(itemName);
  // Looked up before anything is set up, so a mistyped name ends here without a password being
  // asked.
  if (!item) {
    std::fprintf(stderr, "stilora-debug-menu: no item named %s\n", itemName.c_str());
    return 2;
  }
  const auto bundle = platform::files::Bundle::main();
  // The id is derived from a fixed name, so separate runs see the same device. stilora-env derives
  // it in the same way.
  auto device = std::make_shared<foundationkit::LinuxDevice>(
      foundationkit::Uuid::nameBased(foundationkit::Uuid{}, "com.quorvex"));
  foundationkit::DeviceInfo deviceInfo(foundationkit::ApplicationInfo(bundle),
                                       foundationkit::UserDefaults::standard(), device);
  // Has to come before Environment::current() is handed to the menu below.
  sharedappkit::Environment::initCurrentEnvironment(deviceInfo);

  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  auto services = std::make_shared<sharedappkit::debugmenu::DefaultDebugMenuServices>(device);
  DebuggingTableViewController::presentWithNavigation(root, sharedappkit::Environment::current(),
                                                      {}, nullptr, services);
  // Either the password prompt or, while the menu is still unlocked, the menu's navigation
  // controller may appear; both end this wait.
  pump([&] { return root->presentedViewController() != nullptr; });

  // The cast gives null when no prompt came up, and then stdin is not read at all.
  if (auto prompt = std::dynamic_pointer_cast<AlertController>(root->presentedViewController())) {
    std::fprintf(stderr, "Password: ");
    auto field = prompt->textFields().at(0);
    field->setText(readPassword());
    prompt->tapAction("Ok");
    // A wrong password clears the field and opens nothing.
    pump([&] {
      return field->text().empty() ||
             std::dynamic_pointer_cast<NavigationController>(root->presentedViewController());
    });
  }
  // Asked again because the menu takes the place of the prompt once the password is accepted.
  auto navigation =
      std::dynamic_pointer_cast<NavigationController>(root->presentedViewController());
  if (!navigation) return 1;  // wrong password: nothing said, nothing done
  auto menu =
      std::dynamic_pointer_cast<DebuggingTableViewController>(navigation->topViewController());
  menu->loadViewIfNeeded();
  menu->perform(*item);
  // The alert may hang on the menu or on the navigation controller around it, so both are
  // searched, the menu first.
  auto presenterOf = [&]() -> std::shared_ptr<AlertController> {
    for (ViewController* c :
         {static_cast<ViewController*>(menu.get()), static_cast<ViewController*>(navigation.get())})
      if (auto alert = std::dynamic_pointer_cast<AlertController>(c->presentedViewController()))
        return alert;
    return nullptr;
  };
  // An item need not show an alert. For such an item these two seconds pass in full and the run
  // still counts as a success.
  pump([&] { return presenterOf() != nullptr; }, 2);
  if (auto alert = presenterOf()) {
    if (alert->alertTitle) std::printf("%s\n", alert->alertTitle->c_str());
    if (alert->message && !alert->message->empty()) std::printf("%s\n", alert->message->c_str());
    for (const auto& field : alert->textFields()) std::printf("%s\n", field->text().c_str());
  }
  return 0;
}

}  // namespace

// The argument counts are compared exactly, so "--list extra" gets the usage text instead of a
// list.
int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") return list();
  if (argc == 2 && std::string(argv[1]) == "--make-verifier") return makeVerifier();
  if (argc == 3 && std::string(argv[1]) == "--run") return run(argv[2]);
  return usage();
}
