#pragma once

#include <memory>
#include <string>

#include "FoundationKit/AppContext/Device.h"
#include "FoundationKit/Settings/DefaultsStore.h"

namespace foundationkit {

// The persistent device identifier ("device.identifier" in `userDefaults`).
// Creation moves an identifier an earlier version left under a legacy key of
// the standard suite; otherwise the first read makes one from the device's
// vendor identifier, or at random.
class DeviceSettings {
 public:
  DeviceSettings(std::shared_ptr<DefaultsStore> userDefaults, std::shared_ptr<const Device> device);

  // Never changes once stored. The first read makes and stores it, so make
  // it from one thread at a time.
  std::string gudid() const;

  static constexpr std::string_view identifierKey = "device.identifier";

 private:
  void moveLegacyIdentifier();

  std::shared_ptr<DefaultsStore> userDefaults_;
  std::shared_ptr<const Device> device_;
};

}  // namespace foundationkit
