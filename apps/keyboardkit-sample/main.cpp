// keyboardkit-sample: draws the keyboard's key views to PNG.
//   keyboardkit-sample keys [--profile NAME|FILE.json] [--lang LANG] --out DIR
// writes keys-light.png and keys-dark.png (the preview bubble over "q") and
// options.png (the open options of "e").
#include <cstdio>
#include <filesystem>
#include <string>

#include "apps/keyboardkit-sample/KeysScene.h"
#include "platform/ui/Context.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"

namespace {

using namespace platform::ui;
using keyboardkitsample::Overlay;

constexpr const char* kUsage =
    "usage: keyboardkit-sample keys [--profile NAME|FILE.json] [--lang LANG] --out DIR\n";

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

}  // namespace

int main(int argc, char** argv) {
  std::string profileName = "375x667@2";
  std::string language = "en";
  std::string out;
  if (argc < 2 || std::string(argv[1]) != "keys") {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--profile" && i + 1 < argc)
      profileName = argv[++i];
    else if (arg == "--lang" && i + 1 < argc)
      language = argv[++i];
    else if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  std::optional<DeviceProfile> profile = DeviceProfile::builtin(profileName);
  if (!profile) {
    auto loaded = DeviceProfile::fromFile(profileName);
    if (loaded.isFailure()) {
      std::fprintf(stderr, "keyboardkit-sample: unknown profile %s: %s\n", profileName.c_str(),
                   loaded.failureError().message().c_str());
      return 2;
    }
    profile = loaded.successValue();
  }
  Context::install(std::make_shared<Context>(*profile));
  Context::current().setTextMeasurer(std::make_shared<render::PangoTextMeasurer>());
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const std::filesystem::path dir(out);
  const bool ok =
      write(Overlay::preview, language, UserInterfaceStyle::light, dir / "keys-light.png") &&
      write(Overlay::preview, language, UserInterfaceStyle::dark, dir / "keys-dark.png") &&
      write(Overlay::options, language, UserInterfaceStyle::light, dir / "options.png");
  Context::install(nullptr);
  return ok ? 0 : 1;
}
