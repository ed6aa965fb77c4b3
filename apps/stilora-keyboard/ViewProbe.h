#pragma once
// The frames of the views a picture shows, in points of the keyboard
// controller's view: every key, the prediction buttons, the main button and
// its badges, the chips, and the options of a long press.
#include <memory>
#include <nlohmann/json.hpp>

#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"

namespace stilorakeyboard {

nlohmann::json probeFrames(stilora::KeyboardExtensionViewController& controller,
                           const std::shared_ptr<keyboardkit::KeyLayoutViewController>& keys);

}  // namespace stilorakeyboard
