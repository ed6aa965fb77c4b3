/*
 * Puts settings storage behind one interface with two backings: a platform suite, to which calls
 * are forwarded, and a map in memory that lives only as long as its store object. UserDefaults
 * picks between them: open() gives null when the suite cannot be opened, and standard() turns that
 * null into the map. Both backings use a mutex, but differently: the suite wrapper locks only
 * while it copies or swaps its suite pointer, the map for the whole of each read or write.
 */
#include "FoundationKit/Settings/DefaultsStore.h"

#include <cstdio>
#include <limits>
#include <map>
#include <mutex>

#include "platform/defaults/Suite.h"

namespace foundationkit {
namespace {

class SuiteStore final : public DefaultsStore {
 public:
  explicit SuiteStore(std::unique_ptr<platform::defaults::Suite> suite)
      : suite_(std::move(suite)) {}

  std::optional<DefaultsValue> object(std::string_view key) const override {
    return suite()->object(key);
  }
  void set(std::string_view key, const DefaultsValue& value) override { suite()->set(key, value); }
  void removeObject(std::string_view key) override { suite()->remove(key); }
  bool synchronize() override { return suite()->synchronize(); }
  std::optional<int64_t> increment(std::string_view key, int64_t by) override {
    return suite()->increment(key, by);
  }
  void update(std::string_view key, const Update& fn) override { suite()->update(key, fn); }
  // Wraps the platform's transaction in an Access on the stack, so `fn` must not keep the
  // reference it is given beyond its own return.
  bool transaction(const std::function<bool(Transaction&)>& fn) override {
    return suite()->transaction([&](platform::defaults::Suite::Transaction& inner) {
      Access access(inner);
      return fn(access);
    });
  }
  // Opens the file under the same name before taking the lock, so other calls go on with the old
  // suite meanwhile. When opening fails, the old suite stays in use and false is returned.
  bool reopen() override {
    auto current = suite();
    std::optional<std::string_view> name;
    if (current->name()) name = *current->name();
    std::shared_ptr<platform::defaults::Suite> fresh = platform::defaults::Suite::open(name);
    if (!fresh) return false;
    std::lock_guard lock(mutex_);
    suite_ = std::move(fresh);
    return true;
  }

 private:
  class Access final : public Transaction {
   public:
    explicit Access(platform::defaults::Suite::Transaction& inner) : inner_(inner) {}
    std::optional<DefaultsValue> object(std::string_view key) const override {
      return inner_.object(key);
    }
    void set(std::string_view key, const DefaultsValue& value) override { inner_.set(key, value); }
    void removeObject(std::string_view key) override { inner_.remove(key); }

   private:
    platform::defaults::Suite::Transaction& inner_;
  };

  // A call holds the suite it started with, so a reopen never pulls it away
  // from under a running call.
  std::shared_ptr<platform::defaults::Suite> suite() const {
    // Guards only the pointer; the suite's own calls run after the lock is released.
    std::lock_guard lock(mutex_);
    return suite_;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<platform::defaults::Suite> suite_;
};

// The last resort when not even the standard suite's file can be used: the
// settings keep working for this process and are lost at its end.
class MemoryStore final : public DefaultsStore {
 public:
  std::optional<DefaultsValue> object(std::string_view key) const override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void set(std::string_view key, const DefaultsValue& value) override {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), value);
  }
  void removeObject(std::string_view key) override {
    std::lock_guard lock(mutex_);
    values_.erase(std::string(key));
  }
  // There is no disk behind the map, so nothing is ever written out.
  bool synchronize() override { return false; }
  // Saturates instead of wrapping: with the largest int64_t stored, adding 1 overflows and the
  // largest value is stored again. A stored text counts as 0, so adding 3 replaces it with 3; with
  // `by` 0 the current number is returned and nothing is written.
  std::optional<int64_t> increment(std::string_view key, int64_t by) override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(key));
    int64_t current = it == values_.end() ? 0 : it->second.asInteger().value_or(0);
    int64_t sum;
    if (__builtin_add_overflow(current, by, &sum))
      sum = by > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    if (by != 0) values_.insert_or_assign(std::string(key), DefaultsValue(sum));
    return sum;
  }
  // `fn` runs with the mutex held, which keeps `it` valid and makes the read and the write
  // inseparable. It must not call this store, since one thread cannot lock a std::mutex twice.
  void update(std::string_view key, const Update& fn) override {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::string(key));
    auto next = fn(it == values_.end() ? std::nullopt : std::optional(it->second));
    if (next) {
      values_.insert_or_assign(std::string(key), *next);
    } else if (it != values_.end()) {
      values_.erase(it);
    }
  }
  bool transaction(const std::function<bool(Transaction&)>& fn) override {
    std::lock_guard lock(mutex_);
    Access access(values_);
    if (!fn(access)) return false;
    // Replaces the whole map at once; the mutex has been held since before the copy was taken, so
    // no other write is lost.
    values_ = std::move(access.values);
    return true;
  }

 private:
  using Values = std::map<std::string, DefaultsValue, std::less<>>;

  // Works on a copy, so that a declined transaction leaves nothing behind.
  struct Access final : Transaction {
    explicit Access(const Values& current) : values(current) {}
    std::optional<DefaultsValue> object(std::string_view key) const override {
      auto it = values.find(key);
      if (it == values.end()) return std::nullopt;
      return it->second;
    }
    void set(std::string_view key, const DefaultsValue& value) override {
      values.insert_or_assign(std::string(key), value);
    }
    void removeObject(std::string_view key) override {
      if (auto it = values.find(key); it != values.end()) values.erase(it);
    }
    Values values;
  };

  mutable std::mutex mutex_;
  Values values_;
};

}  // namespace

std::shared_ptr<DefaultsStore> UserDefaults::open(std::optional<std::string_view> suiteName) {
  auto suite = platform::defaults::Suite::open(suiteName);
  if (!suite) return nullptr;
  return std::make_shared<SuiteStore>(std::move(suite));
}

// Each call makes a new store object, so a MemoryStore begins empty and its values are seen only
// through copies of the pointer returned here.
std::shared_ptr<DefaultsStore> UserDefaults::standard() {
  if (auto store = open(std::nullopt)) return store;
  std::fprintf(stderr, "defaults: the standard suite is unusable; settings stay in memory\n");
  return std::make_shared<MemoryStore>();
}

}  // namespace foundationkit
