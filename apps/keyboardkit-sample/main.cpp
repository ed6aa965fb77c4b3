// keyboardkit-sample: draws the keyboard's key views to PNG, and types
// touch scripts on the keyboard.
//   keyboardkit-sample keys [--profile NAME|FILE.json] [--lang LANG] --out DIR
// writes keys-light.png and keys-dark.png (the preview bubble over "q") and
// options.png (the open options of "e").
//   keyboardkit-sample type [--profile NAME|FILE.json] [--lang LANG] --script FILE
//                           [--png FILE [--png-at SECONDS]]
// runs a touch script on the keyboard on virtual time and prints what the
// keys reported, one line each ("0.500 playKeyClick"); with --png it also
// draws the key area as the script leaves it, or as it is at the given
// virtual time.
//   keyboardkit-sample emoji [--profile NAME|FILE.json] [--lang LANG] --out DIR
// writes emoji-light.png and emoji-dark.png (the emoji panel with three
// picks among its recents) and emoji-search.png (the search with "katze"
// typed through its keys), and prints the search's results. The picks go to
// a private home, never the user's.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "KeyboardKit/KeyLayoutController/ControllerScript.h"
#include "SharedAppKit/SharedUI/NamedColors.h"
#include "apps/keyboardkit-sample/EmojiScene.h"
#include "apps/keyboardkit-sample/KeysScene.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Context.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"

namespace {

using namespace platform::ui;
using keyboardkitsample::Overlay;

constexpr const char* kUsage =
    "usage: keyboardkit-sample keys [--profile NAME|FILE.json] [--lang LANG] --out DIR\n"
    "       keyboardkit-sample type [--profile NAME|FILE.json] [--lang LANG] --script FILE\n"
    "                               [--png FILE [--png-at SECONDS]]\n"
    "       keyboardkit-sample emoji [--profile NAME|FILE.json] [--lang LANG] --out DIR\n";

// Builds a new scene for each picture, so no style or popup carries over from the one before. The
// path goes to standard output only after the file is written; errors go to standard error.
bool write(Overlay overlay, const std::string& language, UserInterfaceStyle style,
           const std::filesystem::path& path) {
  auto scene = keyboardkitsample::makeKeysScene(language, overlay);
  if (!scene) {
    std::fprintf(stderr, "keyboardkit-sample: no letter layout for %s\n", language.c_str());
    return false;
  }
  auto written = render::Renderer::writePng(*scene->window, path.string(), {style, std::nullopt});
  if (written.isFailure()) {
    std::fprintf(stderr, "keyboardkit-sample: %s\n", written.failureError().message().c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// Built-in names win: a file is tried only when no built-in profile has the name, so a file named
// like one needs a path such as "./NAME" to be read.
std::optional<DeviceProfile> loadProfile(const std::string& name) {
  std::optional<DeviceProfile> profile = DeviceProfile::builtin(name);
  if (profile) return profile;
  auto loaded = DeviceProfile::fromFile(name);
  if (loaded.isFailure()) {
    std::fprintf(stderr, "keyboardkit-sample: unknown profile %s: %s\n", name.c_str(),
                 loaded.failureError().message().c_str());
    return std::nullopt;
  }
  return loaded.successValue();
}

int keys(const std::string& language, const std::string& out) {
  std::error_code ec;
  // The error_code overload keeps a failure from throwing here; a directory that could not be made
  // shows up as a failed write below.
  std::filesystem::create_directories(out, ec);
  const std::filesystem::path dir(out);
  // The && chain stops at the first picture that fails, leaving the later ones unwritten.
  const bool ok =
      write(Overlay::preview, language, UserInterfaceStyle::light, dir / "keys-light.png") &&
      write(Overlay::preview, language, UserInterfaceStyle::dark, dir / "keys-dark.png") &&
      write(Overlay::options, language, UserInterfaceStyle::light, dir / "options.png");
  return ok ? 0 : 1;
}

// Returns 2 for a script that cannot be read or run, 1 when the layout is absent or the picture
// fails, and 0 otherwise. An empty `png` means that no picture is wanted.
int type(const std::string& language, const std::string& scriptPath, const std::string& png,
         std::optional<double> pngAt) {
  std::ifstream in(scriptPath);
  if (!in) {
    std::fprintf(stderr, "keyboardkit-sample: cannot read %s\n", scriptPath.c_str());
    return 2;
  }
  std::stringstream script;
  script << in.rdbuf();

  // Has to exist before the scene and outlive it, so that what the keys schedule runs on virtual
  // time from the start.
  platform::dispatch::ScopedVirtualTime time;
  auto scene = keyboardkit::makeKeyboardScene(language, keyboardkitsample::kHeadroom);
  if (!scene) {
    std::fprintf(stderr, "keyboardkit-sample: no letter layout for %s\n", language.c_str());
    return 1;
  }
  scene->window->setBackgroundColor(sharedappkit::colors::keyboardBackgroundColor());
  bool drawn = false, drawOk = true;
  // Sets `drawn` even when writing fails, so a failed picture is reported once and not tried
  // again.
  const auto draw = [&] {
    drawn = true;
    auto written = render::Renderer::writePng(*scene->window, png);
    if (written.isFailure()) {
      std::fprintf(stderr, "keyboardkit-sample: %s\n", written.failureError().message().c_str());
      drawOk = false;
    }
  };
  if (!png.empty() && pngAt)
    platform::dispatch::RunLoop::main().asyncAfter(*pngAt - time.now(), [&] {
      if (!drawn) draw();
    });

  EventSimulator events(scene->window);
  auto ran = scene->run(script.str(), events);
  // Printed before the failure check, so a script that stops halfway still shows what the keys
  // reported up to then.
  for (const auto& line : scene->recorder->lines) std::printf("%s\n", line.c_str());
  if (ran.isFailure()) {
    std::fprintf(stderr, "keyboardkit-sample: %s\n", ran.failureError().message().c_str());
    return 2;
  }
  if (!png.empty() && !drawn) {
    // The script may end before the wanted time. If it ends at 0.4 with pngAt at 0.55, the clock
    // moves on by 0.15, which can fire the queued drawing; the check after it then prevents a
    // second one.
    if (pngAt && *pngAt > time.now()) time.advance(*pngAt - time.now());
    if (!drawn) draw();
  }
  return drawOk ? 0 : 1;
}

bool writeWindow(View& window, const std::filesystem::path& path,
                 std::optional<UserInterfaceStyle> style = std::nullopt) {
  auto written = render::Renderer::writePng(window, path.string(), {style, std::nullopt});
  if (written.isFailure()) {
    std::fprintf(stderr, "keyboardkit-sample: %s\n", written.failureError().message().c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// Draws the panel in both styles, then a second scene with the search. The home and the language
// have to be set before the first scene, which loads the emoji and records picks in the current
// home's defaults.
int emoji(const std::string& language, const std::string& out) {
  std::string home = (std::filesystem::temp_directory_path() / "keyboardkit-emoji-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so `home` holds the real directory name from here
  // on.
  if (::mkdtemp(home.data()) == nullptr) {
    std::fprintf(stderr, "keyboardkit-sample: no private home\n");
    return 1;
  }
  ::setenv("STILORA_HOME", home.c_str(), 1);
  platform::files::Bundle::setPreferredLanguagesOverride(std::vector<std::string>{language});
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const std::filesystem::path dir(out);
  // Once a picture fails, `ok` makes the later writes be skipped, but the search still runs and
  // its results are printed.
  bool ok = true;
  {
    platform::dispatch::ScopedVirtualTime time;
    auto panel = keyboardkitsample::makeEmojiScene(language, std::nullopt);
    if (!panel) {
      std::fprintf(stderr, "keyboardkit-sample: no emoji for %s\n", language.c_str());
      return 1;
    }
    ok = ok && writeWindow(*panel->window, dir / "emoji-light.png");
    // The same window is reused for the dark picture, so it is laid out again after the style
    // changes.
    panel->window->setOverrideUserInterfaceStyle(UserInterfaceStyle::dark);
    panel->window->layoutIfNeeded();
    ok = ok && writeWindow(*panel->window, dir / "emoji-dark.png", UserInterfaceStyle::dark);
  }
  {
    platform::dispatch::ScopedVirtualTime time;
    auto search = keyboardkitsample::makeEmojiScene(language, std::string("katze"));
    if (!search) return 1;
    ok = ok && writeWindow(*search->window, dir / "emoji-search.png");
    std::string results = "results:";
    for (const auto& model :
         search->controller->emojiSearchKeyboardViewController->emojiSource.filteredEmojis)
      results += " " + model.emoji;
    std::printf("%s\n", results.c_str());
  }
  // Drops the shared emoji state before the home behind it is deleted.
  keyboardkit::EmojiModel::resetForTesting();
  keyboardkit::EmojiCategory::resetForTesting();
  std::filesystem::remove_all(home, ec);
  return ok ? 0 : 1;
}

}  // namespace

// Exits with 2 for bad arguments or an unknown profile, otherwise with the status of the command.
int main(int argc, char** argv) {
  std::string profileName = "375x667@2";
  std::string language = "en";
  std::string out, script, png;
  std::optional<double> pngAt;
  const std::string command = argc >= 2 ? argv[1] : "";
  if (command != "keys" && command != "type" && command != "emoji") {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that comes last without its value, or that belongs to another command, falls
    // through to the usage message.
    const bool hasValue = i + 1 < argc;
    if (arg == "--profile" && hasValue) {
      profileName = argv[++i];
    } else if (arg == "--lang" && hasValue) {
      language = argv[++i];
    } else if (arg == "--out" && hasValue && (command == "keys" || command == "emoji")) {
      out = argv[++i];
    } else if (arg == "--script" && hasValue && command == "type") {
      script = argv[++i];
    } else if (arg == "--png" && hasValue && command == "type") {
      png = argv[++i];
    } else if (arg == "--png-at" && hasValue && command == "type") {
      char* end = nullptr;
      const double seconds = std::strtod(argv[++i], &end);
      // The whole argument must be a number: "0.55" passes, "0.5s" leaves `end` at the "s".
      // Writing !(seconds >= 0) rejects NaN as well as negative values.
      if (*end != '\0' || !(seconds >= 0)) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
      }
      pngAt = seconds;
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  // A picture time makes sense only together with a picture file.
  if ((command != "type" && out.empty()) || (command == "type" && script.empty()) ||
      (pngAt && png.empty())) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::optional<DeviceProfile> profile = loadProfile(profileName);
  if (!profile) return 2;
  // The commands read the screen size from the current context, and text is measured through it,
  // so both are set up before any of them runs.
  Context::install(std::make_shared<Context>(*profile));
  Context::current().setTextMeasurer(std::make_shared<render::PangoTextMeasurer>());
  const int status = command == "keys"    ? keys(language, out)
                     : command == "emoji" ? emoji(language, out)
                                          : type(language, script, png, pngAt);
  // By now the command has returned and its scenes are destroyed, so nothing local still needs the
  // context.
  Context::install(nullptr);
  return status;
}
