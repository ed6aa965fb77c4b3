#pragma once
// What the text engine needs of the keyboard controller: the host text
// (HostTextAccess), the prediction configuration's allowed characters, the
// shift state, the keyboard language and the predictions queue. The engine knows the controller
// only through this interface, so its suggestion sources run against a fake in tests.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StiloraKeyboard/TextEngine/HostTextAccess.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Bundle.h"

namespace stilora {

class TextEngineContext : public HostTextAccess {
 public:
  static constexpr std::string_view predictionsQueueLabel = "com.quorvex.stilora.predictions";

  virtual ~TextEngineContext() = default;

  // The allowed characters of the prediction model's configuration; "" while
  // no configuration is loaded.
  virtual std::string predictionAllowedCharacters() const = 0;
  // `text` adapted to the key layout's shift state (upper case for caps lock,
  // a capital first word for shift), trimmed of spaces and tabs first when
  // asked.
  virtual std::string applyShiftState(std::string_view text, bool trimmingWhitespace) const = 0;

  // Reads and clears, in one step, the flag set when the keyboard language
  // changed.
  virtual bool takeKeyboardLanguageDidChange() = 0;
  // "en", "de" or "es".
  virtual std::string currentLanguageCode() const = 0;

  // The current keyboard language's profanity list, as the text-replacement
  // manager holds it.
  virtual std::vector<std::string> profanityList() const = 0;
  // The bundle the language resources (models, word lists) are read from.
  virtual platform::files::Bundle bundle() const = 0;

  // The serial queue on which predictions and local checks run.
  virtual platform::dispatch::SerialQueue& predictionsQueue() = 0;
};

}  // namespace stilora
