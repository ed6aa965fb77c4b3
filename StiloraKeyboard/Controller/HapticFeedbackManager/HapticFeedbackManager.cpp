/*
 * Keeps the shared manager in one slot guarded by a mutex, built by the first reader that finds
 * the slot empty.
 */
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"

#include <mutex>

namespace stilora {

namespace {

struct SharedSlot {
  std::mutex mutex;
  std::shared_ptr<HapticFeedbackManager> manager;
};

SharedSlot& slot() {
  static SharedSlot shared;
  return shared;
}

}  // namespace

HapticFeedbackManager::HapticFeedbackManager()
    : lightFeedback_(haptics::HapticFeedback::impact(haptics::HapticFeedback::ImpactType::light)),
      heavyFeedback_(haptics::HapticFeedback::impact(haptics::HapticFeedback::ImpactType::heavy)) {}

std::shared_ptr<HapticFeedbackManager> HapticFeedbackManager::shared() {
  SharedSlot& shared = slot();
  std::lock_guard lock(shared.mutex);
  // Test and construction share one lock, so two first readers cannot build two managers.
  if (!shared.manager) shared.manager = std::make_shared<HapticFeedbackManager>();
  // Returned by value: a reader keeps its manager even after setShared replaces it.
  return shared.manager;
}

void HapticFeedbackManager::setShared(std::shared_ptr<HapticFeedbackManager> manager) {
  SharedSlot& shared = slot();
  std::lock_guard lock(shared.mutex);
  shared.manager = std::move(manager);
}

}  // namespace stilora
