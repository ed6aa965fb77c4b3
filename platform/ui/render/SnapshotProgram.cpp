/*
 * Turns command-line arguments into a device profile, installs a UI context for it and writes one
 * window as two PNG files. The context and its text measurer have to be in place before makeWindow
 * runs, and the window is released before the context is removed. Bad arguments or an unknown
 * profile give status 2, a failed write gives 1 and success gives 0.
 */
#include "platform/ui/render/SnapshotProgram.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/Context.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"

namespace platform::ui::render {

int runSnapshotProgram(int argc, char** argv, const std::string& program,
                       const std::function<std::shared_ptr<Window>()>& makeWindow,
                       const std::string& lightName, const std::string& darkName) {
  const std::string usage = "usage: " + program + " [--profile NAME|FILE.json] --out DIR\n";
  std::string profileName = "390x844@3";
  std::string out;
  // A flag given last has no value, fails the i + 1 check and falls through to the usage message.
  // When a flag is repeated, the last value wins.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--profile" && i + 1 < argc)
      profileName = argv[++i];
    else if (arg == "--out" && i + 1 < argc)
      out = argv[++i];
    else {
      std::fprintf(stderr, "%s", usage.c_str());
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "%s", usage.c_str());
    return 2;
  }
  std::optional<platform::ui::DeviceProfile> profile =
      platform::ui::DeviceProfile::builtin(profileName);
  // Built-in names take precedence; any other value is treated as a file path.
  if (!profile) {
    auto loaded = platform::ui::DeviceProfile::fromFile(profileName);
    if (loaded.isFailure()) {
      std::fprintf(stderr, "%s: unknown profile %s: %s\n", program.c_str(), profileName.c_str(),
                   loaded.failureError().message().c_str());
      return 2;
    }
    profile = loaded.successValue();
  }
  auto context = std::make_shared<platform::ui::Context>(*profile);
  platform::ui::Context::install(context);
  context->setTextMeasurer(std::make_shared<platform::ui::render::PangoTextMeasurer>());
  std::error_code ec;
  // Passing an error_code keeps a failure here from throwing.
  std::filesystem::create_directories(out, ec);
  auto window = makeWindow();
  for (const auto& [style, name] : {std::pair{platform::ui::UserInterfaceStyle::light, lightName},
                                    std::pair{platform::ui::UserInterfaceStyle::dark, darkName}}) {
    const std::string path = (std::filesystem::path(out) / name).string();
    auto written = platform::ui::render::Renderer::writePng(*window, path, {style, std::nullopt});
    // A failure in the dark pass leaves the light file already written and its path printed.
    if (written.isFailure()) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), written.failureError().message().c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  window.reset();
  platform::ui::Context::install(nullptr);
  return 0;
}

}  // namespace platform::ui::render
