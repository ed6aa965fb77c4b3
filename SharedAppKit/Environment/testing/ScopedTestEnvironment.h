#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/Environment/Environment.h"

namespace sharedappkit::testing {

// An environment for this product's app group, as start-up makes it, made
// current for the life of the object; the earlier one (or none) comes back
// afterwards. Its settings live under STILORA_HOME, so make it inside a
// platform::files::testing::TemporaryHome.
class ScopedTestEnvironment {
 public:
  explicit ScopedTestEnvironment(
      std::optional<std::string> appGroup = std::string("group.com.quorvex.stilora.ios"));
  ~ScopedTestEnvironment();
  ScopedTestEnvironment(const ScopedTestEnvironment&) = delete;
  ScopedTestEnvironment& operator=(const ScopedTestEnvironment&) = delete;

  Environment& environment() const { return *environment_; }
  const std::shared_ptr<Environment>& pointer() const { return environment_; }

 private:
  std::shared_ptr<Environment> previous_;
  std::shared_ptr<Environment> environment_;
};

}  // namespace sharedappkit::testing
