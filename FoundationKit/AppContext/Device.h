#pragma once

#include <optional>
#include <string>

#include "FoundationKit/AppContext/Uuid.h"

namespace foundationkit {

// The facts of the device that the device settings and the identity records
// read.
class Device {
 public:
  virtual ~Device() = default;

  // Stable for this vendor on this device; absent when there is none yet.
  virtual std::optional<Uuid> identifierForVendor() const = 0;
  // The hardware machine identifier.
  virtual std::string modelName() const = 0;
  // The system name, one blank, the system version.
  virtual std::string operatingSystemName() const = 0;
  // The user-visible device name.
  virtual std::string name() const = 0;
};

}  // namespace foundationkit
