/*
 * Checks the raw values of the apps in both directions, then the device facts against two kinds of
 * expectation: literals for inputs the tests write themselves, and the output of shell commands
 * for what the running machine reports. Each device test gets its own temporary folder, in which
 * paths() writes the two input files; a replaced uname function supplies the kernel fields that a
 * test wants to control. A LinuxDevice keeps nothing it has read, so the files must hold the
 * wanted content when its methods are called, not when it is built.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "FoundationKit/AppContext/LinuxDevice.h"
#include "FoundationKit/AppContext/TranslationApp.h"
#include "platform/files/testing/Command.h"

namespace foundationkit {
namespace {

using platform::files::testing::commandOutput;

TEST(TranslationApp, RawValues) {
  struct Case {
    std::string raw;
    std::optional<TranslationApp> app;
  };
  // The raw value of todayWidget is "widget", so the enumerator's own spelling has to be refused,
  // as do another letter case and the empty text.
  const std::vector<Case> cases = {
      {"main", TranslationApp::main},          {"keyboard", TranslationApp::keyboard},
      {"widget", TranslationApp::todayWidget}, {"message", TranslationApp::message},
      {"stilora", TranslationApp::stilora},    {"Widget", std::nullopt},
      {"todayWidget", std::nullopt},           {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromString<TranslationApp>(c.raw), c.app) << c.raw;
    if (c.app) {
      EXPECT_EQ(toString(*c.app), c.raw);
    }
  }
  const std::vector<TranslationApp> inOrder = {TranslationApp::main, TranslationApp::keyboard,
                                               TranslationApp::todayWidget, TranslationApp::message,
                                               TranslationApp::stilora};
  EXPECT_EQ(TranslationApps::allCases(), inOrder);
  EXPECT_EQ(TranslationApps::apps(), inOrder);
}

class LinuxDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/stilora-device-XXXXXX";
    // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Each call overwrites the same two files, so Paths from an earlier call see the latest content.
  // Both streams are temporaries that close at the end of their statement, so the text has reached
  // the files before the paths are returned.
  LinuxDevice::Paths paths(const std::string& machineId, const std::string& osRelease) {
    std::ofstream(folder / "machine-id") << machineId;
    std::ofstream(folder / "os-release") << osRelease;
    return {folder / "machine-id", {folder / "os-release"}};
  }

  std::filesystem::path folder;
  // Any fixed namespace will do; the environment supplies the real one.
  Uuid vendor = *Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
};

TEST_F(LinuxDeviceTest, FactsOfThisMachine) {
  LinuxDevice device(vendor);
  EXPECT_EQ(device.modelName(), commandOutput("uname -m"));
  EXPECT_EQ(device.name(), commandOutput("hostname"));
  EXPECT_EQ(device.operatingSystemName(),
            commandOutput(". /etc/os-release && echo \"$NAME $VERSION_ID\""));
}

TEST_F(LinuxDeviceTest, OperatingSystemNameFromOsRelease) {
  struct Case {
    const char* osRelease;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "Debian GNU/Linux 12"},
      {"# comment\nNAME=Fedora\nVERSION_ID=40\nID=fedora\n", "Fedora 40"},
      {"NAME='Quoted \"Name\"'\nVERSION_ID=1.0\n", "Quoted \"Name\" 1.0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LinuxDevice(vendor, paths("x", c.osRelease)).operatingSystemName(), c.expected);
  // Without a version the kernel's name and release stand in.
  EXPECT_EQ(LinuxDevice(vendor, paths("x", "NAME=Only\n")).operatingSystemName(),
            commandOutput("uname -s") + " " + commandOutput("uname -r"));
}

TEST_F(LinuxDeviceTest, ModelNameFromTheMachineField) {
  const auto withMachine = [&](std::string machine) {
    LinuxDevice::Paths p = paths("x", "");
    p.uname = [machine](utsname* info) {
      // Copies no NUL: shorter names end properly only because modelName() zeroes the record
      // before the call, and a name of the full field size leaves no terminator at all.
      std::memcpy(info->machine, machine.data(), std::min(machine.size(), sizeof info->machine));
      // The field after it holds no NUL either: a read past the machine
      // field would show.
      std::memset(info->domainname, 'd', sizeof info->domainname);
      return 0;
    };
    return LinuxDevice(vendor, p).modelName();
  };
  const std::size_t size = sizeof(utsname::machine);
  struct Case {
    const char* name;
    std::string machine;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"NUL-padded", "aarch64", "aarch64"},
      {"control characters at both ends",
       "\t\x01"
       "arm64\r",
       "arm64"},
      {"not ASCII", "x86\xC3\xA9", "Linux"},
      // Every byte used, no NUL: read to the field's end and no further.
      {"unterminated", std::string(size, 'm'), std::string(size, 'm')},
      {"unterminated, not ASCII at the end", std::string(size - 1, 'm') + "\xFF", "Linux"},
  };
  for (const Case& c : cases) EXPECT_EQ(withMachine(c.machine), c.expected) << c.name;

  // NAME without VERSION_ID sends operatingSystemName() on to uname, so both methods meet the
  // failing call.
  LinuxDevice::Paths failing = paths("x", "NAME=Only\n");
  failing.uname = [](utsname*) { return -1; };
  EXPECT_EQ(LinuxDevice(vendor, failing).modelName(), "Linux");
  EXPECT_EQ(LinuxDevice(vendor, failing).operatingSystemName(), "Linux");
}

TEST_F(LinuxDeviceTest, OperatingSystemNameHasOneBlankBetweenNameAndVersion) {
  LinuxDevice::Paths p = paths("x", "NAME=Only\n");
  p.uname = [](utsname* info) {
    // Joined untrimmed, these two would give three blanks in a row.
    std::strcpy(info->sysname, "Linux ");
    std::strcpy(info->release, " 6.1.0");
    return 0;
  };
  EXPECT_EQ(LinuxDevice(vendor, p).operatingSystemName(), "Linux 6.1.0");
  // The blanks inside the quotes survive the first trim, which runs before the quotes come off.
  EXPECT_EQ(LinuxDevice(vendor, paths("x", "NAME=\"Debian GNU/Linux \"\nVERSION_ID=\" 12\"\n"))
                .operatingSystemName(),
            "Debian GNU/Linux 12");
}

TEST_F(LinuxDeviceTest, VendorIdentifier) {
  const std::string machineId = "0123456789abcdef0123456789abcdef";
  auto withId = paths(machineId + "\n", "");
  auto id = LinuxDevice(vendor, withId).identifierForVendor();
  ASSERT_TRUE(id);
  // The version-5 UUID of the machine id in that namespace (the same as
  // Python's uuid.uuid5 gives), stable from one instance to the next.
  EXPECT_EQ(id->uuidString(),
            commandOutput("python3 -c 'import uuid; print(str(uuid.uuid5(uuid.UUID(\"" +
                          vendor.uuidString() + "\"), \"" + machineId + "\")).upper())'"));
  EXPECT_EQ(LinuxDevice(vendor, withId).identifierForVendor(), id);
  // Brought to the machine id's form, 32 lower-case digits without hyphens, since a search in the
  // hyphenated upper-case text could not find it even if it were there.
  std::string compact;
  for (char c : id->uuidString())
    if (c != '-') compact += static_cast<char>(std::tolower(c));
  EXPECT_EQ(compact.find(machineId), std::string::npos);

  auto otherVendor = *Uuid::parse("6ba7b811-9dad-11d1-80b4-00c04fd430c8");
  EXPECT_NE(LinuxDevice(otherVendor, withId).identifierForVendor(), id);

  LinuxDevice::Paths missing{folder / "no-such-file", {}};
  EXPECT_FALSE(LinuxDevice(vendor, missing).identifierForVendor());
  // A lone newline reads as an empty first line, which counts as no id. This call also overwrites
  // the file behind withId, so it has to come after the checks that use it.
  EXPECT_FALSE(LinuxDevice(vendor, paths("\n", "")).identifierForVendor());
}

}  // namespace
}  // namespace foundationkit
