// toolbar-gallery: draws the keyboard's toolbar and its panels in each of
// their states, light and dark, to PNG.
//   toolbar-gallery [--profile NAME|FILE.json] --out DIR
// writes <state>-light.png, <state>-dark.png and <state>.json (the window
// frames of the probed views with the named colours they show) for every
// state; the toolbar states are the 54-point strip, the panel states add the
// key area below it, and mood-rings shows the mood panel's rings, large and
// small, at five confidences.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/toolbar-gallery/ToolbarGallery.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/render/PangoTextMeasurer.h"
#include "platform/ui/render/Renderer.h"

namespace {

using namespace platform::ui;

std::optional<DeviceProfile> loadProfile(const std::string& name) {
  if (auto profile = DeviceProfile::builtin(name)) return profile;
  auto loaded = DeviceProfile::fromFile(name);
  if (loaded.isFailure()) {
    std::fprintf(stderr, "toolbar-gallery: unknown profile %s: %s\n", name.c_str(),
                 loaded.failureError().message().c_str());
    return std::nullopt;
  }
  return loaded.successValue();
}

bool drawState(const std::string& state, const std::filesystem::path& dir) {
  platform::dispatch::ScopedVirtualTime time;
  const std::function<void(double)> advance = [&time](double seconds) { time.advance(seconds); };
  auto scene = toolbargallery::makeScene(state, advance);
  for (auto [style, suffix] : {std::pair{UserInterfaceStyle::light, "-light.png"},
                               std::pair{UserInterfaceStyle::dark, "-dark.png"}}) {
    const auto path = dir / (state + suffix);
    auto written = render::Renderer::writePng(*scene.window, path.string(), {style, std::nullopt});
    if (written.isFailure()) {
      std::fprintf(stderr, "toolbar-gallery: %s: %s\n", state.c_str(),
                   written.failureError().message().c_str());
      return false;
    }
    std::printf("%s\n", path.c_str());
  }
  nlohmann::json probes = nlohmann::json::array();
  for (const auto& probe : scene.probes)
    probes.push_back({{"view", probe.view},
                      {"frame",
                       {probe.frame.origin.x, probe.frame.origin.y, probe.frame.size.width,
                        probe.frame.size.height}},
                      {"colour", probe.colour},
                      {"point", {probe.point->x, probe.point->y}}});
  const auto bounds = scene.window->bounds();
  nlohmann::json out = {{"state", state},
                        {"size", {bounds.size.width, bounds.size.height}},
                        {"scale", Screen::main().scale()},
                        {"probes", probes}};
  std::ofstream((dir / (state + ".json")).string()) << out.dump(2) << "\n";
  scene = {};
  time.runUntilIdle();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string profileName = "390x844@3";
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--profile" && i + 1 < argc) {
      profileName = argv[++i];
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: toolbar-gallery [--profile NAME|FILE.json] --out DIR\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: toolbar-gallery [--profile NAME|FILE.json] --out DIR\n");
    return 2;
  }
  auto profile = loadProfile(profileName);
  if (!profile) return 2;
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  Context::install(std::make_shared<Context>(*profile));
  Context::current().setTextMeasurer(std::make_shared<render::PangoTextMeasurer>());
  bool ok = true;
  for (const auto& state : toolbargallery::stateNames()) ok = drawState(state, out) && ok;
  Context::install(nullptr);
  return ok ? 0 : 1;
}
