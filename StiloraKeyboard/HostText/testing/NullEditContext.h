/*
 * Lets DirectTextEdits run with no keyboard behind it: questions get a fixed answer and
 * notifications are dropped, so what remains to observe is the edit's effect on the proxy. It
 * holds no state, so making a new one for each edit, as the hostile session does, changes nothing.
 */
#pragma once
// A key-edit context with every flag off and no suggestions: plain typing.
#include "StiloraKeyboard/HostText/DirectTextEdits.h"

namespace stilora::testing {

class NullEditContext final : public DirectEditContext {
 public:
  bool spaceInsertedByPrediction() const override { return false; }
  // The value is dropped: after a call with true, spaceInsertedByPrediction() still answers false.
  void setSpaceInsertedByPrediction(bool) override {}
  bool autocompletionDisabledFromBackspace() const override { return false; }
  bool keyboardDebugMode() const override { return false; }
  bool isSpecialMailHost() const override { return false; }
  void setLastKeyTypeDate(platform::dispatch::Clock::WallTime) override {}
  std::optional<TextReplacement> spacePrediction() override { return std::nullopt; }
  void updateCorrections(std::optional<Records>, bool) override {}
  void updatePredictions(std::optional<Records>) override {}
  void setLastAppliedTextReplacement(std::optional<TextReplacement>) override {}
  void clearHighlightPredictionIndex() override {}
  void updateLastSpaceTap() override {}
  void trackSpacePredictionApplied() override {}
  void refreshAfterEdit(std::optional<bool>) override {}
  void rearmServerCheck() override {}
};

}  // namespace stilora::testing
