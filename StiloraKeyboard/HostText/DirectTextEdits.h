#pragma once
// The key edits: a typed text, a deleted character, a deleted word. Each
// becomes a step of the scanning proxy, taken at once when the proxy is
// idle, so that a key typed while a scan or a replacement runs is ordered
// with it. Around them: the pending correction applied when a word ends,
// and spaces removed or added next to punctuation as the settings say.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextReplacement.h"
#include "platform/dispatch/Clock.h"

namespace stilora {

class ScanningTextProxy;

// What the edits need of the keyboard controller.
class DirectEditContext {
 public:
  using Records = std::vector<TextReplacement>;
  virtual ~DirectEditContext() = default;

  // The last applied prediction inserted a space after its word.
  virtual bool spaceInsertedByPrediction() const = 0;
  virtual void setSpaceInsertedByPrediction(bool value) = 0;
  virtual bool autocompletionDisabledFromBackspace() const = 0;
  virtual bool keyboardDebugMode() const = 0;
  virtual bool isSpecialMailHost() const = 0;
  virtual void setLastKeyTypeDate(platform::dispatch::Clock::WallTime date) = 0;

  // The text-replacement manager's `spacePrediction` for the prediction
  // configuration's allowed characters and the current keyboard language.
  virtual std::optional<TextReplacement> spacePrediction() = 0;
  virtual void updateCorrections(std::optional<Records> corrections, bool pendingCheck) = 0;
  virtual void updatePredictions(std::optional<Records> predictions) = 0;

  // The predictions bar, when there is one.
  virtual void setLastAppliedTextReplacement(std::optional<TextReplacement> replacement) = 0;
  virtual void clearHighlightPredictionIndex() = 0;
  // The key-layout controller notes a space tap.
  virtual void updateLastSpaceTap() = 0;
  // The usage event "space_prediction_apply".
  virtual void trackSpacePredictionApplied() = 0;
  // Re-arms the timers and the server check, releases a one-shot shift,
  // re-evaluates auto-capitalisation (told whether a deleted character was
  // upper case) and refreshes the tap areas and the text state.
  virtual void refreshAfterEdit(std::optional<bool> deletedUppercase) = 0;
  virtual void rearmServerCheck() = 0;
};

class DirectTextEdits {
 public:
  // The characters after which the pending correction is applied, and those
  // before which a space is removed.
  static bool isWordEnding(std::string_view character);
  static bool isSpacingPunctuation(std::string_view character);

  DirectTextEdits(ScanningTextProxy& proxy, DirectEditContext& context)
      : proxy_(proxy), context_(context) {}

  void deleteCharacterBackward();
  void deleteWordBackward();
  void insertTypedText(std::string_view text, bool applySpacePrediction);

 private:
  void applySpacePrediction(std::string_view text);
  void removeSpacesAutomatically(std::string_view text);

  ScanningTextProxy& proxy_;
  DirectEditContext& context_;
};

}  // namespace stilora
