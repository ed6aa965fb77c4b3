#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace foundationkit {

// The common base of everything that can be observed or observe: identity is
// the instance, and `observers<T>()` finds observers by dynamic conversion.
// Observer interfaces derive from it virtually so that a class implementing
// several of them is still one object.
class AnyObject {
 public:
  virtual ~AnyObject() = default;
};

struct WeakObserver {
  std::weak_ptr<AnyObject> observer;

  explicit WeakObserver(const std::shared_ptr<AnyObject>& object) : observer(object) {}
};

class Observable {
 public:
  virtual ~Observable() = default;
  virtual void addObserver(const std::shared_ptr<AnyObject>& observer) = 0;
  virtual void removeObserver(const std::shared_ptr<AnyObject>& observer) = 0;
};

// An observer list that holds its members weakly. Released observers are
// skipped when read and dropped at the next add, remove or clean-up. There is
// no lock: an adopter used from several threads serialises the calls itself.
template <typename ObserverType>
class WeakObservable : public Observable {
 public:
  void addObserver(const std::shared_ptr<AnyObject>& observer) override {
    cleanupObservers();
    if (!observer || contains(observer.get())) return;
    weakObservers.emplace_back(observer);
  }

  void removeObserver(const std::shared_ptr<AnyObject>& observer) override {
    cleanupObservers();
    auto it = std::find_if(weakObservers.begin(), weakObservers.end(), [&](const WeakObserver& w) {
      auto alive = w.observer.lock();
      return alive && alive.get() == observer.get();
    });
    if (it != weakObservers.end()) weakObservers.erase(it);
  }

  void cleanupObservers() {
    std::vector<WeakObserver> alive;
    alive.reserve(weakObservers.size());
    for (const WeakObserver& w : weakObservers)
      if (!w.observer.expired()) alive.push_back(w);
    weakObservers = std::move(alive);
  }

  template <typename T>
  std::vector<std::shared_ptr<T>> observers() const {
    std::vector<std::shared_ptr<T>> result;
    for (const WeakObserver& w : weakObservers) {
      if (auto typed = std::dynamic_pointer_cast<T>(w.observer.lock())) result.push_back(typed);
    }
    return result;
  }

  std::vector<std::shared_ptr<ObserverType>> observers() const { return observers<ObserverType>(); }

  std::vector<WeakObserver> weakObservers;

 private:
  bool contains(const AnyObject* object) const {
    return std::any_of(weakObservers.begin(), weakObservers.end(), [&](const WeakObserver& w) {
      auto alive = w.observer.lock();
      return alive && alive.get() == object;
    });
  }
};

}  // namespace foundationkit
