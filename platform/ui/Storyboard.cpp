/*
 * Builds nibs and storyboards from factories registered by name in the current Context. Loading
 * looks the factory up and runs it, and for nibs then wakes the objects made through the load
 * context. Registration has to come first, because loading an unknown name prints a message and
 * aborts the process; contains lets a caller ask beforehand. A Storyboard holds just its name, so
 * the factory is looked up anew at each instantiation.
 */
#include "platform/ui/Storyboard.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/Context.h"

namespace platform::ui {
namespace {
[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

// The registry key of a nib: the bundle's namespace, then the name. The main
// bundle's namespace is the empty text, so that a nib registered without a
// bundle is found through `Bundle::main()` too.
std::pair<std::string, std::string> nibKey(const std::string& name,
                                           const std::optional<files::Bundle>& bundle) {
  if (!bundle) return {"", name};
  // Paths are compared in normalized form, so a/./b and a/b lead to the same key.
  const auto root = bundle->bundlePath().lexically_normal();
  if (root == files::Bundle::main().bundlePath().lexically_normal()) return {"", name};
  return {root.string(), name};
}
}  // namespace

void Nib::registerNib(const std::string& name, Factory factory,
                      const std::optional<files::Bundle>& bundle) {
  // Registering the same key again replaces its factory.
  Context::current().nibFactories()[nibKey(name, bundle)] = std::move(factory);
}

bool Nib::contains(const std::string& name, const std::optional<files::Bundle>& bundle) {
  return Context::current().nibFactories().count(nibKey(name, bundle)) > 0;
}

std::vector<std::shared_ptr<Responder>> Nib::instantiate(
    const std::string& name, const std::shared_ptr<Responder>& owner,
    const std::optional<files::Bundle>& bundle) {
  auto& factories = Context::current().nibFactories();
  auto it = factories.find(nibKey(name, bundle));
  if (it == factories.end()) stop("Could not load NIB in bundle with name '" + name + "'");
  NibLoadContext context(owner);
  auto factory = it->second;  // a factory may register others while it runs
  auto objects = factory(context);
  // Waking waits until the factory has returned, so the outlets it wires are set by then. Objects
  // it made without the context can be returned but are not woken here.
  for (const auto& object : context.madeObjects()) {
    if (auto* view = dynamic_cast<View*>(object.get()))
      view->awakeFromNib();
    else if (auto* controller = dynamic_cast<ViewController*>(object.get()))
      controller->awakeFromNib();
  }
  return objects;
}

void Storyboard::registerStoryboard(const std::string& name, Factory factory) {
  Context::current().storyboardFactories()[name] = std::move(factory);
}

bool Storyboard::contains(const std::string& name) {
  return Context::current().storyboardFactories().count(name) > 0;
}

Storyboard Storyboard::named(const std::string& name) {
  if (!contains(name)) stop("Could not find a storyboard named '" + name + "' in bundle");
  return Storyboard(name);
}

std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() const {
  auto& factories = Context::current().storyboardFactories();
  auto it = factories.find(name_);
  if (it == factories.end()) stop("Could not find a storyboard named '" + name_ + "' in bundle");
  // Copied for the same reason as in Nib::instantiate: the factory may change the registry while
  // it runs.
  auto factory = it->second;
  // A null result goes back to the caller here, whereas instantiateViewController stops the
  // process on one.
  return factory("");
}

std::shared_ptr<ViewController> Storyboard::instantiateViewController(
    const std::string& identifier) const {
  auto& factories = Context::current().storyboardFactories();
  auto it = factories.find(name_);
  if (it == factories.end()) stop("Could not find a storyboard named '" + name_ + "' in bundle");
  auto factory = it->second;
  auto controller = factory(identifier);
  if (!controller)
    stop("Storyboard '" + name_ + "' doesn't contain a view controller with identifier '" +
         identifier + "'");
  return controller;
}

}  // namespace platform::ui
