#pragma once

#include <memory>
#include <string>

#include "StiloraKeyboard/HostText/ScanningTextProxyInterface.h"
#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class StiloraToolbarViewController;

// What the predictions bar asks of the keyboard controller.
class PredictionsStackViewControllerDelegate {
 public:
  virtual ~PredictionsStackViewControllerDelegate() = default;
  // The keyboard's scanning proxy; present while the keyboard runs.
  virtual std::shared_ptr<ScanningTextProxyInterface> scanningTextProxy() const = 0;
  // Puts back the text that `replacement`, the suggestion applied last,
  // replaced.
  virtual void revertPrediction(const TextReplacement& replacement) = 0;
  // Keeps the word as typed.
  virtual void keepPredictedWord() = 0;
  virtual void applyPrediction(const TextReplacement& replacement) = 0;
  virtual void recordEmojiUsage(const std::string& emoji) = 0;
};

// The row of word suggestions beside the main button. Its drags open and
// close the toolbar by hand.
class PredictionsStackViewController : public platform::ui::ViewController {
 public:
  static constexpr const char* storyboardName = "PredictionsStackViewController";

  std::string className() const override { return "PredictionsStackViewController"; }

  std::weak_ptr<PredictionsStackViewControllerDelegate> delegate;
  std::weak_ptr<StiloraToolbarViewController> toolbarView;
};

// Registers the storyboard "PredictionsStackViewController".
void registerPredictionsStackStoryboard();

}  // namespace stilora
