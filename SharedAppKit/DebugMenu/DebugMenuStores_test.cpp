// The environment's history and favourites stores, and the debug menu's
// default services emptying them.

#include <gtest/gtest.h>

#include <filesystem>

#include "SharedAppKit/DebugMenu/DebuggingTableViewController.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;

// Works on a real SQLite file under a temporary home. The tests read it through the sqlite3
// command as well, which shows what is on disk and not just what the store object reports.
class EnvironmentStoresTest : public ::testing::Test {
 protected:
  // The app is process-wide state, so the destructor clears it again for the tests that follow.
  EnvironmentStoresTest() { Environment::setApp(Global::App::stilora); }
  ~EnvironmentStoresTest() override { Environment::setApp(std::nullopt); }

  fs::path historyFile() const {
    return home.path() / "app-groups" / "group.com.quorvex.stilora.ios" / "stilora_history.store";
  }
  // The statement is placed between double quotes for the shell, so it must not contain double
  // quotes itself.
  std::string sqlite3(const std::string& sql) const {
    return platform::files::testing::commandOutput("sqlite3 '" + historyFile().string() + "' \"" +
                                                   sql + "\"");
  }

  // Declared before the environment, so it is destroyed after it, and the folder outlives the
  // stores inside it.
  platform::files::testing::TemporaryHome home;
  testing::ScopedTestEnvironment environment;
};

TEST_F(EnvironmentStoresTest, OneHistoryStoreAndNoFavourites) {
  for (auto app : {Global::App::stilora, Global::App::familyApp})
    EXPECT_FALSE(Global::App(app).favoriteStoreFile());

  auto& env = environment.environment();
  const auto first = env.historyStore();
  ASSERT_TRUE(first);
  // A second request returns the same object, so the whole environment shares one history store.
  EXPECT_EQ(env.historyStore(), first);
  EXPECT_EQ(first->maxTranslations(), 200);
  EXPECT_EQ(first->coreDataStack()->storeType(),
            translationkit::TranslationHistoryStore::StoreType::sqlite);
  EXPECT_TRUE(fs::exists(historyFile()));
  EXPECT_EQ(env.favoriteStore(), nullptr);
  // Asked twice to show that the first call did not create a store.
  EXPECT_EQ(env.favoriteStore(), nullptr);
}

TEST_F(EnvironmentStoresTest, TheMenusDataRemovalEmptiesTheHistory) {
  const auto& dialects = translationkit::Dialect::dialects();
  auto store = environment.environment().historyStore();
  for (const char* text : {"house", "tree"})
    store->save(std::make_shared<const translationkit::TextTranslationResult>(
                    translationkit::TextTranslation::plain(
                        text, dialects.at(translationkit::DialectKey::en_us)),
                    translationkit::TextTranslation::plain(
                        "x", dialects.at(translationkit::DialectKey::de)),
                    std::nullopt, std::nullopt, nlohmann::json{{"t", text}}),
                translationkit::TextTranslationInputType::keyboardExtension,
                translationkit::TranslationStoreType::text, std::chrono::system_clock::now(),
                nullptr);
  // The rows must be on disk before the removal, or the zero count below would prove nothing.
  ASSERT_EQ(sqlite3("SELECT count(*) FROM TranslationRecord"), "2");

  // The menu's own removal, with the services it makes by default.
  DebuggingTableViewController menu(environment.pointer());
  menu.perform(DebuggingTableViewController::Item::removeData);
  // The file itself survives because its "store" extension is on the kept list; its rows are gone
  // because the menu empties the store through the services.
  EXPECT_EQ(sqlite3("SELECT count(*) FROM TranslationRecord"), "0");
  // SQLite answers "ok" when it finds no damage, so removing the files around the database left it
  // usable.
  EXPECT_EQ(sqlite3("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace sharedappkit
