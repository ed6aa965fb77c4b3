// stilora-env: the environment's small services from the shell.
//
//   stilora-env support-mail --address ADDRESS [--attach FILE]... [--app-name NAME]
//   stilora-env reachability
//   stilora-env device [--profile NAME|FILE.json]

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Extensions/Device.h"
#include "SharedAppKit/Extensions/Reachability.h"
#include "SharedAppKit/Extensions/Screen.h"
#include "SharedAppKit/Support/SupportEmailContent.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Context.h"

namespace {

// Returns 2 so that callers can end with `return usage()`; an address that gives no link ends in 1
// instead.
int usage() {
  std::fprintf(stderr,
               "usage: stilora-env support-mail --address ADDRESS [--attach FILE]... "
               "[--app-name NAME]\n"
               "       stilora-env reachability\n"
               "       stilora-env device [--profile NAME|FILE.json]\n");
  return 2;
}

// Needed before Environment::current() is used. Only supportMail() calls it; the other two
// commands do without.
void startEnvironment() {
  const auto bundle = platform::files::Bundle::main();
  // The id comes from a fixed name and so stays the same from one run to the next.
  auto device = std::make_shared<foundationkit::LinuxDevice>(
      foundationkit::Uuid::nameBased(foundationkit::Uuid{}, "com.quorvex"));
  foundationkit::DeviceInfo deviceInfo(foundationkit::ApplicationInfo(bundle),
                                       foundationkit::UserDefaults::standard(), device);
  sharedappkit::Environment::initCurrentEnvironment(deviceInfo);
}

// Prints the ticket, subject and attachments before it tries the link, so these lines appear even
// when the address is refused and the status is 1.
int supportMail(int argc, char** argv) {
  std::string address, appName = "Scribora";
  std::vector<std::filesystem::path> files;
  // Starts after the program and command names. Each flag consumes its value with ++i: for
  // "--address a@b --attach log.txt" i stands on 2, then 4, and the loop ends at 6. A repeated
  // --attach adds a file, while a repeated --address replaces the earlier one.
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    // Every known flag takes a value, so a flag in last place is an error whichever it is.
    if (i + 1 >= argc) return usage();
    if (flag == "--address") {
      address = argv[++i];
    } else if (flag == "--attach") {
      files.emplace_back(argv[++i]);
    } else if (flag == "--app-name") {
      appName = argv[++i];
    } else {
      return usage();
    }
  }
  // Started only once the command line has been accepted, so a usage error sets up nothing.
  startEnvironment();
  const sharedappkit::SupportEmailContent content(*sharedappkit::Environment::current(), files,
                                                  appName);
  std::printf("ticket: %s\nsubject: %s\n", content.supportTicket.c_str(),
              content.emailSubject.c_str());
  for (const auto& attachment : content.attachments)
    std::printf("attachment: %s (%s, %zu bytes)\n", attachment.filename.c_str(),
                attachment.mimetype.c_str(), attachment.data.size());
  // The address is judged here and not while parsing; without --address the empty string is passed
  // on like any other.
  const auto link = content.mailtoLinkWithAddress(address);
  if (!link) {
    std::printf("link: none (\"%s\" is no e-mail address)\n", address.c_str());
    return 1;
  }
  std::printf("link: %s\n", link->c_str());
  return 0;
}

// Being offline is an answer and not an error, so the status is 0 either way.
int reachability() {
  const auto status = sharedappkit::Reachability::status();
  if (!status.reachable)
    std::printf("not reachable\n");
  else
    std::printf("reachable (%s)\n", status.notCellular ? "not cellular" : "cellular");
  return 0;
}

// Sizes up a device from a profile alone: the default one, or the one named by --profile.
int device(int argc, char** argv) {
  std::optional<platform::ui::DeviceProfile> profile =
      platform::ui::DeviceProfile::defaultProfile();
  if (argc == 4 && std::strcmp(argv[2], "--profile") == 0) {
    const std::string name = argv[3];
    // Built-in names are tried before files, so a file that shares a built-in name is not read
    // unless its path is written differently, for example "./name".
    profile = platform::ui::DeviceProfile::builtin(name);
    if (!profile && std::filesystem::is_regular_file(name)) {
      auto read = platform::ui::DeviceProfile::fromFile(name);
      // A file that cannot be read as a profile leaves `profile` empty and ends in the same
      // message as an unknown name.
      if (read.isSuccess()) profile = *read.value();
    }
    if (!profile) {
      std::fprintf(stderr, "stilora-env: no profile \"%s\"\n", name.c_str());
      return 2;
    }
  } else if (argc != 2) {
    return usage();
  }
  // The size and screen calls below take no profile, so the context that holds it has to be
  // installed first. `profile` is set on every path that gets here.
  platform::ui::Context::install(std::make_shared<platform::ui::Context>(*profile));
  using Size = sharedappkit::Device::Size;
  const Size size = sharedappkit::Device::size();
  std::printf("profile: %s\nsize class: %s\nscreen class height: %.0f\npad: %s\n",
              profile->name.c_str(),
              size == Size::small    ? "small"
              : size == Size::medium ? "medium"
                                     : "large",
              sharedappkit::rawValue(sharedappkit::mainScreenType()),
              sharedappkit::Device::isPad() ? "yes" : "no");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "support-mail") return supportMail(argc, argv);
  // Takes no arguments, so the count is checked here; the other two commands check their own.
  if (command == "reachability" && argc == 2) return reachability();
  if (command == "device") return device(argc, argv);
  return usage();
}
