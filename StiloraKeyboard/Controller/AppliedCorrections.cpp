/*
 * Adds one to the count of applied corrections and sends an event when the new count is a
 * milestone. The container app and other bundles have separate counts, told apart by the main
 * bundle's identifier. The count is stored before the milestone check, so it advances either way.
 */
#include "StiloraKeyboard/Controller/AppliedCorrections.h"

#include <string>

#include "StiloraKeyboard/Controller/KeyboardExtensionViewController.h"
#include "platform/files/Bundle.h"

namespace stilora {

void incrementAndTrackNumberOfAppliedCorrections(sharedappkit::Environment& environment) {
  auto& shared = environment.settings().shared();
  const bool containerApp = platform::files::Bundle::main().bundleIdentifier() ==
                            KeyboardExtensionViewController::containerAppBundleIdentifier;
  const int64_t n = (containerApp ? shared.stiloraNumberOfAppliedCorrectionsInContainerApp()
                                  : shared.stiloraNumberOfAppliedCorrections()) +
                    1;
  if (containerApp)
    shared.setStiloraNumberOfAppliedCorrectionsInContainerApp(n);
  else
    shared.setStiloraNumberOfAppliedCorrections(n);
  // Milestones are 1, 3, the tens up to 90, then the hundreds: 100 and 200 count, 110 doesn't.
  const bool milestone = n == 1 || n == 3 || (n <= 99 && n % 10 == 0) || (n > 99 && n % 100 == 0);
  if (!milestone) return;
  // A first correction in the container app gives "1_container_app_correction"; the thirtieth
  // elsewhere gives "30_corrections".
  std::string name = std::to_string(n);
  if (containerApp) name += "_container_app";
  name += n < 2 ? "_correction" : "_corrections";
  environment.eventTracker().trackEvent(sharedappkit::userevent::RecordCustomEvent{name});
}

}  // namespace stilora
