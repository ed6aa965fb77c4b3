#pragma once

#include "platform/files/Files.h"

namespace platform::files::testing {

// Makes Application Support absent for a scope.
class NoApplicationSupport {
 public:
  NoApplicationSupport() { setApplicationSupportAvailable(false); }
  ~NoApplicationSupport() { setApplicationSupportAvailable(true); }
  NoApplicationSupport(const NoApplicationSupport&) = delete;
  NoApplicationSupport& operator=(const NoApplicationSupport&) = delete;
};

}  // namespace platform::files::testing
