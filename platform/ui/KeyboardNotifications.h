#pragma once

#include <string>

namespace platform::ui {

// Names and user-info keys of the keyboard notifications, as the platform
// spells them. Values in user info: the duration a `double` (seconds), the
// curve an unsigned integer (the curve's raw value), the frames a `Rect`.
inline const std::string kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline const std::string kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline const std::string kKeyboardWillChangeFrameNotification =
    "UIKeyboardWillChangeFrameNotification";
inline const std::string kKeyboardAnimationDurationUserInfoKey =
    "UIKeyboardAnimationDurationUserInfoKey";
inline const std::string kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";
inline const std::string kKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline const std::string kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";

}  // namespace platform::ui
