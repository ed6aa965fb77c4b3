/*
 * Opens a shared library when a symbol is first asked for and reports failures as errors, with a
 * separate exit for callers that cannot go on without it.
 */
#include "platform/core/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
constexpr std::string_view kErrorDomain = "LazyLibrary";
enum Code : int64_t { libraryMissing = 1, symbolMissing = 2 };
}  // namespace

Result<void*> LazyLibrary::symbol(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!tried_) {
    // Set before the attempt so that a failed load is remembered: later calls repeat the first
    // reason instead of trying again.
    tried_ = true;
    // Local: the library's symbols must not interpose on those of anything
    // loaded later. Now: a missing dependency fails here, not mid-request.
    handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* reason = ::dlerror();
      // Copied because the text dlerror returns can be overwritten by later calls.
      openError_ = reason != nullptr ? reason : "unknown reason";
    }
  }
  if (handle_ == nullptr)
    return Result<void*>::failure(Error(std::string(kErrorDomain), libraryMissing,
                                        "cannot load " + soname_ + ": " + openError_));
  ::dlerror();
  void* address = ::dlsym(handle_, name.c_str());
  if (address == nullptr)
    return Result<void*>::failure(
        Error(std::string(kErrorDomain), symbolMissing, soname_ + " has no function " + name));
  return Result<void*>::success(address);
}

bool LazyLibrary::isLoaded() const {
  // RTLD_NOLOAD never loads anything, but a hit adds a reference, which is closed again. A library
  // loaded by other code in the process counts too.
  void* handle = ::dlopen(soname_.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);
  return true;
}

void exitForMissingLibrary(const Error& error) {
  std::fprintf(stderr, "%s\n", error.message().c_str());
  std::fflush(stderr);
  // Ends at once, without running exit handlers or static destructors, so stderr is flushed
  // beforehand.
  std::_Exit(127);
}

}  // namespace platform
