#pragma once

#include <mutex>
#include <string>

#include "platform/core/Result.h"

namespace platform {

// A shared library that the process maps only when one of its functions is
// first needed. Linking a library maps it, its dependencies and their
// relocated pages into every process at start, used or not; the network and
// audio libraries with theirs hold megabytes that a keyboard which never
// makes a request or plays a sound should not pay for.
class LazyLibrary {
 public:
  // `soname` is the name the dynamic loader looks up, e.g. "libcurl.so.4".
  explicit LazyLibrary(std::string soname) : soname_(std::move(soname)) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;
  // The library stays mapped for the rest of the process: function pointers
  // taken from it may outlive this object.
  ~LazyLibrary() = default;

  // The address of `name`, opening the library on the first call. Fails
  // with the loader's reason when the library or the symbol is missing.
  Result<void*> symbol(const std::string& name);

  // Whether this process has the library mapped, by whomever it was opened.
  bool isLoaded() const;

  const std::string& soname() const { return soname_; }

 private:
  std::string soname_;
  std::mutex mutex_;
  void* handle_ = nullptr;
  std::string openError_;
  bool tried_ = false;
};

// Prints the reason and ends the process. For a library the package depends
// on, a missing one is a broken installation, as a missing linked library
// would be; there is no way to go on without it.
[[noreturn]] void exitForMissingLibrary(const Error& error);

// Fills `pointer` with the function `name` of `library`, or ends the process
// (see exitForMissingLibrary).
template <typename Function>
void requireFunction(LazyLibrary& library, Function*& pointer, const char* name) {
  auto found = library.symbol(name);
  if (found.isFailure()) exitForMissingLibrary(found.failureError());
  pointer = reinterpret_cast<Function*>(found.successValue());
}

}  // namespace platform
