/*
 * Runs isSpecialMailHost over a table of parent answers and configurations in which a single case,
 * equal texts, may give true, and checks that the loaded configuration has the entry.
 */
#include "StiloraKeyboard/HostText/HostDetection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/host/HostApp.h"

namespace stilora {
namespace {

// Builds the nested form of the dotted key, "hosts" holding "specialMailBundleIdentifier", which
// the lookup under test resolves.
foundationkit::Configuration configured(const std::string& identifier) {
  return foundationkit::Configuration(
      nlohmann::json{{"hosts", {{"specialMailBundleIdentifier", identifier}}}});
}

TEST(HostDetectionTest, OnlyTheConfiguredIdentifierAsTextMatches) {
  const std::string mail = "com.example.mail";
  const struct {
    const char* name;
    std::optional<platform::ui::Value> parentAnswer;  // absent: no parent at all
    foundationkit::Configuration configuration;
    bool expected;
  } cases[] = {
      {"no parent", std::nullopt, configured(mail), false},
      {"no answer", platform::ui::Value(std::monostate{}), configured(mail), false},
      {"answer of another type", platform::ui::Value(3.0), configured(mail), false},
      {"letter case differs", platform::ui::Value(std::string("com.example.Mail")),
       configured(mail), false},
      {"equal", platform::ui::Value(mail), configured(mail), true},
      {"another host", platform::ui::Value(std::string("com.example.notes")), configured(mail),
       false},
      {"empty configuration", platform::ui::Value(std::string("")), configured(""), false},
      {"no configuration entry", platform::ui::Value(mail), foundationkit::Configuration(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No parent is a null pointer, not a controller without an answer; the next table row covers
    // that one through monostate.
    if (!c.parentAnswer) {
      EXPECT_EQ(isSpecialMailHost(nullptr, c.configuration), c.expected);
      continue;
    }
    platform::host::HostViewController parent(*c.parentAnswer);
    EXPECT_EQ(isSpecialMailHost(&parent, c.configuration), c.expected);
  }
}

TEST(HostDetectionTest, ShippedConfigurationNamesNoHost) {
  const auto shipped = foundationkit::Configuration::load();
  // A fatal check, since the next line dereferences the entry and must not run when it is absent.
  ASSERT_TRUE(shipped.text(specialMailHostConfigurationKey));
  EXPECT_EQ(*shipped.text(specialMailHostConfigurationKey), "");
}

}  // namespace
}  // namespace stilora
