/*
 * Holds its members twice: a vector that shares ownership and gives the iteration order, and a
 * hash set of raw pointers that answers membership. Insert and erase change both together, and
 * equality compares the pointers and ignores order.
 */
#pragma once

#include <initializer_list>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform::objectstore {

class ManagedObject;

// An unordered set of managed objects compared by identity. Iteration follows
// insertion order, which callers must not rely on.
class ObjectSet {
 public:
  using Element = std::shared_ptr<ManagedObject>;
  using const_iterator = std::vector<Element>::const_iterator;

  ObjectSet() = default;
  // Nulls and repeats are dropped by `insert`, so {a, a} gives a set of size 1.
  ObjectSet(std::initializer_list<Element> objects) {
    for (const auto& object : objects) insert(object);
  }
  explicit ObjectSet(const std::vector<Element>& objects) {
    for (const auto& object : objects) insert(object);
  }

  // False when `object` is null or already a member.
  bool insert(Element object) {
    if (!object || !members_.insert(object.get()).second) return false;
    order_.push_back(std::move(object));
    return true;
  }
  // Membership is a hash lookup, but removal scans the vector. Erasing there may release the last
  // reference, so the caller must not use `object` afterwards unless it holds its own.
  bool erase(const ManagedObject* object) {
    if (!members_.erase(object)) return false;
    for (auto it = order_.begin(); it != order_.end(); ++it) {
      if (it->get() == object) {
        order_.erase(it);
        break;
      }
    }
    return true;
  }
  bool contains(const ManagedObject* object) const { return members_.contains(object); }
  bool contains(const Element& object) const { return contains(object.get()); }

  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const_iterator begin() const { return order_.begin(); }
  const_iterator end() const { return order_.end(); }
  const std::vector<Element>& objects() const { return order_; }

  friend bool operator==(const ObjectSet& a, const ObjectSet& b) {
    return a.members_ == b.members_;
  }

 private:
  std::vector<Element> order_;
  std::unordered_set<const ManagedObject*> members_;
};

}  // namespace platform::objectstore
