/*
 * Swaps the process-wide home variable and bundle identifier for test values on construction, and
 * restores both before deleting the folder on destruction.
 */
#include "platform/files/testing/TemporaryHome.h"

#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace platform::files::testing {

TemporaryHome::TemporaryHome(std::string bundleIdentifier) {
  std::string pattern = (std::filesystem::temp_directory_path() / "stilora-home-XXXXXX").string();
  // mkdtemp rewrites the trailing X characters in place, so pattern holds the real folder name
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* old = std::getenv("STILORA_HOME")) previousHome_ = old;
  ::setenv("STILORA_HOME", path_.c_str(), 1);
  previousBundle_ = files::bundleIdentifier();
  if (!files::setBundleIdentifier(bundleIdentifier))
    throw std::invalid_argument("unsafe bundle identifier: " + bundleIdentifier);
}

TemporaryHome::~TemporaryHome() {
  files::setBundleIdentifier(previousBundle_);
  if (previousHome_) {
    ::setenv("STILORA_HOME", previousHome_->c_str(), 1);
  } else {
    ::unsetenv("STILORA_HOME");
  }
  // With an error_code, a failed removal is reported here instead of thrown from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace platform::files::testing
