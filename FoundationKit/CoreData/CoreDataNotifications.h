#pragma once

#include <concepts>
#include <string>

namespace foundationkit {

// A store that announces the records it saved and removed under two names of
// its own, made once on first use. The posts have no sender; observers listen
// for any sender.
template <typename Store>
concept CoreDataNotifications = requires {
  { Store::saveNotificationName() } -> std::convertible_to<const std::string&>;
  { Store::deleteNotificationName() } -> std::convertible_to<const std::string&>;
};

}  // namespace foundationkit
