// The program as a new user would try it, in a temporary home with a test
// configuration whose verifier is for the password "pw".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SharedAppKit/DebugMenu/Unlock.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
using platform::files::testing::CommandResult;
using platform::files::testing::runCommand;

// Every run() starts a new process, so whatever carries over from one to the next within a test,
// such as the unlocked state, has to lie in the files of the temporary home. Each test gets a home
// of its own.
class DebugMenuProgram : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home_;
  // Must stay below home_: members are initialized in the order of declaration, and this one reads
  // home_.path().
  fs::path config_ = home_.path() / "config.json";

  DebugMenuProgram() {
    // Static, so that one verifier is made for the whole test process and not one for each test.
    static const std::string verifier =
        sharedappkit::debugmenu::PasswordVerifier::make("pw", 100000)->text();
    // The verifier goes into the JSON without escaping, which holds as long as its text has no
    // quotes or backslashes.
    std::ofstream(config_) << R"({"debugMenu": {"passwordVerifier": ")" << verifier << "\"}}";
  }
  // The input becomes the format of the shell's printf: "pw\\n" here arrives there as pw\n and is
  // sent as "pw" with a line end. Stderr is dropped, so `output` holds stdout alone, without the
  // "Password: " prompt.
  CommandResult run(const std::string& arguments, const std::string& input = "") {
    return runCommand("printf '" + input + "' | STILORA_CONFIG='" + config_.string() + "' " +
                      DEBUG_MENU_PATH + " " + arguments + " 2>/dev/null");
  }
  fs::path local() const {
    return home_.path() / "apps/com.quorvex.stilora.ios/Library/Application Support";
  }
  fs::path shared() const { return home_.path() / "app-groups/group.com.quorvex.stilora.ios"; }
};

TEST_F(DebugMenuProgram, ListsTheEightSectionsWithRowsAndFooters) {
  const auto result = run("--list");
  EXPECT_EQ(result.status, 0);
  // Each line is matched with its line end, so "  Logfile\n" also shows that this row has no item
  // name in brackets.
  for (const char* line : {"Section 1\n", "Section 8\n", "  Show Onboarding [showOnboarding]\n",
                           "  Remove Offline Langauges [removeOfflineLanguagePacks]\n",
                           "  Logfile\n", "  Usage Reporting Debug Mode\n",
                           "  Footer: Force quit and restart the app for changes to apply.\n",
                           "  Footer: File logger that logs engagement tracking events\n",
                           "  Set marketing email [setMarketingEmail]\n"})
    EXPECT_NE(result.output.find(line), std::string::npos) << line;
  // Together with "Section 8" above, this pins the number of sections at eight.
  EXPECT_EQ(result.output.find("Section 9"), std::string::npos);
}

TEST_F(DebugMenuProgram, APasswordOnceThenNoneForADay) {
  auto first = run("--run resetAllSettings", "pw\\n");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.output, "Local, shared and dialect settings reset.\n");
  // No input is given from here on, so a prompt would get an empty password and the exact output
  // would not appear.
  auto second = run("--run showOnboarding");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.output, "Oboarding flags reset.\n") << "no password asked";
  auto messaging = run("--run showMessagingToken");
  EXPECT_EQ(messaging.output, "Messaging Token\nNO MESSAGING TOKEN FOUND\n");
  auto token = run("--run showDeviceToken");
  EXPECT_EQ(token.output, "Device Token\nNO DEVICE TOKEN FOUND\n");
}

TEST_F(DebugMenuProgram, AWrongPasswordPrintsNothingAndFails) {
  auto result = run("--run resetAllSettings", "nope\\n");
  EXPECT_NE(result.status, 0);
  // The program explains nothing on stdout after a wrong password; the exit status alone tells.
  EXPECT_EQ(result.output, "");
  // The password is right here; the run fails because the item's name is unknown.
  EXPECT_NE(run("--run noSuchItem", "pw\\n").status, 0);
}

TEST_F(DebugMenuProgram, RemovesDataButTheDatabasesAndTheKeychain) {
  ASSERT_EQ(run("--run showOnboarding", "pw\\n").status, 0);  // unlocks; makes the folders
  // Databases, one with its "-wal" companion, are mixed with loose files and folders, so the
  // checks below can tell what is kept from what is removed.
  for (const fs::path& file :
       {local() / "history.store", local() / "history.store-wal", local() / "Logs/app.log",
        local() / "draft.txt", shared() / "favorites.sqlite3",
        shared() / "dictionary/userWords.txt"}) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << file.filename().string();
  }
  auto result = run("--run removeData");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "Cleaned local and shared applicaiton support directory.\n");
  EXPECT_TRUE(fs::exists(local() / "history.store"));
  EXPECT_TRUE(fs::exists(local() / "history.store-wal"));
  EXPECT_FALSE(fs::exists(local() / "Logs"));
  EXPECT_FALSE(fs::exists(local() / "draft.txt"));
  EXPECT_TRUE(fs::exists(shared() / "favorites.sqlite3"));
  EXPECT_FALSE(fs::exists(shared() / "dictionary"));
  EXPECT_TRUE(fs::exists(home_.path() / "keychain"));
  // Run without input, so it succeeds only if the unlock from the first run outlived the removal.
  EXPECT_EQ(run("--run showOnboarding").output, "Oboarding flags reset.\n")
      << "still unlocked: the keychain stayed";
}

TEST_F(DebugMenuProgram, MakesAVerifierThatChecksThePassword) {
  auto result = run("--make-verifier", "s3cret\\n");
  ASSERT_EQ(result.status, 0);
  // The line end that the program prints is cut off, leaving the verifier's text alone for
  // parse().
  std::string text = result.output.substr(0, result.output.find('\n'));
  auto verifier = sharedappkit::debugmenu::PasswordVerifier::parse(text);
  ASSERT_TRUE(verifier) << text;
  EXPECT_TRUE(verifier->matches("s3cret"));
  EXPECT_GE(verifier->iterations, 100000u);
  EXPECT_GE(verifier->salt.size(), 16u);
  // The same password must give another text, since the salt is drawn anew.
  EXPECT_NE(run("--make-verifier", "s3cret\\n").output, result.output) << "a fresh salt each time";
  // Empty input counts as an empty password, which makes no verifier.
  EXPECT_NE(run("--make-verifier", "").status, 0);
}

}  // namespace
