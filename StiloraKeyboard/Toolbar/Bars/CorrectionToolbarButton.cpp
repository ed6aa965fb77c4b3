#include "StiloraKeyboard/Toolbar/Bars/CorrectionToolbarButton.h"

#include "platform/ui/Storyboard.h"

namespace stilora {

// The correction only: the chip's lines, buttons and looks come with the
// chip's own nib.
void CorrectionToolbarButton::configure(const std::optional<TextReplacement>& replacement) {
  textReplacement_ = replacement;
}

void CorrectionToolbarButton::applyButtonType() {}

void registerCorrectionToolbarButtonNib() {
  platform::ui::Nib::registerNib(
      CorrectionToolbarButton::xibName, [](platform::ui::NibLoadContext& nib) {
        auto chip = nib.make<CorrectionToolbarButton>(platform::ui::Rect(0, 0, 300, 54));
        auto confirmation = nib.make<platform::ui::View>(platform::ui::Rect(0, 0, 300, 54));
        confirmation->setHidden(true);
        chip->addSubview(confirmation);
        chip->addedConfirmationContainer = confirmation;
        return std::vector<std::shared_ptr<platform::ui::Responder>>{chip};
      });
}

}  // namespace stilora
