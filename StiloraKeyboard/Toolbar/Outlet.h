#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace stilora {

// An outlet the nib must have wired. A missing one is a programming error
// (the nib ships with the keyboard), so it stops the process, naming the
// class and the outlet.
template <typename T>
std::shared_ptr<T> requiredOutlet(const std::weak_ptr<T>& outlet, const char* owner,
                                  const char* name) {
  if (auto object = outlet.lock()) return object;
  std::fprintf(stderr, "%s: outlet %s is not connected.\n", owner, name);
  std::fflush(stderr);
  std::abort();
}

}  // namespace stilora
