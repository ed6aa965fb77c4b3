#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/defaults/Value.h"

namespace foundationkit {

using DefaultsValue = platform::defaults::Value;

// The key-value operations the settings stores need from the platform store.
// Beyond the plain reads and writes it offers the two read-modify-write
// operations that keep counters and toggles exact when several processes
// share a suite.
class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;

  virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;
  virtual void set(std::string_view key, const DefaultsValue& value) = 0;
  virtual void removeObject(std::string_view key) = 0;
  // Writes pending changes to disk; whether it did.
  virtual bool synchronize() = 0;

  // Adds `by` to the stored integer (absent or not an integer counts as 0) in
  // one transaction and gives the new value; absent when the store failed.
  virtual std::optional<int64_t> increment(std::string_view key, int64_t by) = 0;
  // Replaces the stored value with what `fn` makes of it (absent removes the
  // key), in one transaction.
  using Update = std::function<std::optional<DefaultsValue>(const std::optional<DefaultsValue>&)>;
  virtual void update(std::string_view key, const Update& fn) = 0;

  // The store as one transaction sees it, its own writes included.
  class Transaction {
   public:
    virtual ~Transaction() = default;
    virtual std::optional<DefaultsValue> object(std::string_view key) const = 0;
    virtual void set(std::string_view key, const DefaultsValue& value) = 0;
    virtual void removeObject(std::string_view key) = 0;
  };
  // Reads and writes several keys with no other writer (of this process or
  // another) in between. What `fn` wrote is kept when it returns true and
  // every write worked, and dropped otherwise. `fn` runs once and must reach
  // the store only through the Transaction. Gives whether it was kept.
  virtual bool transaction(const std::function<bool(Transaction&)>& fn) = 0;
  // Opens the store's file again, for when it was removed underneath (a
  // debug clean-up of the app group); what was written to the removed file
  // is gone. Whether the store is usable afterwards.
  virtual bool reopen() { return true; }
};

// The platform's user defaults: a DefaultsStore over a suite of
// platform::defaults.
class UserDefaults {
 public:
  // The suite of that name (absent: the program's standard suite); null when
  // the platform refuses it.
  static std::shared_ptr<DefaultsStore> open(std::optional<std::string_view> suiteName);
  // The program's standard suite. Never null: when even that file cannot be
  // used, the values live in memory for the life of the process (and the
  // failure is reported on stderr).
  static std::shared_ptr<DefaultsStore> standard();
};

}  // namespace foundationkit
