#pragma once

#include <memory>
#include <optional>
#include <string>

#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/ui/View.h"

namespace stilora {

class CorrectionToolbarButton;

// The kind of a correction chip. (The type's name is the one the chip's
// callers have always used.)
enum class CorrectionToolarButtonType { error, warning, loadingDummy };

// Told when a chip's apply, discard or add-to-dictionary button is used.
class CorrectionToolbarButtonDelegate {
 public:
  virtual ~CorrectionToolbarButtonDelegate() = default;
  virtual void didApplyCorrection(const TextReplacement& replacement) = 0;
  virtual void didDiscardCorrection(const TextReplacement& replacement) = 0;
  virtual void didAddCorrectionToDictionary(const TextReplacement& replacement,
                                            CorrectionToolbarButton& button) = 0;
};

// One correction of the server check, with its apply, discard and add
// buttons; loaded from the nib "CorrectionToolbarButton".
class CorrectionToolbarButton : public platform::ui::View {
 public:
  static constexpr const char* xibName = "CorrectionToolbarButton";

  using View::View;
  std::string className() const override { return "CorrectionToolbarButton"; }

  std::weak_ptr<CorrectionToolbarButtonDelegate> delegate;
  // The confirmation shown after the word was added to the dictionary.
  std::weak_ptr<platform::ui::View> addedConfirmationContainer;
  CorrectionToolarButtonType correctionToolbarButtonType = CorrectionToolarButtonType::error;

  const std::optional<TextReplacement>& textReplacement() const { return textReplacement_; }
  // Resets the chip and shows `replacement`.
  virtual void configure(const std::optional<TextReplacement>& replacement);
  // Gives the chip the look of its type.
  virtual void applyButtonType();

 private:
  std::optional<TextReplacement> textReplacement_;
};

// Registers the nib "CorrectionToolbarButton".
void registerCorrectionToolbarButtonNib();

}  // namespace stilora
