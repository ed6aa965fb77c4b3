/*
 * Compares the stored policy version with the model's and looks at the launch count, then records
 * the model's version whatever the answer.
 */
#include "SharedAppKit/Privacy/PrivacyPolicyUpdateViewModel.h"

namespace sharedappkit {

using foundationkit::LocalSettingsKey;

bool PrivacyPolicyUpdateViewModel::showPrivacyPolicyUpdate() const {
  const auto& local = environment_->settings().local();
  bool show = false;
  if (const auto seen = local.objectForKey(LocalSettingsKey::acceptedPrivacyPolicy)) {
    // A stored value that is not an integer counts as version 0.
    if (seen->asInteger().value_or(0) < privacyPolicyVersion_) {
      const auto launches = local.objectForKey(LocalSettingsKey::appLaunches);
      show = launches && launches->asInteger() && *launches->asInteger() > 0;
    }
  }
  // Comes after the comparison; recorded earlier, the new version would hide the notice.
  acceptPrivacyPolicyChange();
  return show;
}

void PrivacyPolicyUpdateViewModel::acceptPrivacyPolicyChange() const {
  Environment::current()->settings().local().saveObject(privacyPolicyVersion_,
                                                        LocalSettingsKey::acceptedPrivacyPolicy);
}

}  // namespace sharedappkit
