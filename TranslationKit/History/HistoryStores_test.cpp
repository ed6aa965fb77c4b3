// The history and favourites stores over real store files: what a save
// keeps, trims and announces, what a failed save leaves behind, and the
// record operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/History/FavouritesManagedObjectModel.h"
#include "TranslationKit/History/HistoryManagedObjectModel.h"
#include "TranslationKit/History/TranslationFavoritesStore.h"
#include "TranslationKit/History/TranslationHistoryStore.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace translationkit {
namespace {

namespace fs = std::filesystem;
namespace os = platform::objectstore;
using Clock = std::chrono::system_clock;
using Summary = std::map<std::string, std::string>;
using StoreType = foundationkit::CoreDataStack::StoreType;

// Also the name of the directory under app-groups in which the path helpers below look for the
// store files.
const std::string group = "group.com.quorvex.stilora.tests";

// Dates count from a fixed base, so runs are repeatable and rows() can subtract the base again:
// at(2) is second 1,700,000,002 and prints as "@2".
Clock::time_point at(int seconds) {
  return Clock::time_point(std::chrono::seconds(1'700'000'000 + seconds));
}

// Builds an en-US to de result. Without data the answer is made from the two texts, so different
// texts also give different answers; a case that must vary the text alone has to pass the same
// data for both.
std::shared_ptr<const TextTranslationResult> translation(
    const std::string& text, const std::string& translated,
    nlohmann::json data = nlohmann::json::object()) {
  if (data.empty()) data = {{"source", text}, {"target", translated}};
  const auto& dialects = Dialect::dialects();
  return std::make_shared<const TextTranslationResult>(
      TextTranslation::plain(text, dialects.at(DialectKey::en_us)),
      TextTranslation::plain(translated, dialects.at(DialectKey::de)), std::nullopt, std::nullopt,
      std::move(data));
}

// Reads the file from a separate process, so it sees what was committed and not what a store still
// holds in memory. The SQL sits inside double quotes in the shell command, so its own literals
// must use single quotes.
std::string sqlite3(const fs::path& file, const std::string& sql) {
  return platform::files::testing::commandOutput("sqlite3 '" + file.string() + "' \"" + sql + "\"");
}

// Every store notification, in order, as "<name>:<text>" with its payload.
class Recorder {
 public:
  // Subscribes to the save and delete names of both stores. The callbacks keep a raw this, which
  // is why the destructor has to give every token back.
  Recorder() {
    for (const auto* name : {&TranslationHistoryStore::saveNotificationName(),
                             &TranslationHistoryStore::deleteNotificationName(),
                             &TranslationFavoritesStore::saveNotificationName(),
                             &TranslationFavoritesStore::deleteNotificationName()})
      tokens_.push_back(center()->addObserver(
          *name, nullptr, [this](const platform::dispatch::Notification& note) {
            EXPECT_EQ(note.sender, nullptr);
            // The cast needs this exact type; a payload of another type throws instead of being
            // skipped.
            const auto& list =
                std::any_cast<const std::vector<Summary>&>(note.userInfo.at("object"));
            EXPECT_FALSE(list.empty());
            for (const auto& summary : list) {
              // The four keys are source, target, text and translated.
              EXPECT_EQ(summary.size(), 4u);
              // Keeps what follows the first dot of the name, such as "saved". Without a dot, npos
              // + 1 wraps to 0 and the whole name stays.
              seen.push_back(note.name.substr(note.name.find('.') + 1) + ":" + summary.at("text"));
              payloads.push_back(summary);
            }
            // Once false it stays false. With no notification at all it is still true, so tests
            // check it together with seen.
            allOnMain = allOnMain && platform::dispatch::RunLoop::isMainThread();
          }));
  }
  ~Recorder() {
    for (auto token : tokens_) center()->removeObserver(token);
  }
  std::vector<std::string> seen;
  std::vector<Summary> payloads;
  bool allOnMain = true;

 private:
  static std::shared_ptr<platform::dispatch::NotificationCenter> center() {
    return platform::dispatch::NotificationCenter::defaultCenter();
  }
  std::vector<platform::dispatch::NotificationCenter::Token> tokens_;
};

// Gives each test its own home directory and remembers the store files it opened, so that their
// integrity can be checked at the end.
class HistoryStoreTest : public ::testing::Test {
 protected:
  // Runs after the test body, when stores local to it are closed, but before home is destroyed.
  // Files that are gone or were not created are skipped, and a path listed twice is just checked
  // twice.
  void TearDown() override {
    for (const auto& file : checked)
      if (fs::exists(file)) {
        EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check"), "ok") << file;
      }
  }

  // The "stilora_" in the file name is the prefix that openHistory passes; the two must change
  // together.
  fs::path historyFile() const {
    return home.path() / "app-groups" / group / "stilora_history.store";
  }

  // The path is listed before the store is built, so it is on the list even when the constructor
  // throws.
  std::unique_ptr<TranslationHistoryStore> openHistory(int64_t limit) {
    checked.push_back(historyFile());
    return std::make_unique<TranslationHistoryStore>(limit, StoreType::sqlite, group, "stilora_");
  }

  // Turns the completion into a return value: nullopt means the save succeeded. The callback
  // writes to locals of this function, so it must run before save returns, and called proves that
  // it did.
  static std::optional<platform::Error> save(
      TranslationHistoryStore& store, std::shared_ptr<const TextTranslationResult> result,
      int seconds, TextTranslationInputType input = TextTranslationInputType::keyboardExtension) {
    std::optional<platform::Error> error;
    bool called = false;
    store.save(std::move(result), input, TranslationStoreType::text, at(seconds),
               [&](std::optional<platform::Error> e) {
                 called = true;
                 error = std::move(e);
               });
    EXPECT_TRUE(called);
    return error;
  }

  // The stored texts, newest first, each with its second.
  static std::vector<std::string> rows(TranslationHistoryStore& store) {
    // Filled inside the view task and returned right after it, which relies on performViewTask
    // finishing before it returns. A text "house" saved with at(1) becomes "house@1".
    std::vector<std::string> out;
    store.coreDataStack()->performViewTask([&](const auto& context) {
      foundationkit::RequestConfig newest;
      newest.sortDescriptors = TextRecord::defaultSortDescriptors();
      const auto records = foundationkit::CoreDataFetcher<TextRecord>(context).all(newest);
      for (const auto& record : records.successValue())
        out.push_back(record->text() + "@" +
                      std::to_string(static_cast<int64_t>(record->createdAt().secondsSince1970) -
                                     1'700'000'000));
    });
    return out;
  }

  // Text and website records share this table, so a website row would be counted as well.
  std::string count() const {
    return sqlite3(historyFile(), "SELECT count(*) FROM TranslationRecord");
  }

  // The stores are given a group and not a path; this redirects where that group's directory lies.
  platform::files::testing::TemporaryHome home;
  std::vector<fs::path> checked;
};

TEST_F(HistoryStoreTest, TheSchemaLiesInTheGroupContainer) {
  auto store = openHistory(200);
  EXPECT_TRUE(fs::exists(historyFile()));
  // Indexes that SQLite makes for itself have no SQL text, so the IS NOT NULL filter leaves the
  // declared ones. The inner ORDER BY fixes the order in which the names are joined.
  EXPECT_EQ(
      sqlite3(historyFile(),
              "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
              "type='index' AND tbl_name='TranslationRecord' AND sql IS NOT NULL ORDER BY name)"),
      "createdAtIndex,inputTypeIndex,sourceIndex,targetIndex");

  const auto model = nlohmann::json::parse(HistoryManagedObjectModel::model()->toJson());
  const std::string text = model.dump();
  // The quotes are part of each search string, so a name has to match a whole JSON string and not
  // a piece of a longer one.
  for (const char* expected :
       {"\"TranslationKit.TranslationRecord\"", "\"TranslationKit.TextRecord\"",
        "\"TranslationKit.WebsiteRecord\"", "\"translationType\"", "\"icon\""})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // A round trip through JSON must keep the entity order, the abstract flag, the defaults and
  // which attributes are optional.
  auto round = os::Model::fromJson(HistoryManagedObjectModel::model()->toJson());
  ASSERT_TRUE(round.isSuccess());
  const auto& parsed = *round.successValue();
  ASSERT_EQ(parsed.entities.size(), 3u);
  EXPECT_EQ(parsed.entities[0]->name, "TranslationRecord");
  EXPECT_TRUE(parsed.entities[0]->isAbstract);
  EXPECT_EQ(parsed.entities[1]->name, "TextRecord");
  EXPECT_EQ(parsed.entities[2]->name, "WebsiteRecord");
  // Declared on the parent but looked up on TextRecord, so this also shows that the parsed
  // entities are linked again.
  const auto inputType = parsed.entities[1]->attributeNamed("inputType");
  EXPECT_FALSE(inputType->isOptional);
  EXPECT_EQ(inputType->defaultValue.asInteger(), 0);
  EXPECT_TRUE(parsed.entities[2]->attributeNamed("icon")->isOptional);
  EXPECT_FALSE(parsed.entities[2]->attributeNamed("title")->isOptional);
  EXPECT_FALSE(parsed.entities[1]->attributeNamed("result")->isOptional);
}

TEST_F(HistoryStoreTest, SavesKeepDropAndTrimAsTheyAnnounce) {
  struct Step {
    std::string text;
    std::string translated;
    int seconds;
    // Left empty, it makes translation() build the answer from the two texts.
    nlohmann::json data = nlohmann::json::object();
  };
  struct Case {
    const char* name;
    int64_t limit;
    std::vector<Step> steps;
    std::vector<std::string> rows;
    std::vector<std::string> seen;
  };
  // The same visible word in two encodings: C3 A9 is a single code point, while 65 CC 81 is an e
  // followed by a combining accent.
  const std::string precomposed = "caf\xC3\xA9";
  const std::string decomposed = "cafe\xCC\x81";
  // A repeat of the newest row is announced as saved but adds no row, and the stored date and
  // spelling stay. House, tree, house leaves three rows, because the comparison looks at the
  // newest row and not further back. The cases on spelling and letter case share one answer, so
  // the text alone decides. With limit 0 the row is announced as saved and then as deleted. On
  // equal dates the row inserted first is the one to go.
  const Case cases[] = {
      {"a repeat keeps the first date",
       200,
       {{"house", "Haus", 1}, {"house", "Haus", 2}},
       {"house@1"},
       {"saved:house", "saved:house"}},
      {"only the latest is compared",
       200,
       {{"house", "Haus", 1}, {"tree", "Baum", 2}, {"house", "Haus", 3}},
       {"house@3", "tree@2", "house@1"},
       {"saved:house", "saved:tree", "saved:house"}},
      {"answer keys in another order",
       200,
       {{"house", "Haus", 1, nlohmann::json::parse(R"({"b":1,"a":[2,{"y":0,"x":1}]})")},
        {"house", "Haus", 2, nlohmann::json::parse(R"({"a":[2,{"x":1,"y":0}],"b":1})")}},
       {"house@1"},
       {"saved:house", "saved:house"}},
      {"precomposed and decomposed",
       200,
       {{precomposed, "Kaffee", 1, {{"t", "Kaffee"}}},
        {decomposed, "Kaffee", 2, {{"t", "Kaffee"}}}},
       {precomposed + "@1"},
       {"saved:" + precomposed, "saved:" + decomposed}},
      {"case differs",
       200,
       {{"House", "Haus", 1, {{"t", "Haus"}}}, {"house", "Haus", 2, {{"t", "Haus"}}}},
       {"house@2", "House@1"},
       {"saved:House", "saved:house"}},
      {"limit 0 keeps nothing", 0, {{"house", "Haus", 1}}, {}, {"saved:house", "deleted:house"}},
      {"equal dates trim the earlier insert",
       1,
       {{"house", "Haus", 5}, {"tree", "Baum", 5}},
       {"tree@5"},
       {"saved:house", "saved:tree", "deleted:house"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty directory. The stores of the previous case are closed by now,
    // and removing a path that does not exist is no error.
    fs::remove_all(historyFile().parent_path());
    Recorder recorder;
    {
      // The inner scope closes this store before the second one opens the same file.
      auto store = openHistory(c.limit);
      for (const auto& step : c.steps)
        EXPECT_FALSE(
            save(*store, translation(step.text, step.translated, step.data), step.seconds));
      // This read may be answered from the context's memory, hence the second check after
      // reopening.
      EXPECT_EQ(rows(*store), c.rows);
    }
    // What the file holds, read by a fresh store.
    auto reopened = openHistory(c.limit);
    EXPECT_EQ(rows(*reopened), c.rows);
    // Compared after the reopening, so this also shows that opening and reading a store announce
    // nothing.
    EXPECT_EQ(recorder.seen, c.seen);
    EXPECT_TRUE(recorder.allOnMain);
  }
}

TEST_F(HistoryStoreTest, TheLimitTrimsTheOldestAndALoweredLimitTrimsTheSurplus) {
  {
    Recorder recorder;
    auto store = openHistory(200);
    // Saves t0 to t200, one more than the limit, so a single trim falls due on the last save and
    // takes t0, the oldest.
    for (int i = 0; i < 201; ++i)
      ASSERT_FALSE(save(*store, translation("t" + std::to_string(i), "u"), i));
    EXPECT_EQ(count(), "200");
    EXPECT_EQ(sqlite3(historyFile(), "SELECT count(*) FROM TranslationRecord WHERE text='t0'"),
              "0");
    ASSERT_EQ(recorder.seen.back(), "deleted:t0");
    EXPECT_EQ(std::count_if(recorder.seen.begin(), recorder.seen.end(),
                            [](const auto& s) { return s.starts_with("deleted:"); }),
              1);
    // A deletion carries the same four values as a save, even though the row is already gone from
    // the file.
    EXPECT_EQ(
        recorder.payloads.back(),
        (Summary{{"source", "en-US"}, {"target", "de"}, {"text", "t0"}, {"translated", "u"}}));
  }
  fs::remove_all(historyFile().parent_path());
  {
    // 300 rows written by a store with a higher limit, in one save.
    auto store = openHistory(300);
    // Writes through the context and not through store->save, so no trimming takes place and the
    // rows share one save.
    store->coreDataStack()->performViewTask([&](const auto& context) {
      foundationkit::CoreDataFetcher<TextRecord> fetcher(context);
      for (int i = 0; i < 300; ++i)
        fetcher.create([&](const auto& record) {
          record->update(*translation("r" + std::to_string(i), "u"),
                         TextTranslationInputType::keyboardExtension, TranslationStoreType::text,
                         at(i));
        });
      // Inside the lambda a failed ASSERT leaves the lambda and not the test.
      ASSERT_TRUE(context->save().isSuccess());
    });
  }
  Recorder recorder;
  // Opened with a lower limit than the file was filled under; the surplus goes at the next save.
  auto store = openHistory(200);
  ASSERT_FALSE(save(*store, translation("new", "neu"), 1000));
  std::vector<std::string> expected{"saved:new"};
  // 300 old rows and the new one make 301, so 101 must go to reach 200: r0 to r100. They are
  // announced from the newest to the oldest, after the save itself.
  for (int i = 100; i >= 0; --i) expected.push_back("deleted:r" + std::to_string(i));
  EXPECT_EQ(recorder.seen, expected);
  EXPECT_EQ(count(), "200");
  // r101 to r299 are 199 rows, and "new" fills the last place. The minimum is a string comparison,
  // under which a leftover "r2" would sort after "r101", so the count is needed as well.
  EXPECT_EQ(sqlite3(historyFile(),
                    "SELECT min(text), count(*) FROM TranslationRecord WHERE text LIKE 'r%'"),
            "r101|199");
}

TEST_F(HistoryStoreTest, ANegativeLimitIsRefused) {
  EXPECT_THROW(openHistory(-1), std::invalid_argument);
}

TEST_F(HistoryStoreTest, TheRowHoldsTheWholeAnswer) {
  auto store = openHistory(200);
  // Covers what a careless conversion would lose: a multi-byte character, escaped quotes, nesting,
  // a fraction, null and a boolean.
  const nlohmann::json data = {{"translation", "Haus"},
                               {"source", {{"text", "house \xE2\x86\x92 \"quoted\""}}},
                               {"alternatives", {1, 2.5, nullptr, true}}};
  ASSERT_FALSE(save(*store, translation("house", "Haus", data), 1,
                    TextTranslationInputType::voiceAssistantExtension));
  // The input type passed above and the text store type both have code 0, which is also the
  // default of the two columns.
  EXPECT_EQ(sqlite3(historyFile(),
                    "SELECT source, target, inputType, translationType, text, translated FROM "
                    "TranslationRecord"),
            "en-US|de|0|0|house|Haus");
  const fs::path expected = home.path() / "expected.json";
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // Python reads it.
  std::ofstream(expected) << data.dump();
  // Compares parsed values and not strings, so key order and spacing in the stored answer do not
  // matter. The two paths arrive as argv[1] and argv[2].
  EXPECT_EQ(platform::files::testing::commandOutput(
                "python3 -c 'import json,sqlite3,sys; "
                "r=sqlite3.connect(sys.argv[1]).execute(\"select result from TranslationRecord\")"
                ".fetchone()[0]; print(json.loads(r)==json.load(open(sys.argv[2])))' '" +
                historyFile().string() + "' '" + expected.string() + "'"),
            "True");
}

TEST_F(HistoryStoreTest, AnAnswerThatCannotBeWrittenFailsAloneAndPostsNothing) {
  auto store = openHistory(200);
  ASSERT_FALSE(save(*store, translation("one", "eins"), 1));
  // Created after the first save, so "saved:one" is not part of what it sees.
  Recorder recorder;
  // The bytes FF and FE do not occur in valid UTF-8, so this answer cannot be turned into JSON
  // text.
  auto error = save(*store, translation("bad", "schlecht", {{"t", "\xFF\xFE"}}), 2);
  ASSERT_TRUE(error);
  // The message has to name the attribute that could not be written.
  EXPECT_NE(error->localizedDescription().find("result"), std::string::npos)
      << error->localizedDescription();
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(count(), "1");

  // Shows that the failed record did not stay in the context; otherwise this save would carry it
  // along and fail or store it too.
  ASSERT_FALSE(save(*store, translation("two", "zwei"), 3));
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"saved:two"});
  EXPECT_EQ(
      sqlite3(historyFile(),
              "SELECT group_concat(text) FROM (SELECT text FROM TranslationRecord ORDER BY text)"),
      "one,two");
}

TEST_F(HistoryStoreTest, AFailedTrimmingSaveWritesAndPostsNothing) {
  auto store = openHistory(1);
  ASSERT_FALSE(save(*store, translation("one", "eins"), 1));
  // With the limit at 1 the next save has to insert one row and delete another. The trigger aborts
  // the deletion, so the save fails halfway.
  sqlite3(historyFile(),
          "CREATE TRIGGER keep BEFORE DELETE ON TranslationRecord BEGIN SELECT RAISE(ABORT, "
          "'kept'); END;");
  Recorder recorder;
  // True here means that an error came back.
  EXPECT_TRUE(save(*store, translation("two", "zwei"), 2));
  EXPECT_TRUE(recorder.seen.empty());
  // The insert is undone along with the deletion: neither "two" nor an empty table is acceptable.
  EXPECT_EQ(sqlite3(historyFile(), "SELECT group_concat(text) FROM TranslationRecord"), "one");

  sqlite3(historyFile(), "DROP TRIGGER keep");
  ASSERT_FALSE(save(*store, translation("three", "drei"), 3));
  // "two" turns up neither in the notifications nor in the table, so the failed attempt left
  // nothing pending in the context.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"saved:three", "deleted:one"}));
  EXPECT_EQ(sqlite3(historyFile(), "SELECT group_concat(text) FROM TranslationRecord"), "three");
}

TEST_F(HistoryStoreTest, ASaveFromAQueueRunsOnMain) {
  auto store = openHistory(200);
  Recorder recorder;
  platform::dispatch::SerialQueue queue("history-test");
  // Atomic because the queue's thread and the main thread both touch them.
  std::atomic<bool> returned{false}, completionOnMain{false};
  queue.async([&] {
    store->save(translation("house", "Haus"), TextTranslationInputType::keyboardExtension,
                TranslationStoreType::text, at(1), [&](std::optional<platform::Error> error) {
                  EXPECT_FALSE(error);
                  completionOnMain = platform::dispatch::RunLoop::isMainThread();
                });
    // Set after save has returned. The checks below do not wait any further, so they also require
    // that save blocks its caller until the completion has run.
    returned = true;
  });
  // The main thread must keep its loop running here: the save started on the queue needs it, and a
  // plain wait would leave both threads stuck. It gives up after 30 seconds.
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return returned.load(); }, 30));
  EXPECT_TRUE(completionOnMain);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"saved:house"});
  EXPECT_TRUE(recorder.allOnMain);
  EXPECT_EQ(count(), "1");
}

TEST_F(HistoryStoreTest, DebugDeleteRemovesTextRecordsOnly) {
  auto store = openHistory(200);
  ASSERT_FALSE(save(*store, translation("one", "eins"), 1));
  ASSERT_FALSE(save(*store, translation("two", "zwei"), 2));
  store->coreDataStack()->performViewTask([&](const auto& context) {
    // Made as a generic object by entity name. The two type codes fall back to their default of 0
    // and the icon is optional, so neither needs a value; the other attributes are required.
    auto site = context->insertNewObject("WebsiteRecord");
    ASSERT_TRUE(site.isSuccess());
    const auto& object = site.successValue();
    object->setValue("createdAt", os::Date{1});
    object->setValue("source", "en");
    object->setValue("target", "de");
    object->setValue("title", "Title");
    object->setValue("url", "https://example.org");
    ASSERT_TRUE(context->save().isSuccess());
  });
  Recorder recorder;
  store->debugDeleteAll();
  EXPECT_TRUE(recorder.seen.empty());
  // Both kinds of record lie in one table, and _entity tells them apart. The two text rows are
  // gone, the website row stays.
  EXPECT_EQ(sqlite3(historyFile(), "SELECT group_concat(_entity) FROM TranslationRecord"),
            "WebsiteRecord");
}

TEST_F(HistoryStoreTest, DebugDeleteOnACorruptFileSaysSo) {
  fs::create_directories(historyFile().parent_path());
  // 4096 bytes of x do not form a SQLite header, so the file cannot be read as a database.
  std::ofstream(historyFile()) << std::string(4096, 'x');
  // Built directly and not through openHistory, which would list the file for the integrity check
  // in TearDown and make that fail.
  TranslationHistoryStore store(200, StoreType::sqlite, group, "stilora_");
  ::testing::internal::CaptureStderr();
  store.debugDeleteAll();
  // debugDeleteAll returns nothing, so the error output is where its failure shows. The
  // constructor has to accept the broken file for the test to get this far.
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error delete all records: "),
            std::string::npos);
}

// Works on single records in a memory store, so there is no file to check and no group or prefix
// to pass.
class RecordTest : public HistoryStoreTest {
 protected:
  std::shared_ptr<os::Context> context() { return store->coreDataStack()->mainContext(); }
  // Creates a record in the main context without saving it. The defaults give records the same
  // date and answer, so a test varies just what it names.
  std::shared_ptr<TextRecord> record(const std::string& text, const std::string& translated,
                                     int seconds = 1, nlohmann::json data = {{"t", 1}}) {
    auto made = foundationkit::CoreDataFetcher<TextRecord>(context()).create([&](const auto& r) {
      r->update(*translation(text, translated, data), TextTranslationInputType::keyboardExtension,
                TranslationStoreType::text, at(seconds));
    });
    return made.successValue();
  }
  std::unique_ptr<TranslationHistoryStore> store =
      std::make_unique<TranslationHistoryStore>(200, StoreType::memory, std::nullopt, std::nullopt);
};

TEST_F(RecordTest, TypeInputAndDirectionReadTheirCodes) {
  auto r = record("a", "b");
  // Codes 7 and -1 stand for no store type and read as text.
  const std::pair<int, TranslationStoreType> types[] = {{0, TranslationStoreType::text},
                                                        {1, TranslationStoreType::conversation},
                                                        {2, TranslationStoreType::website},
                                                        {7, TranslationStoreType::text},
                                                        {-1, TranslationStoreType::text}};
  for (auto [code, type] : types) {
    // Written past update(), which takes enum values and so could not store such codes.
    r->setValue("translationType", code);
    EXPECT_EQ(r->type(), type) << code;
  }
  // 99 and 20 both read as translationWidget, so a code cannot be recovered from the value that
  // was read.
  const std::pair<int, TranslationInputType> inputs[] = {
      {10, TranslationInputType::keyboardExtension},
      {9, TranslationInputType::inAppWebBrowser},
      {99, TranslationInputType::translationWidget},
      {20, TranslationInputType::translationWidget}};
  for (auto [code, input] : inputs) {
    r->setValue("inputType", code);
    EXPECT_EQ(r->input(), input) << code;
  }
  EXPECT_EQ(r->direction(), (TranslationDirection{"en-US", "de"}));
}

TEST_F(RecordTest, ContainsMatchesWholeCharactersIgnoringCase) {
  const std::string decomposed = "Cafe\xCC\x81 au lait";
  struct Case {
    std::string text, translated, query;
    bool expected;
  };
  // A query may match the text or the translation, but an empty one matches nothing. "CAF\xC3\x89"
  // finds the decomposed word, so both case and encoding are evened out. A bare "e" must not match
  // an e that carries a mark. CC B2 has no composed form with e, so composing the text is not
  // enough and the match has to end where a character ends. "Kaffi" has no e that could match by
  // itself.
  const Case cases[] = {
      {"House", "Haus", "hous", true},
      {"house", "HAUS", "haus", true},
      {"house", "Haus", "", false},
      {"house", "Haus", "tree", false},
      {decomposed, "Milchkaffee", "CAF\xC3\x89", true},
      {decomposed, "Milchkaffee", "cafe", false},
      {decomposed, "Kaffi", "e", false},
      {"xe\xCC\xB2y", "Kaffi", "e", false},
      {"STRASSE", "rue", "stra", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record(c.text, c.translated)->contains(c.query), c.expected)
        << c.text << " / " << c.query;
}

TEST_F(RecordTest, EqualityAndIdentity) {
  // The base record; each of the others differs from it in one respect, or in none.
  auto a = record("house", "Haus", 1);
  auto sameLater = record("house", "Haus", 2);
  auto same = record("house", "Haus", 1);
  auto otherAnswer = record("house", "Haus", 1, {{"t", 2}});
  auto otherText = record("House", "Haus", 1);
  // The date is the one thing this comparison leaves out: the answer and the letter case of the
  // text still count.
  EXPECT_TRUE(a->equalIgnoringDate(*sameLater));
  EXPECT_FALSE(a->equal(*sameLater));
  EXPECT_TRUE(a->equal(*same));
  EXPECT_FALSE(a->equalIgnoringDate(*otherAnswer));
  EXPECT_FALSE(a->equalIgnoringDate(*otherText));
  // Two separate objects with the same content share an ID, while another date or another answer
  // changes it.
  EXPECT_EQ(a->uniqueID(), same->uniqueID());
  EXPECT_NE(a->uniqueID(), sameLater->uniqueID());
  EXPECT_NE(a->uniqueID(), otherAnswer->uniqueID());
}

// Favourites.

class FavoritesStoreTest : public HistoryStoreTest {
 protected:
  // Unlike the history file, this one has no prefix in its name.
  fs::path favoritesFile() const { return home.path() / "app-groups" / group / "favorites.store"; }
  std::shared_ptr<TranslationFavoritesStore> openFavorites() {
    checked.push_back(favoritesFile());
    return TranslationFavoritesStore::make(
        group, StoreType::sqlite,
        TranslationFavoritesStore::FavoriteStoreFile::translationFavorites);
  }
  // The translation is the text with "!" added and the answer is a constant, so favourites differ
  // by language pair, text, date and index.
  static std::optional<platform::Error> add(TranslationFavoritesStore& store, std::string source,
                                            std::string target, std::string text, int seconds,
                                            int16_t index = 0) {
    std::optional<platform::Error> error;
    store.saveFavorite(std::move(source), std::move(target), text, text + "!", "{}",
                       TranslationInputType::keyboardExtension, at(seconds), index,
                       [&](std::optional<platform::Error> e) { error = std::move(e); });
    return error;
  }
  // Sorted because the tests compare contents and do not rely on the order in which the store
  // returns them.
  static std::vector<std::string> fetch(TranslationFavoritesStore& store, std::string_view source,
                                        std::string_view target) {
    std::vector<std::string> out;
    store.fetchFavorites(source, target, [&](auto records) {
      for (const auto& r : records) out.push_back(r->text());
    });
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string favoriteCount() const {
    return sqlite3(favoritesFile(), "SELECT count(*) FROM FavoriteRecord");
  }
};

TEST_F(FavoritesStoreTest, StoreFilesAndTheirNames) {
  using File = TranslationFavoritesStore::FavoriteStoreFile;
  const std::pair<File, const char*> files[] = {
      {File::translationFavorites, "favorites.store"},
      {File::phrasebookFavorites, "phrasebookFavorites.store"},
      {File::orvandaFavorites, "orvandaFavorites.store"},
      {File::tessalyFavorites, "tessalyFavorites.store"},
      {File::keyboardFavorites, "keyboardFavorites.store"}};
  // Each name is checked in both directions, from value to name and back.
  for (auto [file, name] : files) {
    EXPECT_EQ(TranslationFavoritesStore::rawValue(file), name);
    EXPECT_EQ(TranslationFavoritesStore::storeFile(name), file);
  }
  // The name must match exactly: another letter case, an empty string or a name without its
  // extension gives no value.
  for (const char* other : {"Favorites.store", "", "favorites"})
    EXPECT_FALSE(TranslationFavoritesStore::storeFile(other)) << other;
  // Without a store file make returns null, so callers have to check the pointer.
  EXPECT_EQ(TranslationFavoritesStore::make(group, StoreType::sqlite, std::nullopt), nullptr);

  auto store = openFavorites();
  ASSERT_TRUE(store);
  EXPECT_TRUE(fs::exists(favoritesFile()));
  EXPECT_EQ(
      sqlite3(favoritesFile(),
              "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
              "type='index' AND tbl_name='FavoriteRecord' AND sql IS NOT NULL ORDER BY name)"),
      "createdAtIndex,inputTypeIndex,sourceIndex,targetIndex");
  auto model = os::Model::fromJson(FavouritesManagedObjectModel::model()->toJson()).successValue();
  ASSERT_EQ(model->entities.size(), 1u);
  EXPECT_EQ(model->entities[0]->managedObjectClassName, "TranslationKit.FavoriteRecord");
  EXPECT_TRUE(model->entities[0]->attributeNamed("index")->isOptional);
  EXPECT_TRUE(model->entities[0]->attributeNamed("isCached")->isOptional);
  EXPECT_FALSE(model->entities[0]->attributeNamed("result")->isOptional);
}

TEST_F(FavoritesStoreTest, FetchSaveAndDelete) {
  auto store = openFavorites();
  Recorder recorder;
  ASSERT_FALSE(add(*store, "en-US", "de", "house", 1));
  ASSERT_FALSE(add(*store, "en-US", "de", "tree", 2));
  ASSERT_FALSE(add(*store, "de", "en-US", "Haus", 3));
  // A key in another normal form still names the pair.
  ASSERT_FALSE(add(*store, "caf\xC3\xA9", "de", "coffee", 4));

  struct Case {
    const char* source;
    const char* target;
    std::vector<std::string> texts;
  };
  // The pair has a direction: "de" to "en-US" is separate from "en-US" to "de". Another encoding
  // of the key still finds its row, but another letter case does not.
  const Case cases[] = {{"en-US", "de", {"house", "tree"}},
                        {"de", "en-US", {"Haus"}},
                        {"de", "fr", {}},
                        {"cafe\xCC\x81", "de", {"coffee"}},
                        {"en-us", "de", {}}};
  for (const auto& c : cases) EXPECT_EQ(fetch(*store, c.source, c.target), c.texts) << c.source;

  std::shared_ptr<FavoriteRecord> house;
  store->fetchFavorites("en-US", "de", [&](auto records) {
    for (const auto& r : records)
      if (r->text() == "house") house = r;
  });
  ASSERT_TRUE(house);
  // Starts as an error, so the check below passes only if the completion ran and cleared it.
  std::optional<platform::Error> deleted = platform::Error::text("not called");
  store->deleteFavorite(house, [&](std::optional<platform::Error> e) { deleted = std::move(e); });
  EXPECT_FALSE(deleted);
  EXPECT_EQ(fetch(*store, "en-US", "de"), std::vector<std::string>{"tree"});
  // The fetch no longer returns the record, yet the file still has four rows: the deletion waits
  // in the context for the next save.
  EXPECT_EQ(favoriteCount(), "4");
  ASSERT_FALSE(add(*store, "en-US", "de", "leaf", 5));
  // The save of "leaf" writes the pending deletion too: 4 - 1 + 1 = 4.
  EXPECT_EQ(favoriteCount(), "4");
  // The deletion is announced when it is requested, ahead of the save that writes it to the file.
  EXPECT_EQ(recorder.seen,
            (std::vector<std::string>{"saved:house", "saved:tree", "saved:Haus", "saved:coffee",
                                      "deleted:house", "saved:leaf"}));

  // A second recorder, so that the earlier events do not count. Here the file is empty at once,
  // unlike after deleteFavorite.
  Recorder quiet;
  store->debugDeleteAll();
  EXPECT_EQ(favoriteCount(), "0");
  EXPECT_TRUE(quiet.seen.empty());
}

TEST_F(FavoritesStoreTest, AFailedSavePostsNothing) {
  auto store = openFavorites();
  // Makes every insert fail inside SQLite, so the error comes from the write and not from building
  // the record.
  sqlite3(favoritesFile(),
          "CREATE TRIGGER refuse BEFORE INSERT ON FavoriteRecord BEGIN SELECT RAISE(ABORT, "
          "'refused'); END;");
  Recorder recorder;
  EXPECT_TRUE(add(*store, "en-US", "de", "house", 1));
  EXPECT_TRUE(recorder.seen.empty());
  EXPECT_EQ(favoriteCount(), "0");
}

TEST_F(FavoritesStoreTest, RecordOperations) {
  auto store = openFavorites();
  auto context = store->mainContext();
  foundationkit::CoreDataFetcher<FavoriteRecord> fetcher(context);
  // The index is set separately because update() does not take one. The records stay unsaved until
  // the save further down.
  auto make = [&](std::string text, int seconds, TranslationInputType input, int16_t index) {
    return fetcher
        .create([&](const auto& r) {
          r->update("en-US", "de", text, "T", "{}", input, at(seconds));
          r->setValue("index", index);
        })
        .successValue();
  };
  auto a = make("a", 1, TranslationInputType::paste, 1);
  // Differs from a in input and index, neither of which counts for equality or for the ID.
  auto sameOtherInput = make("a", 1, TranslationInputType::lens, 7);
  auto later = make("a", 2, TranslationInputType::paste, 1);
  auto b = make("b", 1, TranslationInputType::paste, 1);
  EXPECT_TRUE(a->equal(*sameOtherInput));
  EXPECT_TRUE(a->equalIgnoringDates(*later));
  EXPECT_FALSE(a->equal(*later));
  EXPECT_FALSE(a->equalIgnoringDates(*b));
  EXPECT_EQ(a->uniqueID(), sameOtherInput->uniqueID());
  EXPECT_NE(a->uniqueID(), later->uniqueID());
  EXPECT_EQ(a->index(), 1);
  // Not set by make, and an optional attribute without a value reads as false.
  EXPECT_FALSE(a->isCached());
  EXPECT_EQ(sameOtherInput->input(), TranslationInputType::lens);
  // "B" finds the text and "t" finds the translation "T", both regardless of case.
  EXPECT_TRUE(b->contains("B"));
  EXPECT_TRUE(b->contains("t"));
  EXPECT_FALSE(b->contains(""));
  ASSERT_TRUE(context->save().isSuccess());

  // The five default sorts, each descending.
  const auto sorted = fetcher.all(FavoriteRecord::defaultSortDescriptors());
  std::vector<std::string> order;
  for (const auto& r : sorted.successValue())
    order.push_back(
        r->text() + "@" +
        std::to_string(static_cast<int64_t>(r->createdAt().secondsSince1970) - 1'700'000'000));
  // The date decides first, so a@2 leads. Among the rows of second 1 the text decides, and
  // descending order puts b before a. The two a@1 rows differ in input and index, which these
  // strings do not show.
  EXPECT_EQ(order, (std::vector<std::string>{"a@2", "b@1", "a@1", "a@1"}));
}

}  // namespace
}  // namespace translationkit
