// The keys' tap areas follow the next-letter probabilities of the word
// being typed.
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "platform/files/Bundle.h"

namespace stilora {

// Loads the letter table for the current language and turns it, with the text before the cursor,
// into size adjustments for the keys on screen. Loading comes first; each later text change then
// hands the key layout a new set, scaled by `touchAreaStrength_`.
void KeyboardExtensionViewController::loadCharProbabilityMatrix() {
  tapAreas_.load(platform::files::Bundle::main(), currentLanguageCode());
}

TapAreaAdaptation::Adjustments KeyboardExtensionViewController::tapAreaAdjustments(
    const TapAreaAdaptation::Table& table) const {
  if (!keyLayoutViewController_) return {};
  const auto layout = keyLayoutViewController_->keyLayout();
  if (!layout) return {};
  return TapAreaAdaptation::adjustments(table, layout->requiredKeyIdentifiers(),
                                        touchAreaStrength_);
}

// Without a layout an empty set is handed over, so adjustments made for earlier keys do not stay
// in force.
void KeyboardExtensionViewController::updateTapAreaAdjustments() {
  if (!keyLayoutViewController_) return;
  const auto& proxy = scanningTextProxy_->textProxy();
  const auto layout = keyLayoutViewController_->keyLayout();
  keyLayoutViewController_->setTapAreaAdjustments(
      layout ? tapAreas_.adjustmentsFor(proxy.beforeInput(), proxy.proxy().keyboardType(),
                                        layout->requiredKeyIdentifiers(), touchAreaStrength_)
             : TapAreaAdaptation::Adjustments{});
}

}  // namespace stilora
