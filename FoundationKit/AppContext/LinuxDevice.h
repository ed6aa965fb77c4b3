#pragma once

#include <sys/utsname.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "FoundationKit/AppContext/Device.h"

namespace foundationkit {

// The device facts of a Linux machine:
//   modelName            the uname machine field ("x86_64"), control characters trimmed;
//                        "Linux" when uname fails or the field is not ASCII
//   operatingSystemName  NAME and VERSION_ID of os-release, else uname system name and release
//   name                 the host name
//   identifierForVendor  a version-5 UUID of the machine id under the vendor's namespace,
//                        so vendors cannot correlate it and the machine id is never exposed;
//                        absent when the machine id cannot be read
class LinuxDevice : public Device {
 public:
  struct Paths {
    std::filesystem::path machineId = "/etc/machine-id";
    // Tried in order; the first that can be read wins.
    std::vector<std::filesystem::path> osRelease = {"/etc/os-release", "/usr/lib/os-release"};
    // Fills the system-information record (zeroed first); 0 on success.
    std::function<int(utsname*)> uname = [](utsname* info) { return ::uname(info); };
  };

  explicit LinuxDevice(Uuid vendorNamespace);
  LinuxDevice(Uuid vendorNamespace, Paths paths);

  std::optional<Uuid> identifierForVendor() const override;
  std::string modelName() const override;
  std::string operatingSystemName() const override;
  std::string name() const override;

 private:
  Uuid vendorNamespace_;
  Paths paths_;
};

}  // namespace foundationkit
