#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FoundationKit/Observers/WeakObservable.h"
#include "FoundationKit/Settings/DefaultsKey.h"
#include "FoundationKit/Settings/DefaultsStore.h"

namespace foundationkit {

// A typed settings store over a DefaultsStore suite that tells its observers
// which key a save changed. LocalSettings and SharedSettings are the two.
//
// Every read goes to the suite (no copies are kept), so a value written by
// another process shows at the next read; changes made by other processes are
// not announced. Saves announce synchronously on the saving thread, inside
// the save. Counters, removals, resets and default registration announce
// nothing. Storage failures are reported by the platform layer and otherwise
// invisible here: no operation fails or throws.
template <DefaultsKey K, typename ObserverType>
class Defaults : public WeakObservable<ObserverType> {
 public:
  using Key = K;
  using Value = DefaultsValue;
  using Date = platform::defaults::Date;
  using Data = platform::defaults::Data;
  using Array = platform::defaults::Array;

  // The suite's name; absent when the store fell back to the standard suite.
  const std::optional<std::string>& suiteName() const { return suiteName_; }
  DefaultsStore& store() const { return *store_; }

  // Writes each registered default whose key holds no value; stored values
  // are never overwritten, nobody is told.
  void registerDefaultValues() {
    for (const auto& entry : registeredDefaults()) {
      const auto& key = entry.first;
      if (store_->object(toString(key))) continue;
      // Another process may register or save in between: keep what it wrote.
      store_->update(toString(key), [&entry](const std::optional<Value>& stored) {
        return stored ? stored : std::optional<Value>(entry.second);
      });
    }
  }

  // Tells every live observer that `key` changed; writes nothing.
  virtual void defaultDidChange(Key key) = 0;

  // Removes every key of `all<Key>()`, then registers the defaults again.
  // Tells nobody; always true.
  bool removeAll() {
    for (Key key : all<Key>()) store_->removeObject(toString(key));
    registerDefaultValues();
    return true;
  }
  void removeObject(Key key) { store_->removeObject(toString(key)); }
  void removeObject(std::string_view key) { store_->removeObject(key); }
  void synchronize() { store_->synchronize(); }

  // Reads. A stored value of another kind counts as absent.
  std::optional<Value> objectForKey(Key key) const { return store_->object(toString(key)); }
  std::optional<Value> objectForKey(std::string_view key) const { return store_->object(key); }
  bool boolForKey(Key key) const { return boolForKey(key, false); }
  bool boolForKey(Key key, bool defaultValue) const {
    return read(key, &Value::asBool).value_or(defaultValue);
  }
  double doubleForKey(Key key, double defaultValue) const {
    return read(key, &Value::asDouble).value_or(defaultValue);
  }
  std::string stringForKey(Key key, std::string defaultValue) const {
    return read(key, &Value::asString).value_or(std::move(defaultValue));
  }
  Array arrayForKey(Key key) const { return read(key, &Value::asArray).value_or(Array{}); }
  std::optional<Data> dataForKey(Key key) const { return read(key, &Value::asData); }
  std::optional<Date> dateForKey(Key key) const { return read(key, &Value::asDate); }

  // Saves `value` and tells every observer before returning true. Returns
  // false, writes nothing and tells nobody when the stored value counts as
  // the very same object: a Boolean equal to a given Boolean, or an integer
  // equal to a given integer. Any other kind always counts as changed.
  bool saveObject(const Value& value, Key key) {
    auto stored = store_->object(toString(key));
    if (stored && sameObject(*stored, value)) return false;
    store_->set(toString(key), value);
    defaultDidChange(key);
    return true;
  }
  bool saveObject(bool value, Key key) { return saveObject(Value(value), key); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) bool saveObject(T value, Key key) {
    return saveObject(Value(static_cast<int64_t>(value)), key);
  }
  bool saveObject(double value, Key key) { return saveObject(Value(value), key); }
  bool saveObject(const char* value, Key key) { return saveObject(Value(value), key); }
  bool saveObject(const std::string& value, Key key) { return saveObject(Value(value), key); }
  bool saveObject(const Date& value, Key key) { return saveObject(Value(value), key); }
  bool saveObject(const Data& value, Key key) { return saveObject(Value(value), key); }
  // Without a value the key is removed; observers hear of it only when a
  // value was stored.
  bool saveObject(const std::optional<Date>& value, Key key) { return saveOptional(value, key); }
  bool saveObject(const std::optional<Data>& value, Key key) { return saveOptional(value, key); }
  bool saveObjects(const Array& values, Key key) { return saveObject(Value(values), key); }

  // Saves the negation of the stored Boolean (true when absent or not a
  // Boolean) and tells the observers. Read and write are one transaction, so
  // two processes toggling at once both count.
  void toggleBool(Key key) {
    store_->update(toString(key), [](const std::optional<Value>& stored) {
      auto current = stored ? stored->asBool() : std::nullopt;
      return std::optional<Value>(std::in_place, current ? !*current : true);
    });
    defaultDidChange(key);
  }

  // Adds `byValue` to the stored integer (0 when absent or not an integer)
  // in one transaction and returns the new value; with 0 nothing is written.
  // Tells nobody.
  int64_t incrementKey(Key key, int64_t byValue) {
    if (byValue == 0) return integerValue(key, 0);
    if (auto result = store_->increment(toString(key), byValue)) return *result;
    return integerValue(key, 0);
  }

 protected:
  // Opens the named suite, or the standard suite when the platform refuses
  // it. The subclass registers its defaults once it is complete.
  explicit Defaults(std::optional<std::string> suiteName) {
    if (auto store = UserDefaults::open(suiteName)) {
      store_ = std::move(store);
      suiteName_ = std::move(suiteName);
    } else {
      store_ = UserDefaults::standard();
    }
  }

  virtual std::vector<std::pair<Key, Value>> registeredDefaults() const = 0;

  int64_t integerValue(Key key, int64_t defaultValue) const {
    return read(key, &Value::asInteger).value_or(defaultValue);
  }

  // Adds 1 to a launch counter and tells the observers, as a save would.
  void countLaunch(Key key) {
    incrementKey(key, 1);
    defaultDidChange(key);
  }

  void notifyObservers(Key key, void (ObserverType::*method)(Key)) {
    for (const auto& observer : this->observers()) ((*observer).*method)(key);
  }

 private:
  template <typename T>
  std::optional<T> read(Key key, std::optional<T> (Value::*as)() const) const {
    auto stored = store_->object(toString(key));
    if (!stored) return std::nullopt;
    return ((*stored).*as)();
  }

  template <typename T>
  bool saveOptional(const std::optional<T>& value, Key key) {
    if (value) return saveObject(Value(*value), key);
    if (!store_->object(toString(key))) return false;
    store_->removeObject(toString(key));
    defaultDidChange(key);
    return true;
  }

  static bool sameObject(const Value& stored, const Value& given) {
    if (stored.kind() != given.kind()) return false;
    if (stored.kind() == Value::Kind::boolean || stored.kind() == Value::Kind::integer)
      return stored == given;
    return false;
  }

  std::shared_ptr<DefaultsStore> store_;
  std::optional<std::string> suiteName_;
};

}  // namespace foundationkit

// Typed properties: a getter named as the property and a setter that saves
// through saveObject (so it tells the observers unless unchanged).
#define STILORA_BOOL_SETTING(getter, setter, key, fallback)            \
  bool getter() const { return this->boolForKey(Key::key, fallback); } \
  void setter(bool value) { this->saveObject(value, Key::key); }
#define STILORA_INTEGER_SETTING(getter, setter, key)                 \
  int64_t getter() const { return this->integerValue(Key::key, 0); } \
  void setter(int64_t value) { this->saveObject(value, Key::key); }
#define STILORA_READONLY_INTEGER_SETTING(getter, key) \
  int64_t getter() const { return this->integerValue(Key::key, 0); }
#define STILORA_TEXT_SETTING(getter, setter, key, fallback)                     \
  std::string getter() const { return this->stringForKey(Key::key, fallback); } \
  void setter(const std::string& value) { this->saveObject(value, Key::key); }
#define STILORA_DATE_SETTING(getter, setter, key)                           \
  std::optional<Date> getter() const { return this->dateForKey(Key::key); } \
  void setter(const std::optional<Date>& value) { this->saveObject(value, Key::key); }
#define STILORA_DATA_SETTING(getter, setter, key)                           \
  std::optional<Data> getter() const { return this->dataForKey(Key::key); } \
  void setter(const std::optional<Data>& value) { this->saveObject(value, Key::key); }
