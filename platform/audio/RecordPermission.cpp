/*
 * Translates the permission store's microphone answer into the audio layer's own terms, for
 * reading the current state and for asking.
 */
#include "platform/audio/RecordPermission.h"

#include <utility>

#include "platform/defaults/PermissionStore.h"

namespace platform::audio {

using defaults::Permission;
using defaults::PermissionAnswer;
using defaults::PermissionStore;

RecordPermission recordPermission() {
  const auto answer = PermissionStore::shared().answer(Permission::microphone);
  // No kept answer is distinct from a refusal, so callers can tell that asking is still
  // worthwhile.
  if (!answer) return RecordPermission::undetermined;
  return *answer == PermissionAnswer::granted ? RecordPermission::granted
                                              : RecordPermission::denied;
}

void requestRecordPermission(std::function<void(bool granted)> handler) {
  PermissionStore::shared().request(Permission::microphone,
                                    [handler = std::move(handler)](PermissionAnswer answer) {
                                      // An empty handler is allowed: the request still goes to the
                                      // store, and its answer is just not passed on.
                                      if (handler) handler(answer == PermissionAnswer::granted);
                                    });
}

}  // namespace platform::audio
