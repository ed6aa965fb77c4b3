/*
 * Supplies device profiles from a built-in table or from JSON, and derives landscape variants.
 * Sizes are stored in portrait throughout; landscape is a flag that orientedScreenSize applies
 * when asked. JSON input is laid over the default profile, turned if requested and then
 * range-checked, with problems returned as a failed Result.
 */
#include "platform/ui/DeviceProfile.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace platform::ui {
namespace {

DeviceProfile phone(const char* name, const char* model, double w, double h, double scale,
                    EdgeInsets safeArea) {
  DeviceProfile p;
  p.name = name;
  p.model = model;
  p.screenSize = {w, h};
  p.scale = scale;
  p.safeAreaInsets = safeArea;
  return p;
}

// Built once, on the first call, and then shared by reference. The "390x844@3" entry must stay,
// because defaultProfile dereferences its lookup without a check.
const std::vector<DeviceProfile>& builtins() {
  static const std::vector<DeviceProfile> profiles = [] {
    std::vector<DeviceProfile> out;
    out.push_back(phone("320x568@2", "iPhone", 320, 568, 2, {20, 0, 0, 0}));
    out.push_back(phone("375x667@2", "iPhone", 375, 667, 2, {20, 0, 0, 0}));
    out.push_back(phone("390x844@3", "iPhone", 390, 844, 3, {47, 0, 34, 0}));
    out.push_back(phone("428x926@3", "iPhone", 428, 926, 3, {47, 0, 34, 0}));
    // The helper leaves the idiom at its phone default, so a pad has to set it afterwards.
    DeviceProfile pad = phone("pad-810x1080@2", "iPad", 810, 1080, 2, {24, 0, 20, 0});
    pad.idiom = UserInterfaceIdiom::pad;
    out.push_back(pad);
    return out;
  }();
  return profiles;
}

Error profileError(const std::string& message) { return Error("DeviceProfile", 1, message); }

}  // namespace

Size DeviceProfile::orientedScreenSize() const {
  return landscape ? Size{screenSize.height, screenSize.width} : screenSize;
}

DeviceProfile DeviceProfile::inLandscape() const {
  // Makes a second call harmless: without it the name would gain another suffix and the insets
  // would be derived from ones already turned.
  if (landscape) return *this;
  DeviceProfile p = *this;
  p.landscape = true;
  p.name += "-landscape";
  if (idiom == UserInterfaceIdiom::phone) {
    // Phones with a home indicator keep their sensor housing at one side.
    const bool notched = safeAreaInsets.bottom > 0;
    // The order is top, left, bottom, right, so {47, 0, 34, 0} becomes {0, 47, 21, 47}. Pads skip
    // this block and keep their insets.
    p.safeAreaInsets = notched ? EdgeInsets{0, safeAreaInsets.top, 21, safeAreaInsets.top}
                               : EdgeInsets{0, 0, 0, 0};
  }
  return p;
}

std::optional<DeviceProfile> DeviceProfile::builtin(const std::string& name) {
  static const std::string suffix = "-landscape";
  std::string base = name;
  bool landscape = false;
  // The strict size comparison keeps a bare "-landscape" from being cut down to an empty name.
  if (base.size() > suffix.size() && base.ends_with(suffix)) {
    base.resize(base.size() - suffix.size());
    landscape = true;
  }
  for (const DeviceProfile& p : builtins())
    if (p.name == base) return landscape ? p.inLandscape() : p;
  return std::nullopt;
}

std::vector<std::string> DeviceProfile::builtinNames() {
  std::vector<std::string> names;
  for (const DeviceProfile& p : builtins()) names.push_back(p.name);
  return names;
}

Result<DeviceProfile> DeviceProfile::fromJson(const std::string& text) {
  // With exceptions turned off, malformed text yields a discarded value instead of throwing. The
  // try block below is still needed, since get throws on a wrong type.
  nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object())
    return Result<DeviceProfile>::failure(profileError("device profile is not a JSON object"));
  DeviceProfile p = defaultProfile();
  try {
    if (json.contains("name")) p.name = json.at("name").get<std::string>();
    if (json.contains("model")) p.model = json.at("model").get<std::string>();
    if (json.contains("width")) p.screenSize.width = json.at("width").get<double>();
    if (json.contains("height")) p.screenSize.height = json.at("height").get<double>();
    if (json.contains("scale")) p.scale = json.at("scale").get<double>();
    if (json.contains("idiom")) {
      const auto idiom = json.at("idiom").get<std::string>();
      if (idiom == "phone")
        p.idiom = UserInterfaceIdiom::phone;
      else if (idiom == "pad")
        p.idiom = UserInterfaceIdiom::pad;
      else
        return Result<DeviceProfile>::failure(profileError("unknown idiom \"" + idiom + "\""));
    }
    if (json.contains("safeArea")) {
      const auto& s = json.at("safeArea");
      // Once safeArea is present, a side it omits becomes 0 and does not keep the default
      // profile's inset.
      p.safeAreaInsets = {s.value("top", 0.0), s.value("left", 0.0), s.value("bottom", 0.0),
                          s.value("right", 0.0)};
    }
    if (json.contains("systemVersion"))
      p.systemVersion = json.at("systemVersion").get<std::string>();
    if (json.contains("roundedFont")) p.roundedFontAvailable = json.at("roundedFont").get<bool>();
    // Comes after the idiom and safe area because inLandscape derives the turned insets from both.
    // Width and height are still read as portrait sides.
    if (json.contains("landscape") && json.at("landscape").get<bool>()) {
      p.landscape = false;
      p = p.inLandscape();
    }
  } catch (const nlohmann::json::exception& e) {
    return Result<DeviceProfile>::failure(profileError(std::string("device profile: ") + e.what()));
  }
  // The negated comparisons also reject NaN, which !(x > 0) catches and x <= 0 would let through.
  // The upper limits rule out infinity; a scale of exactly 16 passes.
  if (!(p.screenSize.width > 0) || !(p.screenSize.height > 0) || !(p.scale > 0) ||
      p.screenSize.width > 100000 || p.screenSize.height > 100000 || p.scale > 16)
    return Result<DeviceProfile>::failure(profileError("device profile has an unusable size"));
  return Result<DeviceProfile>::success(p);
}

Result<DeviceProfile> DeviceProfile::fromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<DeviceProfile>::failure(profileError("cannot read " + path));
  std::ostringstream text;
  text << in.rdbuf();
  return fromJson(text.str());
}

}  // namespace platform::ui
