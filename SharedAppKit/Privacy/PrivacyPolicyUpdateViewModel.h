#pragma once

#include <cstdint>
#include <memory>

#include "SharedAppKit/Environment/Environment.h"

namespace sharedappkit {

// Whether to tell the user once that the privacy policy changed: only when a
// version was seen before, it is older than `privacyPolicyVersion`, and the
// app has been launched. A fresh installation sees no notice.
class PrivacyPolicyUpdateViewModel {
 public:
  PrivacyPolicyUpdateViewModel(std::shared_ptr<Environment> environment,
                               int64_t privacyPolicyVersion)
      : environment_(std::move(environment)), privacyPolicyVersion_(privacyPolicyVersion) {}

  // Reading it records the version as seen, in the process's environment,
  // so a second reading answers false.
  bool showPrivacyPolicyUpdate() const;
  void acceptPrivacyPolicyChange() const;

  const std::shared_ptr<Environment>& environment() const { return environment_; }
  int64_t privacyPolicyVersion() const { return privacyPolicyVersion_; }

 private:
  std::shared_ptr<Environment> environment_;
  int64_t privacyPolicyVersion_;
};

}  // namespace sharedappkit
