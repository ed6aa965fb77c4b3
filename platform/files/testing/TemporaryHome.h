#pragma once

#include <optional>
#include <string>

#include "platform/files/Files.h"

namespace platform::files::testing {

// Points STILORA_HOME at a fresh private temp folder for its lifetime, sets
// the bundle identifier the test asked for, and removes the folder and puts
// the old environment back afterwards.
class TemporaryHome {
 public:
  explicit TemporaryHome(std::string bundleIdentifier = "org.stilora.tests");
  ~TemporaryHome();
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  const Path& path() const { return path_; }

 private:
  Path path_;
  std::optional<std::string> previousHome_;
  std::string previousBundle_;
};

}  // namespace platform::files::testing
