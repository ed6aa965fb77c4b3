/*
 * Looks colours and images up by name in the keyboard bundle's catalogue folder. Colours go
 * through shared `ColorAsset` instances that cache their value, while images are looked up on each
 * call. In both, `lookup` reports a missing name to the caller, and the accessors built on it end
 * the process.
 */
#include "StiloraKeyboard/Assets/Assets.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "StiloraKeyboard/Assets/BundleToken.h"

namespace stilora {

namespace {

[[noreturn]] void missingAsset(const char* kind, const std::string& name) {
  std::fprintf(stderr, "Unable to load %s asset named %s.\n", kind, name.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

ColorAsset& ColorAsset::named(const std::string& name) {
  static std::mutex mutex;
  // Never destroyed: views may read their colours while statics are torn down.
  static auto* instances = new std::map<std::string, std::unique_ptr<ColorAsset>, std::less<>>();
  std::lock_guard<std::mutex> lock(mutex);
  // The lock covers search and insertion together, so two threads can't both create a name. The
  // map holds pointers, and nothing is ever erased, so returned references stay valid.
  auto found = instances->find(name);
  if (found == instances->end())
    found = instances->emplace(name, std::unique_ptr<ColorAsset>(new ColorAsset(name))).first;
  return *found->second;
}

const platform::ui::Color& ColorAsset::color() {
  // An absent result is kept too: the catalogue isn't asked again. Concurrent callers wait here
  // until the first lookup is finished.
  std::call_once(loaded_, [this] { color_ = lookup(name_); });
  if (!color_) missingAsset("color", name_);
  return *color_;
}

std::optional<platform::ui::Color> ColorAsset::lookup(const std::string& name) {
  return platform::ui::Color::named(name, BundleToken::bundle(), kAssetCatalogueFolder);
}

std::shared_ptr<platform::ui::Image> ImageAsset::image(
    const std::optional<platform::ui::TraitCollection>& traits) const {
  std::shared_ptr<platform::ui::Image> found = lookup(name, traits);
  if (!found) missingAsset("image", name);
  return found;
}

std::shared_ptr<platform::ui::Image> ImageAsset::lookup(
    const std::string& name, const std::optional<platform::ui::TraitCollection>& traits) {
  return platform::ui::Image::named(name, BundleToken::bundle(), kAssetCatalogueFolder, traits);
}

platform::ui::Font roundedSystemFont(double size, platform::ui::FontWeight weight) {
  const auto plain = platform::ui::Font::systemFont(size, weight);
  return plain.withDesign(platform::ui::FontDesign::rounded).value_or(plain);
}

}  // namespace stilora
