/*
 * Makes a new environment current for the object's lifetime and then puts back the earlier one, or
 * null, so nested scopes must end in reverse order.
 */
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"

namespace sharedappkit::testing {

// previous_ is read before set replaces it.
ScopedTestEnvironment::ScopedTestEnvironment(std::optional<std::string> appGroup)
    : previous_(Environment::hasCurrent() ? Environment::current() : nullptr),
      environment_(Environment::make(foundationkit::TranslationApp::stilora,
                                     foundationkit::testing::testDeviceInfo(), appGroup, appGroup,
                                     std::nullopt)) {
  Environment::set(environment_);
}

ScopedTestEnvironment::~ScopedTestEnvironment() { Environment::set(previous_); }

}  // namespace sharedappkit::testing
