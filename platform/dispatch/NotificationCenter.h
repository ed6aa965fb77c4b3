#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::dispatch {

struct Notification {
  std::string name;
  const void* sender = nullptr;
  std::map<std::string, std::any> userInfo;
};

// Named notifications delivered synchronously on the posting thread, in
// registration order. Observers are tied to a weak owner: once the owner is
// gone the observer is skipped and dropped.
class NotificationCenter {
 public:
  using Token = uint64_t;
  using Callback = std::function<void(const Notification&)>;

  // Shared: a poster keeps the centre it posts to even when another thread
  // replaces the default meanwhile.
  static std::shared_ptr<NotificationCenter> defaultCenter();
  // Replaces the default centre (tests); gives back the one it replaced.
  static std::shared_ptr<NotificationCenter> setDefaultCenter(
      std::shared_ptr<NotificationCenter> center);

  // `sender`, when given, limits delivery to posts by that very object.
  template <typename Owner>
  Token addObserver(std::string name, const void* sender, const std::weak_ptr<Owner>& owner,
                    Callback callback) {
    return add(std::move(name), sender, std::weak_ptr<const void>(owner), true,
               std::move(callback));
  }
  // An observer without an owner lives until it is removed.
  Token addObserver(std::string name, const void* sender, Callback callback) {
    return add(std::move(name), sender, {}, false, std::move(callback));
  }
  void removeObserver(Token token);

  void post(const std::string& name, const void* sender = nullptr,
            std::map<std::string, std::any> userInfo = {});

  size_t observerCount() const;

 private:
  struct Observer {
    Token token;
    std::string name;
    const void* sender;
    std::weak_ptr<const void> owner;
    bool hasOwner;
    Callback callback;
    bool removed = false;  // guarded by the centre's mutex
  };

  Token add(std::string name, const void* sender, std::weak_ptr<const void> owner, bool hasOwner,
            Callback callback);
  bool stillRegistered(const Observer& observer) const;

  mutable std::mutex mutex_;
  Token nextToken_ = 1;
  std::vector<std::shared_ptr<Observer>> observers_;
};

}  // namespace platform::dispatch
