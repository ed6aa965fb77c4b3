/*
 * Supplies the widget views with colours, fonts and the logo. Colours are looked up by name in a
 * table read from the bundle, then kept in a map that lives as long as the process. Fonts and the
 * logo are made on each call and not kept here.
 */
#include "widget/Views/WidgetAssets.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/files/Bundle.h"
#include "platform/ui/Context.h"
#include "platform/ui/NamedColors.h"

namespace widget {

namespace {

// Without the file the table is empty, so every later lookup misses and yields clear.
platform::ui::ColorTable readColorFile() {
  const auto bundle = platform::files::Bundle::main();
  const auto path = bundle.pathForResource("Colors", "json");
  if (!path) {
    std::fprintf(stderr, "widget: the bundle has no Colors.json\n");
    return {};
  }
  std::ifstream in(*path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return platform::ui::parseColorFile(text.str(), path->string());
}

}  // namespace

const platform::widgets::NamedColor& widgetColor(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, platform::widgets::NamedColor> made;
  // The lock covers the lookup, the file read and the insertion, so two threads cannot both make
  // the same colour.
  std::lock_guard lock(mutex);
  // The reference outlives the lock: std::map does not move its elements on insertion, and nothing
  // here erases one.
  if (auto it = made.find(name); it != made.end()) return it->second;
  static const platform::ui::ColorTable table = readColorFile();
  auto found = table.find(name);
  std::optional<platform::ui::Color> color;
  if (found != table.end()) color = found->second;
  if (!color) std::fprintf(stderr, "widget: no colour named %s\n", name.c_str());
  // A missing name is stored as well, which is why its message is printed only once.
  return made
      .emplace(name,
               platform::widgets::NamedColor{name, color.value_or(platform::ui::Color::clear())})
      .first->second;
}

platform::ui::Font roundedSystemFont(double size, platform::ui::FontWeight weight) {
  platform::ui::Font font = platform::ui::Font::systemFont(size, weight);
  font.design = platform::ui::FontDesign::rounded;
  return font;
}

platform::ui::ImagePtr loadWidgetLogo() {
  platform::ui::TraitCollection traits;
  traits.displayScale = platform::ui::Screen::main().scale();
  return platform::ui::Image::named("widget_logo", platform::files::Bundle::main(), "", traits);
}

}  // namespace widget
