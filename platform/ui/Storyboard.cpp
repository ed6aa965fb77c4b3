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
}  // namespace

void Nib::registerNib(const std::string& name, Factory factory) {
  Context::current().nibFactories()[name] = std::move(factory);
}

bool Nib::contains(const std::string& name) {
  return Context::current().nibFactories().count(name) > 0;
}

std::vector<std::shared_ptr<Responder>> Nib::instantiate(const std::string& name,
                                                         const std::shared_ptr<Responder>& owner) {
  auto& factories = Context::current().nibFactories();
  auto it = factories.find(name);
  if (it == factories.end()) stop("Could not load NIB in bundle with name '" + name + "'");
  NibLoadContext context(owner);
  auto factory = it->second;  // a factory may register others while it runs
  auto objects = factory(context);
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
  auto factory = it->second;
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
