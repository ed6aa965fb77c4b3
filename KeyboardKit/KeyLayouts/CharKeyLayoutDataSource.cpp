/*
 * Builds a catalogue of letter layouts by scanning the bundle once in the constructor, then
 * answers lookups from that map. `getLayoutURL` still asks the bundle for the actual file, so a
 * layout listed earlier can turn out to be absent. Names are checked both during the scan and on
 * lookup, because they become parts of resource paths.
 */
#include "KeyboardKit/KeyLayouts/CharKeyLayoutDataSource.h"

#include <algorithm>

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"

namespace keyboardkit {

// The empty name needs its own test, since `all_of` is true for an empty range. Explicit ranges
// keep the result independent of the locale and refuse the bytes of non-ASCII letters.
bool isSafeLayoutName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

CharKeyLayoutDataSource& CharKeyLayoutDataSource::shared() {
  static CharKeyLayoutDataSource instance(keyboardResources());
  return instance;
}

CharKeyLayoutDataSource::CharKeyLayoutDataSource(platform::files::Bundle bundle)
    : bundle_(std::move(bundle)) {
  for (const auto& folder : bundle_.pathsForResources("", "KeyLayouts")) {
    const std::string language = folder.filename().string();
    if (!isSafeLayoutName(language)) continue;
    const std::string layoutsFolder = "KeyLayouts/" + language + "/layouts";
    if (!bundle_.pathForResource(layoutsFolder)) continue;
    // The subscript creates the entry even when no file follows, which is how a language with an
    // empty "layouts" folder gets an empty list.
    std::vector<std::string>& layouts = availableLanguages_[language];
    // The bundle lists by name, which is the sorted order.
    for (const auto& file : bundle_.pathsForResources("json", layoutsFolder)) {
      // `stem` removes only the last extension, so "old.v1.json" becomes "old.v1" and its dot then
      // excludes it.
      const std::string layout = file.stem().string();
      if (isSafeLayoutName(layout)) layouts.push_back(layout);
    }
  }
}

bool CharKeyLayoutDataSource::hasMultipleLayoutsForDialect(std::string_view language) const {
  const auto it = availableLanguages_.find(std::string(language));
  return it != availableLanguages_.end() && it->second.size() > 1;
}

std::string CharKeyLayoutDataSource::getLayout(std::string_view language) const {
  const auto it = availableLanguages_.find(std::string(language));
  if (it == availableLanguages_.end() || it->second.empty()) return "qwerty";
  return it->second.front();
}

std::optional<std::filesystem::path> CharKeyLayoutDataSource::getLayoutURL(
    std::string_view language, std::string_view layout) const {
  if (!isSafeLayoutName(language) || !isSafeLayoutName(layout)) return std::nullopt;
  const std::string folder = "KeyLayouts/" + std::string(language);
  // These layouts need no catalogue entry, so a language without a "layouts" folder still finds
  // its numbers. A missing file gives no result here rather than falling back to letters.
  if (std::find(std::begin(additionalLayouts_), std::end(additionalLayouts_), layout) !=
      std::end(additionalLayouts_))
    return bundle_.pathForResource(folder + "/" + std::string(layout), "json");
  const auto it = availableLanguages_.find(std::string(language));
  if (it == availableLanguages_.end() || it->second.empty()) return std::nullopt;
  const auto& layouts = it->second;
  if (std::find(layouts.begin(), layouts.end(), layout) != layouts.end()) {
    // If the listed file is no longer found, control falls through to the first layout, just as
    // for an unknown name.
    if (auto url = bundle_.pathForResource(folder + "/layouts/" + std::string(layout), "json"))
      return url;
  }
  return bundle_.pathForResource(folder + "/layouts/" + layouts.front(), "json");
}

}  // namespace keyboardkit
