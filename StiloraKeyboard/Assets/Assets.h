#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/TraitCollection.h"

namespace stilora {

// The folder of the keyboard bundle that holds the asset catalogue:
// `colors.json` and the images.
inline constexpr const char* kAssetCatalogueFolder = "Assets";

// A named colour of the asset catalogue. One shared instance exists per
// name, made on first use (from any thread) and kept for the process; its
// colour is read from the catalogue once and served from the cache.
class ColorAsset {
 public:
  static ColorAsset& named(const std::string& name);

  const std::string& name() const { return name_; }
  // The catalogue's colour, dynamic over the light and dark styles. A name
  // the catalogue lacks is a programming error and stops the process.
  const platform::ui::Color& color();
  // The colour for one trait collection.
  platform::ui::Color color(const platform::ui::TraitCollection& traits) {
    return color().resolvedColor(traits);
  }

  // A direct lookup by name for callers with a fallback: absent when the
  // catalogue lacks the name.
  static std::optional<platform::ui::Color> lookup(const std::string& name);

  ColorAsset(const ColorAsset&) = delete;
  ColorAsset& operator=(const ColorAsset&) = delete;

 private:
  explicit ColorAsset(std::string name) : name_(std::move(name)) {}

  std::string name_;
  std::once_flag loaded_;
  std::optional<platform::ui::Color> color_;
};

// A named image of the asset catalogue.
struct ImageAsset {
  std::string name;

  // The picture for the given traits (their scale picks the @2x or @3x
  // file); a name the catalogue lacks stops the process.
  std::shared_ptr<platform::ui::Image> image(
      const std::optional<platform::ui::TraitCollection>& traits = {}) const;

  // A direct lookup by name for callers with a fallback: absent when the
  // catalogue lacks the name.
  static std::shared_ptr<platform::ui::Image> lookup(
      const std::string& name, const std::optional<platform::ui::TraitCollection>& traits = {});
};

// The system font of that size and weight in the rounded design of the
// keyboard's titles, or the plain one where the device has no rounded
// design.
platform::ui::Font roundedSystemFont(double size, platform::ui::FontWeight weight);

}  // namespace stilora
