#pragma once
#include "SharedAppKit/Environment/Environment.h"

namespace stilora {

// Counts one more applied correction (separately in the container app) and
// records the milestones: the 1st and 3rd, every 10th up to 90 and every
// 100th from there, as "<n>_correction(s)" or, in the container app,
// "<n>_container_app_correction(s)".
void incrementAndTrackNumberOfAppliedCorrections(sharedappkit::Environment& environment);

}  // namespace stilora
