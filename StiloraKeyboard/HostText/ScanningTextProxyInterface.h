#pragma once
// What the toolbar and the bars need of the scanning proxy; they fake it in
// their tests.
#include <optional>
#include <string_view>
#include <vector>

#include "KeyboardKit/Text/CharacterPosition.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyState.h"
#include "StiloraKeyboard/TextEngine/HostTextAccess.h"

namespace stilora {

class ScanningTextProxyInterface {
 public:
  virtual ~ScanningTextProxyInterface() = default;
  // Queues the steps that read the whole field.
  virtual void startFullTextScan() = 0;
  // Queues `states`, in order, after the steps already waiting.
  virtual void appendStatesInOrder(std::vector<ScanningTextProxyState> states) = 0;
  // The cursor's place in the known text, when learned.
  virtual std::optional<keyboardkit::CursorPosition> knownCursorPosition() const = 0;
  // The word around the cursor with its range relative to the cursor.
  virtual std::optional<CurrentWord> currentWord(std::string_view allowedPunctuation) const = 0;
};

}  // namespace stilora
