#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/Bundle.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// What a nib factory builds with: objects made through `make` are the
// registry's own, and only they get `awakeFromNib` once the factory is done.
class NibLoadContext {
 public:
  explicit NibLoadContext(std::shared_ptr<Responder> owner) : owner_(std::move(owner)) {}
  // The owner whose outlets the factory wires (null for an ownerless load).
  const std::shared_ptr<Responder>& owner() const { return owner_; }
  template <typename T, typename... Args>
  std::shared_ptr<T> make(Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    made_.push_back(object);
    return object;
  }
  const std::vector<std::shared_ptr<Responder>>& madeObjects() const { return made_; }

 private:
  std::shared_ptr<Responder> owner_;
  std::vector<std::shared_ptr<Responder>> made_;
};

// Nibs by name: a factory returns the top-level objects. Each bundle has a
// namespace of its own, keyed by its first resource root; no bundle means the
// main bundle, as does a bundle whose first root is the main bundle's.
class Nib {
 public:
  using Factory = std::function<std::vector<std::shared_ptr<Responder>>(NibLoadContext&)>;
  static void registerNib(const std::string& name, Factory factory,
                          const std::optional<files::Bundle>& bundle = std::nullopt);
  static bool contains(const std::string& name,
                       const std::optional<files::Bundle>& bundle = std::nullopt);
  // Builds the nib's objects; an unknown name stops the process with a
  // message that names the nib.
  static std::vector<std::shared_ptr<Responder>> instantiate(
      const std::string& name, const std::shared_ptr<Responder>& owner = nullptr,
      const std::optional<files::Bundle>& bundle = std::nullopt);
};

// Storyboards by name: a factory builds the initial controller (for an
// empty identifier) or the one with that identifier, wiring its outlets and
// embed segues in code.
class Storyboard {
 public:
  using Factory = std::function<std::shared_ptr<ViewController>(const std::string& identifier)>;
  static void registerStoryboard(const std::string& name, Factory factory);
  static bool contains(const std::string& name);
  // An unknown name stops the process with a message that names it.
  static Storyboard named(const std::string& name);

  std::shared_ptr<ViewController> instantiateInitialViewController() const;
  // An identifier the factory does not know stops the process.
  std::shared_ptr<ViewController> instantiateViewController(const std::string& identifier) const;
  const std::string& name() const { return name_; }

 private:
  explicit Storyboard(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

}  // namespace platform::ui
