/*
 * Keeps one process-wide map from class name to factory, with a mutex around each access. Creating
 * an object looks its factory up there and falls back to a plain ManagedObject when there is none
 * or when it returns null.
 */
#include "platform/objectstore/ClassRegistry.h"

#include <map>
#include <mutex>

#include "platform/objectstore/ManagedObject.h"

namespace platform::objectstore {
namespace {

struct Registry {
  std::mutex mutex;
  // std::less<> lets `find` take a string_view without building a string.
  std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
};

Registry& registry() {
  static Registry* instance = new Registry();  // lives for the process
  return *instance;
}

}  // namespace

void ClassRegistry::registerClass(std::string className, Factory factory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.factories.insert_or_assign(std::move(className), std::move(factory));
}

std::shared_ptr<ManagedObject> ClassRegistry::make(std::string_view className) {
  // Copied under the lock but called after it is released, so a factory may itself use the
  // registry without deadlocking.
  Factory factory;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(className);
    if (it != r.factories.end()) factory = it->second;
  }
  if (factory) {
    if (auto object = factory()) return object;
  }
  return std::make_shared<ManagedObject>();
}

bool ClassRegistry::isRegistered(std::string_view className) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.factories.find(className) != r.factories.end();
}

}  // namespace platform::objectstore
