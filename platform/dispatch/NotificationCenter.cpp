/*
 * Keeps observers in registration order and calls the matching ones on the posting thread. A post
 * collects its matches under the centre's mutex, releases it, and checks each observer again just
 * before the call, so callbacks may themselves add, remove or post. A separate mutex guards which
 * centre is the default.
 */
#include "platform/dispatch/NotificationCenter.h"

#include <algorithm>

namespace platform::dispatch {
namespace {
std::mutex defaultMutex;
std::shared_ptr<NotificationCenter>& defaultSlot() {
  static std::shared_ptr<NotificationCenter> center = std::make_shared<NotificationCenter>();
  return center;
}
}  // namespace

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
  std::lock_guard lock(defaultMutex);
  return defaultSlot();
}

std::shared_ptr<NotificationCenter> NotificationCenter::setDefaultCenter(
    std::shared_ptr<NotificationCenter> center) {
  if (!center) center = std::make_shared<NotificationCenter>();
  std::lock_guard lock(defaultMutex);
  // The replaced centre leaves through the parameter, so it is handed back rather than destroyed
  // under the lock.
  defaultSlot().swap(center);
  return center;
}

NotificationCenter::Token NotificationCenter::add(std::string name, const void* sender,
                                                  std::weak_ptr<const void> owner, bool hasOwner,
                                                  Callback callback) {
  std::lock_guard lock(mutex_);
  const Token token = nextToken_++;
  // Held by shared pointer so that an observer a post has already collected outlives its erasure
  // from the list.
  observers_.push_back(std::make_shared<Observer>(
      Observer{token, std::move(name), sender, std::move(owner), hasOwner, std::move(callback)}));
  return token;
}

// Erasing alone would not reach a post that has already collected the observer; the `removed` flag
// does. A callback past that check may still be running on another thread when this returns. An
// unknown token is ignored.
void NotificationCenter::removeObserver(Token token) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(observers_.begin(), observers_.end(),
                         [&](const auto& observer) { return observer->token == token; });
  if (it == observers_.end()) return;
  (*it)->removed = true;
  observers_.erase(it);
}

bool NotificationCenter::stillRegistered(const Observer& observer) const {
  std::lock_guard lock(mutex_);
  return !observer.removed;
}

void NotificationCenter::post(const std::string& name, const void* sender,
                              std::map<std::string, std::any> userInfo) {
  std::vector<std::shared_ptr<Observer>> matching;
  {
    std::lock_guard lock(mutex_);
    // Drop observers whose owner is gone while we hold the lock anyway.
    std::erase_if(observers_, [](const auto& observer) {
      // An empty weak pointer counts as expired too, so `hasOwner` is what keeps ownerless
      // observers in the list.
      if (observer->hasOwner && observer->owner.expired()) {
        observer->removed = true;
        return true;
      }
      return false;
    });
    for (const auto& observer : observers_) {
      if (observer->name == name && (observer->sender == nullptr || observer->sender == sender))
        matching.push_back(observer);
    }
  }
  const Notification notification{name, sender, std::move(userInfo)};
  for (const auto& observer : matching) {
    // An observer removed by an earlier callback of this post is not called.
    if (!stillRegistered(*observer)) continue;
    std::shared_ptr<const void> keepOwner;
    if (observer->hasOwner) {
      // Keeps the owner alive until the callback returns, even if another thread lets go of it
      // meanwhile.
      keepOwner = observer->owner.lock();
      if (!keepOwner) continue;
    }
    observer->callback(notification);
  }
}

// An observer whose owner is gone stays in the list until the next post, so it is left out of the
// count here.
size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return std::count_if(observers_.begin(), observers_.end(), [](const auto& observer) {
    return !observer->hasOwner || !observer->owner.expired();
  });
}

}  // namespace platform::dispatch
