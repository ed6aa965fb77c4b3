/*
 * Collects the frames of the keyboard's visible views into one JSON object, all converted to the
 * coordinates of the controller's root view. It first sets every field to an empty array or null,
 * so a reader finds the same fields whatever is on screen. Then it fills them in from the
 * installed keys, the long-press popup, a walk over the view tree and the toolbar's main button,
 * with the shown helper leaving out hidden views in each stage.
 */
#include "apps/stilora-keyboard/ViewProbe.h"

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/Popups/KeyPopups.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"

#include <functional>
#include <string>

namespace stilorakeyboard {

namespace {

nlohmann::json frameJson(const platform::ui::Rect& rect) {
  return {
      {"x", rect.minX()}, {"y", rect.minY()}, {"width", rect.width()}, {"height", rect.height()}};
}

// Climbs from the view towards root; one hidden or fully transparent view on the way hides it,
// while an alpha of 0.5 still counts as shown. Root itself isn't tested. A detached view also ends
// the climb and passes, which is why callers check for a superview or window too.
bool shown(const platform::ui::View& view, const platform::ui::View& root) {
  for (const platform::ui::View* at = &view; at && at != &root; at = at->superviewRaw())
    if (at->isHidden() || at->alpha() <= 0) return false;
  return true;
}

// The toolbar's views by their class: what a picture's reader looks for.
const char* probedRole(const std::string& className) {
  // Each name returned here must be a field that probeFrames has already set up, because its walk
  // uses the name as the index into the result.
  if (className == "PredictionToolbarButton") return "predictions";
  if (className == "EmojiToolbarButton") return "emojiSuggestions";
  if (className == "CorrectionToolbarButton") return "chips";
  if (className == "EmojiCollectionViewCell") return "cells";
  return nullptr;
}

}  // namespace

nlohmann::json probeFrames(stilora::KeyboardExtensionViewController& controller,
                           const std::shared_ptr<keyboardkit::KeyLayoutViewController>& keys) {
  auto root = controller.view();
  nlohmann::json out = {{"view", frameJson(root->bounds())},
                        {"keys", nlohmann::json::array()},
                        {"charKeyboardHeight", keyboardkit::KeyboardDimensions::charKeyboardHeight(
                                                   false, root->window())},
                        {"predictions", nlohmann::json::array()},
                        {"emojiSuggestions", nlohmann::json::array()},
                        {"cells", nlohmann::json::array()},
                        {"chips", nlohmann::json::array()},
                        {"mainButton", nullptr},
                        {"topBadge", nullptr},
                        {"bottomBadge", nullptr},
                        {"keyOptions", nlohmann::json::array()},
                        {"selectedOption", nullptr}};
  if (keys && keys->isViewLoaded()) {
    for (const auto& [identifier, key] : keys->keyLayoutView()->installedKeys) {
      // A key can be in installedKeys without being in the view tree, and then it has no place in
      // the picture.
      if (!key->superviewRaw() || !shown(*key, *root)) continue;
      out["keys"].push_back(
          {{"identifier", identifier},
           {"frame", frameJson(key->convertRectToView(key->bounds(), root.get()))}});
    }
  }
  // A long press's popup: where a finger slides to pick an option.
  if (keys && keys->isViewLoaded() && keys->keyOptionsView()) {
    const auto& popup = *keys->keyOptionsView();
    if (popup.superviewRaw() && shown(popup, *root)) {
      // Options and labels are paired by index, so the loop stops at the shorter of the two lists.
      for (size_t i = 0; i < popup.options.size() && i < popup.optionLabels.size(); ++i) {
        const auto& label = *popup.optionLabels[i];
        out["keyOptions"].push_back(
            {{"option", popup.options[i]},
             {"frame", frameJson(label.convertRectToView(label.bounds(), root.get()))}});
      }
      // A negative index means no option is selected, and selectedOption stays null.
      const int64_t selected = popup.selectedIndex();
      if (selected >= 0 && size_t(selected) < popup.options.size())
        out["selectedOption"] = popup.options[size_t(selected)];
    }
  }
  std::function<void(const platform::ui::View&)> walk = [&](const platform::ui::View& view) {
    // Returning here prunes the whole subtree, since nothing below a hidden view can be seen.
    if (!shown(view, *root)) return;
    if (const char* role = probedRole(view.className())) {
      nlohmann::json entry = {
          {"frame", frameJson(view.convertRectToView(view.bounds(), root.get()))}};
      if (out[role].is_array()) {
        out[role].push_back(entry);
      } else {
        out[role] = entry;
      }
    }
    // Children are visited even when the view itself matched, so matches may be nested.
    for (const auto& child : view.subviews()) walk(*child);
  };
  walk(*root);
  // The main button and its badges, from the toolbar that embeds them.
  for (const auto& child : controller.children()) {
    auto toolbar = std::dynamic_pointer_cast<stilora::StiloraToolbarViewController>(child);
    // A toolbar whose button isn't there or isn't loaded is passed over, leaving the three fields
    // null.
    if (!toolbar || !toolbar->stiloraButton || !toolbar->stiloraButton->isViewLoaded()) continue;
    auto& button = *toolbar->stiloraButton;
    const std::pair<const char*, std::shared_ptr<platform::ui::View>> parts[] = {
        {"mainButton", button.view()},
        {"topBadge", button.topBadgeContainerView.lock()},
        {"bottomBadge", button.bottomBadgeContainerView.lock()}};
    // The badge containers are held weakly and may be gone. The window test is needed because
    // shown accepts a view that is in no tree.
    for (const auto& [role, view] : parts)
      if (view && view->window() && shown(*view, *root))
        out[role] = {{"frame", frameJson(view->convertRectToView(view->bounds(), root.get()))}};
  }
  return out;
}

}  // namespace stilorakeyboard
