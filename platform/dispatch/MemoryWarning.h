#pragma once

#include <string>

namespace platform::dispatch {

// Posted on the default notification centre, with no sender and no payload,
// when the process runs low on memory. Caches empty themselves on it.
inline const std::string kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

}  // namespace platform::dispatch
