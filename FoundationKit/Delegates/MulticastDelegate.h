#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace foundationkit {

struct MulticastDelegateBase {
  enum class ReferenceMode { weak, strong };
};

// A set of delegates that all receive the same call. A weak list never keeps
// its members alive; a strong one owns them until they are removed.
// Membership goes by object identity. Members are kept in the order they
// were added, but callers must not rely on any order. No lock: a list shared
// across threads is serialised by its users.
template <typename Delegate>
class MulticastDelegate : public MulticastDelegateBase {
 public:
  explicit MulticastDelegate(ReferenceMode mode = ReferenceMode::weak) : mode_(mode) {}

  ReferenceMode mode() const { return mode_; }

  // Adding a member again moves it to the end; it is still held once.
  void add(const std::shared_ptr<Delegate>& delegate) {
    if (!delegate) return;
    remove(delegate);
    if (mode_ == ReferenceMode::weak) {
      members_.emplace_back(std::weak_ptr<Delegate>(delegate));
    } else {
      members_.emplace_back(delegate);
    }
  }

  void remove(const std::shared_ptr<Delegate>& delegate) { remove(delegate.get()); }

  void remove(const Delegate* delegate) {
    std::erase_if(members_, [&](const Member& member) {
      std::shared_ptr<Delegate> alive = lock(member);
      return !alive || alive.get() == delegate;
    });
  }

  bool contains(const std::shared_ptr<Delegate>& delegate) const {
    return delegate && std::any_of(members_.begin(), members_.end(), [&](const Member& member) {
             return lock(member).get() == delegate.get();
           });
  }

  // Calls `invocation` once for every member alive when the pass starts.
  // The pass works on strong references taken up front, so members added
  // or removed by a call (or released elsewhere meanwhile) do not disturb
  // it: one added is called from the next pass on, one removed may still
  // get this pass's call.
  void invoke(const std::function<void(Delegate&)>& invocation) const {
    std::vector<std::shared_ptr<Delegate>> snapshot = liveMembers();
    for (const std::shared_ptr<Delegate>& delegate : snapshot) invocation(*delegate);
  }

  size_t count() const {
    return static_cast<size_t>(std::count_if(members_.begin(), members_.end(),
                                             [](const Member& member) { return lock(member); }));
  }

  bool isEmpty() const { return count() == 0; }

  friend MulticastDelegate& operator+=(MulticastDelegate& list,
                                       const std::shared_ptr<Delegate>& delegate) {
    list.add(delegate);
    return list;
  }
  friend MulticastDelegate& operator-=(MulticastDelegate& list,
                                       const std::shared_ptr<Delegate>& delegate) {
    list.remove(delegate);
    return list;
  }

 private:
  using Member = std::variant<std::weak_ptr<Delegate>, std::shared_ptr<Delegate>>;

  static std::shared_ptr<Delegate> lock(const Member& member) {
    if (const auto* weak = std::get_if<std::weak_ptr<Delegate>>(&member)) return weak->lock();
    return std::get<std::shared_ptr<Delegate>>(member);
  }

  std::vector<std::shared_ptr<Delegate>> liveMembers() const {
    std::vector<std::shared_ptr<Delegate>> result;
    result.reserve(members_.size());
    for (const Member& member : members_)
      if (auto alive = lock(member)) result.push_back(std::move(alive));
    return result;
  }

  ReferenceMode mode_;
  std::vector<Member> members_;
};

}  // namespace foundationkit
