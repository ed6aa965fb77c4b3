/*
 * Fills one key view from the appearance its layout gives for the key's identifier, replacing the
 * title or icon it showed before.
 */
#include "KeyboardKit/Keys/ConfigureKey.h"

#include "KeyboardKit/KeyLayouts/KeyboardResources.h"

namespace keyboardkit {

using namespace platform::ui;

void configure(const KeyLayout& layout, KeyboardKey& key) {
  const KeyAppearance appearance = layout.keyAppearance(key.identifier);
  key.background = appearance.background;
  key.updateAppearance();
  if (appearance.icon) {
    auto image = Image::named(*appearance.icon, keyboardResources(), "", key.traitCollection());
    if (image) {
      // Template rendering ignores the image's own colours, so the icon takes the tint that
      // updateAppearance sets.
      key.setIcon(image->withRenderingMode(ImageRenderingMode::alwaysTemplate));
    } else {
      key.setTitle(std::nullopt);  // neither a title nor an icon
    }
  } else {
    key.setTitle(appearance.title);
  }
  if (appearance.font) key.setFont(*appearance.font);
  key.updateAppearance();
}

}  // namespace keyboardkit
