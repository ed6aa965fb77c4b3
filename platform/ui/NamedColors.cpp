/*
 * Looks up a colour by name in a bundle's colors.json and returns one colour holding a light and a
 * dark value. `Color::named` asks the bundle for the file's path, gets the parsed table for that
 * path from a process-wide cache and copies the entry out. Parsing goes from file to entry to hex
 * string. An unreadable file gives an empty table and a malformed entry an empty optional, so
 * callers see both as a missing name.
 */
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "platform/core/Hex.h"
#include "platform/files/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/NamedColors.h"

namespace platform::ui {
namespace {

std::optional<Color> colorFromHex(const nlohmann::json& value, ColorSpace space) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // Seven characters are `#` and three bytes; nine add alpha. Without alpha the fourth component
  // keeps its initial 255, so `#102030` is opaque.
  if (text.size() != 7 && text.size() != 9) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  unsigned components[4] = {0, 0, 0, 255};
  for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    unsigned byte = 0;
    for (size_t j = i; j < i + 2; ++j) {
      const int digit = hexDigitValue(text[j]);
      if (digit < 0) return std::nullopt;
      byte = byte * 16 + unsigned(digit);
    }
    components[c] = byte;
  }
  return Color::rgba(components[0] / 255.0, components[1] / 255.0, components[2] / 255.0,
                     components[3] / 255.0, space);
}

std::optional<Color> parseEntry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  ColorSpace space = ColorSpace::sRGB;
  // A missing `space` means sRGB, but an unknown one rejects the entry instead of falling back.
  if (auto it = entry.find("space"); it != entry.end()) {
    if (*it == "srgb") {
      space = ColorSpace::sRGB;
    } else if (*it == "display-p3") {
      space = ColorSpace::displayP3;
    } else {
      return std::nullopt;
    }
  }
  auto lightIt = entry.find("light");
  if (lightIt == entry.end()) return std::nullopt;
  auto light = colorFromHex(*lightIt, space);
  if (!light) return std::nullopt;
  std::optional<Color> dark = light;
  if (auto it = entry.find("dark"); it != entry.end()) {
    // A missing dark value reuses the light one, while a malformed one rejects the whole entry,
    // light value included.
    dark = colorFromHex(*it, space);
    if (!dark) return std::nullopt;
  }
  return Color::lightDark(*light, *dark);
}

std::shared_ptr<const ColorTable> readTable(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return std::make_shared<const ColorTable>(parseColorFile(text.str(), path));
}

std::shared_ptr<const ColorTable> tableAt(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const ColorTable>> tables;
  // Held while the file is read too, so threads asking for the same path parse it once. Tables,
  // even empty ones, stay for the life of the process, so later edits to the file go unseen.
  std::lock_guard lock(mutex);
  auto it = tables.find(path);
  if (it == tables.end()) it = tables.emplace(path, readTable(path)).first;
  return it->second;
}

}  // namespace

ColorTable parseColorFile(std::string_view text, const std::string& origin) {
  ColorTable table;
  // With exceptions off, a syntax error gives a discarded value, which is not an object and so
  // takes the branch below.
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    std::fprintf(stderr, "Colour file %s is not a JSON object; its colours are missing\n",
                 origin.c_str());
    return table;
  }
  for (const auto& [name, entry] : json.items()) {
    auto color = parseEntry(entry);
    if (!color)
      std::fprintf(stderr, "Colour %s in %s is malformed and counts as missing\n", name.c_str(),
                   origin.c_str());
    table.emplace(name, std::move(color));
  }
  return table;
}

std::optional<Color> Color::named(const std::string& name, const files::Bundle& bundle,
                                  const std::string& subdirectory) {
  if (name.empty() || !files::Bundle::isSafeResourceName(name)) return std::nullopt;
  auto path = bundle.pathForResource("colors", "json", subdirectory);
  if (!path) return std::nullopt;
  auto table = tableAt(path->string());
  auto it = table->find(name);
  if (it == table->end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::ui
