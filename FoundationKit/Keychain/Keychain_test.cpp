/*
 * Runs the keychain against a temporary home and checks secrets, listings, separation of items,
 * resetting and damage, along with the table of status codes. The fixture gives each of its tests
 * a new home, a captured system log and a keychain with no access group and no synchronisation.
 * Failures go through thrown, which turns an exception into a comparable status and checks on the
 * way that the error and its status agree. Some tests also look at the files on disk, so they
 * depend on the items being kept in the folder "keychain" under that home.
 */
#include "FoundationKit/Keychain/Keychain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace foundationkit {
namespace {

namespace fs = std::filesystem;

// The status an operation threw, absent when it threw nothing.
std::optional<KeychainStatus> thrown(const std::function<void()>& operation) {
  // Only a platform::Error is handled here; any other exception passes on and fails the test in
  // GoogleTest.
  try {
    operation();
  } catch (const platform::Error& error) {
    const auto* status = error.as<KeychainStatus>();
    // An error that holds no KeychainStatus is recorded as a failure, and the function then
    // returns absent as if nothing had been thrown.
    EXPECT_NE(status, nullptr) << error.domain() << " " << error.message();
    EXPECT_EQ(error.domain(), "com.quorvexapp.Keychain");
    if (status) {
      EXPECT_EQ(error.code(), status->rawValue());
      EXPECT_EQ(error.message(), status->message());
      return *status;
    }
  }
  return std::nullopt;
}

// The home is declared first, so it is set up before the log and the keychain and torn down after
// them.
class KeychainTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  platform::systemlog::testing::CapturedSystemLog systemLog;
  Keychain keychain{"com.quorvexapp.debug", std::nullopt, false};
};

TEST(KeychainStatusTest, CasesCodesAndMessages) {
  struct Case {
    KeychainStatus status;
    int32_t raw;
    std::string_view message;
  };
  // The rows repeat names and numbers by hand, so an accidental change to the enum or the table
  // shows up. They must keep the declaration order, as the loop compares by index.
  const Case cases[] = {
      {KeychainStatus::unimplemented, -4, "unimplemented"},
      {KeychainStatus::ioError, -36, "ioError"},
      {KeychainStatus::fileAllreadyOpenWithWeitePermission, -49,
       "fileAllreadyOpenWithWeitePermission"},
      {KeychainStatus::oneOrMoreParametersNotValid, -50, "oneOrMoreParametersNotValid"},
      {KeychainStatus::failedToAllocateMemory, -108, "failedToAllocateMemory"},
      {KeychainStatus::userCanceledTheOperation, -128, "userCanceledTheOperation"},
      {KeychainStatus::badParameterorInvalidStateForOperaiton, -909,
       "badParameterorInvalidStateForOperaiton"},
      {KeychainStatus::internalComponent, -2070, "internalComponent"},
      {KeychainStatus::keychainNotAvailable, -25291, "keychainNotAvailable"},
      {KeychainStatus::duplicateItem, -25299, "duplicateItem"},
      {KeychainStatus::itemNotFound, -25300, "itemNotFound"},
      {KeychainStatus::interactionNotAllowed, -25308, "interactionNotAllowed"},
      {KeychainStatus::unableToDecodeProvidedData, -26275, "unableToDecodeProvidedData"},
      {KeychainStatus::authFailed, -25293, "authFailed"},
      {KeychainStatus::noAccessForItem, -25243, "noAccessForItem"},
      {KeychainStatus::weirdSimulatorErrorBackInXcode8, -34018, "weirdSimulatorErrorBackInXcode8"},
      {KeychainStatus::unknown, 1, "unknown"},
  };
  // An assertion, not an expectation: with sizes that differ, the loop could read past the end of
  // the span.
  ASSERT_EQ(KeychainStatus::allCases().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(KeychainStatus::allCases()[i], c.status) << c.message;
    EXPECT_EQ(c.status.rawValue(), c.raw);
    EXPECT_EQ(c.status.code(), c.raw);
    EXPECT_EQ(c.status.message(), c.message);
    EXPECT_EQ(c.status.domain(), "com.quorvexapp.Keychain");
    EXPECT_EQ(KeychainStatus::fromRawValue(c.raw), c.status);
    platform::Error bridged = platform::Error::from(c.status);
    EXPECT_EQ(bridged.code(), c.raw);
    EXPECT_EQ(bridged.message(), c.message);
  }

  // Zero means success and is no case, and -1 is simply not listed. The two functions differ on
  // -1: fromRawValue gives nothing, while checkStatus must still report an error and gives
  // unknown.
  EXPECT_EQ(KeychainStatus::fromRawValue(0), std::nullopt);
  EXPECT_EQ(KeychainStatus::fromRawValue(-1), std::nullopt);
  EXPECT_EQ(KeychainStatus::checkStatus(0), std::nullopt);
  EXPECT_EQ(KeychainStatus::checkStatus(-25300), KeychainStatus::itemNotFound);
  EXPECT_EQ(KeychainStatus::checkStatus(-1), KeychainStatus::unknown);
}

TEST_F(KeychainTest, SecretsOfEveryKind) {
  using Bytes = Keychain::Bytes;
  // The byte 0xff cannot occur in UTF-8, so this secret can be read as bytes but not as text.
  const Bytes notUtf8 = {0xff, 0xfe, 'a'};
  keychain.save(Bytes{1, 2, 3}, "bytes");
  // The literal takes the const char* overload and must come back as text, not as a flag.
  keychain.save("héllo", "text");
  keychain.save(true, "flag");
  keychain.save(notUtf8, "binary");

  EXPECT_EQ(keychain.secret<Bytes>("bytes"), (Bytes{1, 2, 3}));
  EXPECT_EQ(keychain.secret<std::string>("text"), "héllo");
  EXPECT_TRUE(keychain.secret<bool>("flag"));
  // A Boolean is stored as its JSON text.
  EXPECT_EQ(keychain.secret<std::string>("flag"), "true");
  EXPECT_EQ(keychain.secret<Bytes>("binary"), notUtf8);

  // The new value differs from the saved one, so reading it proves that the item was really
  // replaced.
  keychain.change(false, "flag");
  EXPECT_FALSE(keychain.secret<bool>("flag"));
  keychain.change("changed", "text");
  EXPECT_EQ(keychain.secret<std::string>("text"), "changed");

  struct Case {
    const char* name;
    std::function<void()> operation;
    std::optional<KeychainStatus> status;
  };
  // The cases build on the items saved above: "text" exists and holds "changed", "never" was not
  // saved. In the last one, \xc3 opens a two-byte sequence that \x28 cannot continue, so the text
  // is refused before the store is asked.
  const Case cases[] = {
      {"a never-saved account", [&] { keychain.secret<Bytes>("never"); },
       KeychainStatus::itemNotFound},
      {"a second save", [&] { keychain.save("other", "text"); }, KeychainStatus::duplicateItem},
      {"changing a missing account", [&] { keychain.change("x", "never"); },
       KeychainStatus::itemNotFound},
      {"deleting a missing account", [&] { keychain.delete_("never"); },
       KeychainStatus::itemNotFound},
      {"bytes that are not UTF-8 read as text", [&] { keychain.secret<std::string>("binary"); },
       KeychainStatus::unableToDecodeProvidedData},
      {"text read as a Boolean", [&] { keychain.secret<bool>("text"); },
       KeychainStatus::unableToDecodeProvidedData},
      {"a text that is not UTF-8", [&] { keychain.save(std::string_view("\xc3\x28"), "bad-text"); },
       KeychainStatus::unableToDecodeProvidedData},
  };
  for (const auto& c : cases) EXPECT_EQ(thrown(c.operation), c.status) << c.name;
  // The second save left the first value.
  EXPECT_EQ(keychain.secret<std::string>("text"), "changed");
  // Listing an account without items gives an absent value, where reading its secret throws.
  EXPECT_EQ(keychain.items("never"), std::nullopt);

  keychain.delete_("bytes");
  EXPECT_EQ(thrown([&] { keychain.secret<Bytes>("bytes"); }), KeychainStatus::itemNotFound);
}

TEST_F(KeychainTest, ItemsListAttributes) {
  keychain.save("a", "ann");
  keychain.save("b", "bob");
  // Without an account the search covers all accounts of this service.
  auto all = keychain.items(std::nullopt);
  ASSERT_TRUE(all);
  // Stops here on a wrong count, since the checks below rely on both items.
  ASSERT_EQ(all->size(), 2u);
  std::vector<std::string> accounts;
  for (const auto& item : *all) {
    accounts.push_back(std::get<std::string>(item.at("account")));
    EXPECT_EQ(std::get<std::string>(item.at("service")), "com.quorvexapp.debug");
    EXPECT_EQ(std::get<std::string>(item.at("accessible")), "afterFirstUnlock");
    // The listing must not carry the secret along.
    EXPECT_FALSE(item.contains("value"));
  }
  // Sorted first, because the order in which items are listed is not part of what is tested.
  std::sort(accounts.begin(), accounts.end());
  EXPECT_EQ(accounts, (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(keychain.items("ann")->size(), 1u);
}

TEST_F(KeychainTest, SyncFlagServiceAndGroupSeparateItems) {
  // Each of these differs from the fixture's keychain in exactly one field: the synchronisation
  // flag, the service or the access group. A miss below can thus be put down to that field.
  Keychain synced{"com.quorvexapp.debug", std::nullopt, true};
  Keychain otherService{"com.quorvexapp.other", std::nullopt, false};
  Keychain grouped{"com.quorvexapp.debug", "TEAM.com.quorvexapp.shared", false};
  keychain.save("local", "ann");

  EXPECT_EQ(thrown([&] { synced.secret<std::string>("ann"); }), KeychainStatus::itemNotFound);
  EXPECT_EQ(synced.items("ann"), std::nullopt);
  EXPECT_EQ(thrown([&] { otherService.secret<std::string>("ann"); }), KeychainStatus::itemNotFound);
  // A save without a group went to the empty group, not to the named one.
  EXPECT_EQ(thrown([&] { grouped.secret<std::string>("ann"); }), KeychainStatus::itemNotFound);

  // Neither save may fail as a duplicate, although the account "ann" is already present: the flag
  // and the group are part of an item's identity.
  synced.save("synced", "ann");
  grouped.save("grouped", "ann");
  EXPECT_EQ(synced.secret<std::string>("ann"), "synced");
  EXPECT_EQ(grouped.secret<std::string>("ann"), "grouped");
  // Without a group every group is searched: both unsynchronised items.
  EXPECT_EQ(keychain.items("ann")->size(), 2u);
  // Must come before the next read. With no group the keychain finds the grouped item as well, so
  // only after its deletion is "local" the one possible answer.
  grouped.delete_("ann");
  EXPECT_EQ(keychain.secret<std::string>("ann"), "local");
  EXPECT_EQ(synced.secret<std::string>("ann"), "synced");
}

TEST_F(KeychainTest, ResetDeletesOnlyOurItems) {
  // Resetting an empty keychain throws itemNotFound, as deleting a missing account does.
  EXPECT_EQ(thrown([] { Keychain::resetAllGenericPasswords(); }), KeychainStatus::itemNotFound);

  const fs::path folder = home.path() / "keychain";
  const fs::path beside = home.path() / "keychain-notes.txt";
  std::ofstream(beside) << "keep me";
  // The saves come before the README is written, because they create the folder and an ofstream
  // does not.
  keychain.save("a", "ann");
  // This item has another service and another group, so the reset must reach beyond the fixture's
  // own keychain.
  Keychain{"com.quorvexapp.other", "TEAM.group", false}.save("b", "bob");
  std::ofstream(folder / "README") << "not an item";

  Keychain::resetAllGenericPasswords();
  EXPECT_EQ(thrown([&] { keychain.secret<std::string>("ann"); }), KeychainStatus::itemNotFound);
  EXPECT_EQ(keychain.items(std::nullopt), std::nullopt);
  // The file beside the folder has a name that starts the same, and the README lies inside it;
  // both must survive, so the folder is not simply removed.
  EXPECT_TRUE(fs::exists(beside));
  EXPECT_TRUE(fs::exists(folder / "README"));
  EXPECT_EQ(thrown([] { Keychain::resetAllGenericPasswords(); }), KeychainStatus::itemNotFound);
}

TEST_F(KeychainTest, ADamagedItemFailsAloneAndSecretsLeaveNoTrace) {
  const std::string secret = "correct-horse-battery";
  const std::string account = "ann.private@example.org";
  keychain.save(secret, account);
  keychain.save("b", "bob");
  // Damage ann's item: the one file that holds the secret.
  const fs::path folder = home.path() / "keychain";
  // grep -l prints the names of files that contain the secret. The output is used directly as a
  // path, so exactly one file may match, and the secret stands unquoted in the command, so it must
  // hold no shell characters.
  const std::string holder =
      platform::files::testing::commandOutput("grep -l " + secret + " '" + folder.string() + "'/*");
  ASSERT_FALSE(holder.empty());
  // Opening with trunc drops the old content, so the whole item is replaced and not just its
  // beginning.
  std::ofstream(holder, std::ios::trunc) << "garbage";

  // The damaged item still counts as present: reading it gives a decoding error and not
  // itemNotFound.
  EXPECT_EQ(thrown([&] { keychain.secret<std::string>(account); }),
            KeychainStatus::unableToDecodeProvidedData);
  // The damaged file lies in the folder that these searches go through, and it must neither hide
  // bob's item nor change the answer for an account that does not exist.
  EXPECT_EQ(keychain.secret<std::string>("bob"), "b");
  EXPECT_EQ(thrown([&] { keychain.secret<std::string>("carl"); }), KeychainStatus::itemNotFound);

  // No name under the home and nothing logged carries the secret or the
  // account.
  const std::string names =
      platform::files::testing::commandOutput("find '" + home.path().string() + "'");
  // The names come from find, so this looks at file and folder names, not at contents. The short
  // "ann" also catches a name built from just a part of the account.
  for (const std::string& text : {secret, account, std::string("ann")})
    EXPECT_EQ(names.find(text), std::string::npos) << text;
  // Stricter than searching the log for the secret: nothing at all may be logged, even for the
  // damaged item.
  EXPECT_TRUE(systemLog.entries().empty());
}

}  // namespace
}  // namespace foundationkit
