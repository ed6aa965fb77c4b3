// stilora-packs: the offline translation packs from the shell.
//
//   stilora-packs list                 every pack of the catalogue and its state
//   stilora-packs status               the installed packs: layout and size
//   stilora-packs download NAME        download and install one pack
//   stilora-packs upgrade NAME         replace an installed pack by the catalogue's
//   stilora-packs remove NAME          delete an installed pack
//
//   stilora-packs --speech list          every speech-recognition pack and its state
//   stilora-packs --speech download NAME download and install one speech pack
//   stilora-packs --speech remove NAME   delete an installed speech pack
//
// The server, the keys and the trusted CA come from the configuration
// ("api.secureHost", "languagePacks.apiKey", "asrPacks.apiKey", "net.caFile").

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/Identity/ApplicationInfo.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "FoundationKit/Settings/DefaultsStore.h"
#include "SpeechKit/Packs/ASRPackManager.h"
#include "TranslationKit/LanguagePacks/LanguagePackManager.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/Bundle.h"

namespace {

using translationkit::LanguagePack;
using translationkit::LanguagePackManager;
using translationkit::PackProgress;

// Bad arguments end with status 2, as an unknown pack name does, while a command that was
// understood but failed ends with 1. The text goes to stderr so that it never mixes with a listing
// on stdout.
int usage() {
  std::fprintf(stderr,
               "usage: stilora-packs list\n"
               "       stilora-packs status\n"
               "       stilora-packs download NAME\n"
               "       stilora-packs upgrade NAME\n"
               "       stilora-packs remove NAME\n"
               "       stilora-packs --speech list\n"
               "       stilora-packs --speech download NAME\n"
               "       stilora-packs --speech remove NAME\n");
  return 2;
}

// The identifier is derived from a fixed name instead of being drawn at random, so repeated runs
// present the same device to the pack managers.
foundationkit::DeviceInfo deviceInfo() {
  const auto bundle = platform::files::Bundle::main();
  auto device = std::make_shared<foundationkit::LinuxDevice>(
      foundationkit::Uuid::nameBased(foundationkit::Uuid{}, "com.quorvex"));
  return foundationkit::DeviceInfo(foundationkit::ApplicationInfo(bundle),
                                   foundationkit::UserDefaults::standard(), device);
}

std::shared_ptr<LanguagePackManager> makeManager() {
  return LanguagePackManager::sharedInstance(foundationkit::TranslationApp::stilora, deviceInfo());
}

// One pack type has its name as a field and the other as a method; these two overloads hide that,
// so Console needs no case for either.
const std::string& nameOf(const LanguagePack& pack) { return pack.packName; }
const std::string& nameOf(const speechkit::ASRPack& pack) { return pack.packName(); }

// What the error says, never more: the server's body and the request stay
// out of the output.
std::string describe(const platform::Error& error) {
  // A message "not found" of domain "net" with code 404 comes out as "not found (net 404)".
  return error.message() + " (" + error.domain() + " " + std::to_string(error.code()) + ")";
}

// Prints each step of one pack's download and notes its end; for either
// kind of pack.
template <typename Manager, typename Pack, typename Observer>
class Console : public Observer {
 public:
  using Error = std::optional<platform::Error>;

  // The name is kept because report() runs after the callbacks and is given no pack.
  explicit Console(std::string packName) : packName_(std::move(packName)) {}

  void didStartDownloadOf(Manager&, const Pack& pack) override {
    std::printf("downloading %s\n", nameOf(pack).c_str());
    // Flushed because stdout is buffered when it goes to a pipe or a file, and the line would
    // otherwise show up late.
    std::fflush(stdout);
  }
  void didUpdateProgress(Manager&, const PackProgress& progress, const Pack&) override {
    // Progress of any other kind is dropped, so the download itself prints no percentages.
    if (progress.kind == PackProgress::Kind::extracting) {
      std::lock_guard lock(mutex_);
      std::printf("unpacking\n");
      std::fflush(stdout);
    }
  }
  void didEndDownloadOf(Manager&, const Pack&, const Error& error) override {
    std::lock_guard lock(mutex_);
    // A download without an error is only half of the work: ended() then goes on waiting for the
    // installation.
    downloadEnded_ = true;
    if (error) downloadError_ = error;
  }
  void didFinishInstalling(Manager&, const Pack&, const Error& error) override {
    std::lock_guard lock(mutex_);
    installEnded_ = true;
    // Stored even when empty: together with installEnded_, an empty error is what report() reads
    // as success.
    installError_ = error;
  }
  // Sets no flag, since the callers of remove() do not wait on this object; they ask the pack
  // itself whether it is still installed.
  void didRemove(Manager&, const Pack& pack, const Error& error) override {
    if (error) {
      std::printf("could not remove %s: %s\n", nameOf(pack).c_str(), describe(*error).c_str());
    } else {
      std::printf("removed %s\n", nameOf(pack).c_str());
    }
  }

  // Both ends of a download that reached the unpacking, or the end of one
  // that failed before.
  bool ended() const {
    std::lock_guard lock(mutex_);
    // After a good download the halves are (true, false) and (true, no error), so the wait goes on
    // until the installation ends. After a failed one the second half is true at once, and no
    // installation is waited for.
    return (downloadEnded_ && installEnded_) || (downloadEnded_ && downloadError_);
  }
  int report() const {
    std::lock_guard lock(mutex_);
    // Once the installation has ended its outcome decides; before that, the only error there can
    // be is the download's. The value returned becomes the exit status of the process.
    const std::optional<platform::Error>& error = installEnded_ ? installError_ : downloadError_;
    if (error) {
      std::printf("failed: %s\n", describe(*error).c_str());
      return 1;
    }
    std::printf("installed %s\n", packName_.c_str());
    return 0;
  }

 private:
  const std::string packName_;
  // Mutable so that the const methods ended() and report() can lock it too.
  mutable std::mutex mutex_;
  // Both flags only ever go from false to true, so a Console follows one operation and cannot be
  // used for a second.
  bool downloadEnded_ = false;
  bool installEnded_ = false;
  std::optional<platform::Error> downloadError_;
  std::optional<platform::Error> installError_;
};

using TranslationConsole =
    Console<LanguagePackManager, LanguagePack, translationkit::LanguagePackManagerObserver>;
using SpeechConsole =
    Console<speechkit::ASRPackManager, speechkit::ASRPack, speechkit::ASRPackManagerObserver>;

// An upgrade is looked for only on an installed pack, which leaves three possible texts. Both list
// and status print them.
std::string stateOf(const LanguagePack& pack) {
  if (!pack.isInstalled()) return "available";
  return pack.canUpgrade() ? "installed, upgradeable" : "installed";
}

// The widths only pad: a name longer than 14 characters is printed whole and pushes the other
// columns to the right.
int list(LanguagePackManager& manager) {
  for (const LanguagePack& pack : manager.allPacks())
    std::printf("%-14s %-8s %-22s %s\n", pack.packName.c_str(), pack.identifier().c_str(),
                stateOf(pack).c_str(), pack.formattedDownloadSize.c_str());
  return 0;
}

int status(LanguagePackManager& manager) {
  const auto installed = manager.installedPacks();
  // Having no packs is a normal answer, so the status stays 0 and the loop below does nothing.
  if (installed.empty()) std::printf("no packs installed\n");
  for (const LanguagePack& pack : installed) {
    // Measured once, so that the rounded size and the exact byte count on the line agree.
    const int64_t size = pack.sizeOnDisk();
    std::printf("%s: %s, %s, %s (%lld bytes)\n", pack.packName.c_str(), stateOf(pack).c_str(),
                pack.guessConfiguration().description().c_str(),
                translationkit::formattedByteCount(size).c_str(), static_cast<long long>(size));
  }
  return 0;
}

int fetch(LanguagePackManager& manager, const LanguagePack& pack, bool upgrade) {
  auto console = std::make_shared<TranslationConsole>(pack.packName);
  // Registered before the start, so that no callback can come before there is someone to receive
  // it.
  manager.addObserver(console);
  const bool started = upgrade ? manager.upgrade(pack) : manager.download(pack);
  if (!started) {
    // The manager answers only with false, so the reason is worked out here. The missing URL is
    // tested first because it stops a download and an upgrade alike; after it, a refused upgrade
    // means the pack is absent and a refused download means it is present.
    if (!pack.downloadURL) {
      std::printf("failed: no server is configured (api.secureHost)\n");
    } else if (upgrade) {
      std::printf("failed: %s is not installed in the packs folder\n", pack.packName.c_str());
    } else {
      std::printf("%s is installed already\n", pack.packName.c_str());
    }
    return 1;
  }
  // Keeps the process alive while the pack arrives, for at most 86400 seconds, which is one day.
  platform::dispatch::RunLoop::main().runUntil([&] { return console->ended(); }, 24 * 3600);
  return console->report();
}

// The speech packs: the same steps, without upgrades.
int speech(int argc, char** argv) {
  using speechkit::ASRPack;
  auto manager = speechkit::ASRPackManager::sharedInstance(foundationkit::TranslationApp::stilora,
                                                           deviceInfo());
  // With "--speech" alone argc is 2 and the command stays empty; it then fails the check for four
  // arguments and ends in usage().
  const std::string command = argc > 2 ? argv[2] : "";
  if (argc == 3 && command == "list") {
    for (const ASRPack& pack : manager->allPacks())
      std::printf("%-14s %-7s %-10s %s\n", pack.packName().c_str(), pack.locale().c_str(),
                  pack.isInstalled() ? "installed" : "available",
                  translationkit::formattedByteCount(pack.downloadSize()).c_str());
    return 0;
  }
  // Past list, a command needs exactly four arguments: the program, "--speech", the command and
  // NAME. The name is looked up before the command is known to be valid.
  if (argc != 4) return usage();
  const std::optional<ASRPack> pack = manager->pack(std::string(argv[3]));
  if (!pack) {
    std::fprintf(stderr, "no speech pack is named \"%s\"; see stilora-packs --speech list\n",
                 argv[3]);
    return 2;
  }
  // Attached ahead of both commands, because the download and the removal report through the same
  // observer.
  auto console = std::make_shared<SpeechConsole>(pack->packName());
  manager->addObserver(console);
  if (command == "download") {
    if (!manager->download(*pack)) {
      if (!pack->downloadURL()) {
        std::printf("failed: no server is configured (api.secureHost)\n");
      } else {
        std::printf("%s is installed already\n", pack->packName().c_str());
      }
      return 1;
    }
    platform::dispatch::RunLoop::main().runUntil([&] { return console->ended(); }, 24 * 3600);
    return console->report();
  }
  if (command == "remove") {
    if (!pack->isInstalled()) {
      std::printf("%s is not installed\n", pack->packName().c_str());
      return 1;
    }
    manager->remove(*pack);
    // The pack is asked again after the removal, so the exit status follows what is really
    // installed and not what was printed.
    return pack->isInstalled() ? 1 : 0;
  }
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // The speech commands branch off before the translation manager is made, and their arguments sit
  // one place further on.
  if (std::string(argv[1]) == "--speech") return speech(argc, argv);
  const std::string command = argv[1];
  auto manager = makeManager();
  if (argc == 2 && command == "list") return list(*manager);
  if (argc == 2 && command == "status") return status(*manager);
  // The commands left all take one NAME. "list extra" gets past this check, has "extra" looked up
  // as a pack, and at best ends in the last usage().
  if (argc != 3) return usage();
  const std::optional<LanguagePack> pack = manager->pack(std::string(argv[2]));
  if (!pack) {
    std::fprintf(stderr, "no pack is named \"%s\"; see stilora-packs list\n", argv[2]);
    return 2;
  }
  if (command == "download") return fetch(*manager, *pack, false);
  if (command == "upgrade") return fetch(*manager, *pack, true);
  if (command == "remove") {
    // Checked first so that removing an absent pack is reported as a failure without calling the
    // manager.
    if (!pack->isInstalled()) {
      std::printf("%s is not installed\n", pack->packName.c_str());
      return 1;
    }
    auto console = std::make_shared<TranslationConsole>(pack->packName);
    manager->addObserver(console);
    manager->remove(*pack);
    return pack->isInstalled() ? 1 : 0;
  }
  return usage();
}
