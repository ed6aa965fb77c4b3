/*
 * Reads animation duration, curve and end frame from a notification's user info. Entries are
 * looked up independently, and a missing or wrongly typed one leaves its default in place, so only
 * empty user info gives no result.
 */
#include "SharedAppKit/Extensions/NotificationExtensions.h"

#include <any>

#include "platform/ui/KeyboardNotifications.h"

namespace sharedappkit {

namespace {
// Numbers arrive boxed in whatever integer or floating type the poster used.
std::optional<double> number(const std::any& value) {
  // any_cast matches the stored type exactly and never converts, so every type needs its own
  // attempt; a boxed short, for instance, yields nothing.
  if (auto* d = std::any_cast<double>(&value)) return *d;
  if (auto* f = std::any_cast<float>(&value)) return *f;
  if (auto* i = std::any_cast<int>(&value)) return *i;
  if (auto* l = std::any_cast<long>(&value)) return static_cast<double>(*l);
  if (auto* ll = std::any_cast<long long>(&value)) return static_cast<double>(*ll);
  if (auto* u = std::any_cast<unsigned>(&value)) return *u;
  if (auto* ul = std::any_cast<unsigned long>(&value)) return static_cast<double>(*ul);
  if (auto* ull = std::any_cast<unsigned long long>(&value)) return static_cast<double>(*ull);
  return std::nullopt;
}
}  // namespace

std::optional<KeyboardInformation> keyboardInformation(const platform::dispatch::Notification& n) {
  if (n.userInfo.empty()) return std::nullopt;
  KeyboardInformation info;
  if (auto it = n.userInfo.find(platform::ui::kKeyboardAnimationDurationUserInfoKey);
      it != n.userInfo.end())
    if (auto d = number(it->second)) info.duration = *d;
  // The range is checked before the cast because converting a negative or oversized double to an
  // unsigned integer is undefined. NaN fails the check as well, and the default curve stays.
  if (auto it = n.userInfo.find(platform::ui::kKeyboardAnimationCurveUserInfoKey);
      it != n.userInfo.end())
    if (auto c = number(it->second); c && *c >= 0 && *c < 65536)
      info.curve = static_cast<uint64_t>(*c) << 16;
  if (auto it = n.userInfo.find(platform::ui::kKeyboardFrameEndUserInfoKey); it != n.userInfo.end())
    if (auto* r = std::any_cast<platform::ui::Rect>(&it->second)) info.frame = *r;
  // Derived after the frame is read; without a frame the height is 0 and so is the bottom inset.
  info.insets = {0, 0, info.frame.height(), 0};
  return info;
}

}  // namespace sharedappkit
