#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/Bundle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"

namespace sharedappkit {

namespace detail {
// The nib yielded nothing of the requested class: a programming error, since
// the nib ships with the app.
[[noreturn]] inline void xibNotFound(const std::string& name) {
  std::fprintf(stderr, "Unexpected Logic Error. %s not found.\n", name.c_str());
  std::fflush(stderr);
  std::abort();
}

template <typename Wanted>
std::shared_ptr<Wanted> firstTopLevelObject(const std::string& name,
                                            const std::shared_ptr<platform::ui::Responder>& owner,
                                            const std::optional<platform::files::Bundle>& bundle) {
  auto objects = platform::ui::Nib::instantiate(name, owner, bundle);
  if (objects.empty()) xibNotFound(name);
  auto object = std::dynamic_pointer_cast<Wanted>(objects.front());
  if (!object) xibNotFound(name);
  return object;
}
}  // namespace detail

// Views made from the nib that bears their class name. `T` names it as
// `static constexpr const char* xibName`. An unknown nib stops inside the
// registry; one whose first top-level object is missing or of another class
// stops here with "Unexpected Logic Error. <name> not found.".
template <typename T>
class XibLoadable {
 public:
  static std::string nibName() { return T::xibName; }

  // From the main bundle, with no owner.
  static std::shared_ptr<T> loadFromXib() {
    return detail::firstTopLevelObject<T>(nibName(), nullptr, std::nullopt);
  }
  // From the given bundle, with no owner.
  static std::shared_ptr<T> loadFromXib(const platform::files::Bundle& bundle) {
    return detail::firstTopLevelObject<T>(nibName(), nullptr, bundle);
  }
  // With `owner` as the nib's owner, so that the factory wires its outlets;
  // the main bundle when none is given.
  static std::shared_ptr<platform::ui::View> loadFromXibAsOwner(
      const std::shared_ptr<platform::ui::Responder>& owner,
      const std::optional<platform::files::Bundle>& bundle = std::nullopt) {
    return detail::firstTopLevelObject<platform::ui::View>(nibName(), owner, bundle);
  }
  static std::shared_ptr<T> create() { return loadFromXib(); }
};

}  // namespace sharedappkit
