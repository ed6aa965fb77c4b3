// Translations made through the text translator, the web client and the
// memory cache end up in the history file as the server sent them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "TranslationKit/Api/TranslationApiClient.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/History/TranslationHistoryStore.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "TranslationKit/Translation/TextTranslator.h"
#include "TranslationKit/testing/FakeTranslationServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace translationkit {
namespace {

using nlohmann::json;
using platform::dispatch::RunLoop;
using TextResult = platform::Result<std::shared_ptr<const TextTranslationResult>>;

// The server's answers: the keys in an order of their own, so that the
// stored text is not simply the body.
std::string answer(const std::string& text, const std::string& translated) {
  // The texts are pasted in without JSON escaping, so they must hold no quotes or backslashes. A
  // single quote would also break the shell command below, which passes the answers in single
  // quotes.
  return R"({"target":{"text":")" + translated +
         R"(","dialect":"de"},"source":{"dialect":"en-US","text":")" + text +
         R"("},"extra":[1,{"z":true,"a":null}]})";
}

// Sends "house", "house" and "tree" through the real translator, client, cache and store against a
// fake server, then opens the history file with outside tools. This shows what reached the disk,
// not just what the store reports.
TEST(HistoryEndToEndTest, TranslationsAreRecordedOnceEachAsTheServerSentThem) {
  // Set up before the store is made, because the history file is looked for under this home.
  platform::files::testing::TemporaryHome home;
  platform::net::testing::TemporaryFolder folder;
  foundationkit::testing::ScopedConfiguration configuration(
      folder.path() / "config",
      json{{"translation", {{"keyPrefix", "testkey01-"}, {"keySuffix", "-sfx123"}}}});
  testing::FakeTranslationServer server;
  // The second "house" is a cache hit: two requests in all.
  server.setAnswers(testing::FakeTranslationServer::textPath,
                    {{200, answer("house", "Haus"), 0}, {200, answer("tree", "Baum"), 0}});
  auto dialects =
      std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"});
  auto client = std::make_shared<TranslationApiClient>(
      server.endpoint(), dialects, std::nullopt, foundationkit::TranslationApp::stilora,
      foundationkit::testing::testDeviceInfo(), server.sessionConfiguration());
  const std::string group = "group.com.quorvex.stilora.tests";
  // The sqlite type is needed because the checks below open the file with Python's sqlite3 module
  // and the sqlite3 command.
  auto store = std::make_shared<TranslationHistoryStore>(
      200, TranslationHistoryStore::StoreType::sqlite, group, "stilora_");
  // One translator, with one cache and one store, serves all three translations; a new cache for
  // each would send "house" to the server twice.
  auto translator = std::make_shared<TextTranslator>(
      client, Translator::Services{}, std::make_shared<MemoryTranslationCache>(), store);

  for (const char* text : {"house", "house", "tree"}) {
    // The callback writes to this local by reference, so each pass waits for its result before
    // going on. Waiting also keeps the translations in order, so the first "house" is finished
    // before the second is asked for.
    std::optional<TextResult> result;
    translator->translate(
        text, Dialect::dialects().at(DialectKey::en_us), Dialect::dialects().at(DialectKey::de), {},
        TextTranslationInputType::keyboardExtension, [&](TextResult r) { result = std::move(r); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 30)) << text;
    ASSERT_TRUE(result->isSuccess())
        << text << ": " << result->failureError().localizedDescription();
  }
  // The answers are queued in order, so an extra request for "house" would also upset the answer
  // meant for "tree".
  EXPECT_EQ(server.requests().size(), 2u);

  const auto file = home.path() / "app-groups" / group / "stilora_history.store";
  // Compares parsed JSON rather than bytes, so key order and spacing may differ, but the nested
  // "extra" values must survive. The script stands inside double quotes in the shell command, so
  // it can use only single quotes itself.
  const std::string check =
      "import json,sqlite3,sys\n"
      "rows=sqlite3.connect(sys.argv[1]).execute('select text, result from TranslationRecord "
      "order by createdAt').fetchall()\n"
      "sent={'house':json.loads(sys.argv[2]),'tree':json.loads(sys.argv[3])}\n"
      "print(','.join(t for t,_ in rows), all(json.loads(r)==sent[t] for t,r in rows))\n";
  // "house,tree" shows two rows in order of creation, so the repeated "house" left no second row.
  // "True" means that each stored result equals the answer sent for its text.
  EXPECT_EQ(platform::files::testing::commandOutput(
                "python3 -c \"" + check + "\" '" + file.string() + "' '" + answer("house", "Haus") +
                "' '" + answer("tree", "Baum") + "'"),
            "house,tree True");
  // Has SQLite check the structure of the file itself, which reading a few rows would not do.
  EXPECT_EQ(platform::files::testing::commandOutput("sqlite3 '" + file.string() +
                                                    "' 'PRAGMA integrity_check'"),
            "ok");
}

}  // namespace
}  // namespace translationkit
