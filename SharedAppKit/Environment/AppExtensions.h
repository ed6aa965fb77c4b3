#pragma once

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace sharedappkit {

// Process-wide objects that feature modules attach to the environment by
// key. Safe from any thread.
class AppExtensions {
 public:
  // The value under `key`, made by `factory` when there is none yet. Made
  // exactly once however many threads ask at the same time; a caller waits
  // only for its own key, never for others. A factory that throws leaves
  // the key unmade for the next caller. Asking for another type than the
  // one stored throws std::bad_any_cast.
  template <typename T, typename Factory>
  T getOrCreate(const std::string& key, Factory&& factory) {
    std::shared_ptr<Entry> entry = entryFor(key);
    std::call_once(entry->made, [&] {
      entry->value = std::any(T(factory()));
      entry->ready.store(true, std::memory_order_release);
    });
    return std::any_cast<T>(entry->value);
  }

  // The value under `key`; absent when there is none (yet).
  std::optional<std::any> value(const std::string& key) const;
  // Stores `value` under `key`, replacing what was there.
  void set(const std::string& key, std::any value);
  void remove(const std::string& key);

 private:
  // The value is written once, inside `made`, and only read after it.
  struct Entry {
    std::once_flag made;
    std::atomic<bool> ready{false};
    std::any value;
  };

  std::shared_ptr<Entry> entryFor(const std::string& key);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace sharedappkit
