#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform::objectstore {

class ManagedObject;

// Maps managed-object class names ("TranslationKit.TextRecord") to the C++
// classes that stand for them, so that fetched rows come back as their own
// class. A class declares its name as `static constexpr std::string_view
// className`. Names that are not registered give a plain `ManagedObject`.
class ClassRegistry {
 public:
  using Factory = std::function<std::shared_ptr<ManagedObject>()>;

  // Registering a name again replaces its factory. Safe from any thread.
  static void registerClass(std::string className, Factory factory);
  template <typename T>
  static void registerClass() {
    registerClass(std::string(T::className), [] { return std::make_shared<T>(); });
  }

  static std::shared_ptr<ManagedObject> make(std::string_view className);
  static bool isRegistered(std::string_view className);
};

}  // namespace platform::objectstore
