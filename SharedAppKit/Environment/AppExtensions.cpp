/*
 * Keeps keyed entries in a map under one mutex, while each entry has its own once-flag, so the map
 * lock is held for lookups and changes but not while a factory runs. Entries are shared pointers:
 * a caller that has fetched one can go on using it after set or remove takes it out of the map.
 */
#include "SharedAppKit/Environment/AppExtensions.h"

namespace sharedappkit {

std::shared_ptr<AppExtensions::Entry> AppExtensions::entryFor(const std::string& key) {
  std::lock_guard lock(mutex_);
  std::shared_ptr<Entry>& entry = entries_[key];
  if (!entry) entry = std::make_shared<Entry>();
  return entry;
}

std::optional<std::any> AppExtensions::value(const std::string& key) const {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    entry = found->second;
  }
  // An entry is in the map before its factory has finished, and stays there if the factory throws.
  // The acquire load pairs with the release store, so a true flag means the value is fully
  // written.
  if (!entry->ready.load(std::memory_order_acquire)) return std::nullopt;
  return entry->value;
}

void AppExtensions::set(const std::string& key, std::any value) {
  auto entry = std::make_shared<Entry>();
  // Uses up the once-flag, so a later getOrCreate returns this value instead of running its
  // factory.
  std::call_once(entry->made, [&] {
    entry->value = std::move(value);
    entry->ready.store(true, std::memory_order_release);
  });
  std::lock_guard lock(mutex_);
  entries_[key] = std::move(entry);
}

void AppExtensions::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

}  // namespace sharedappkit
