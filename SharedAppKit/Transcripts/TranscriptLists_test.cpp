// The three table lists over a real store file.

#include "SharedAppKit/Transcripts/TranscriptLists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "SharedAppKit/Transcripts/testing/TranscriptFixtures.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"

namespace sharedappkit {
namespace {

namespace os = platform::objectstore;
using platform::ui::IndexPath;
using testing::at;
using testing::say;
using testing::start;
using testing::translation;

// Keeps the order of the rows, so comparing the result checks the sort as well as the content.
std::vector<std::string> names(const std::vector<std::shared_ptr<Transcript>>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r->name());
  return out;
}
std::vector<std::string> texts(const std::vector<std::shared_ptr<TranscriptUtterance>>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r->text());
  return out;
}

// Members are built in this order and destroyed in reverse: the home is there before the store
// opens and outlives it, and the context comes from the store's stack, so it has to follow the
// store.
class TranscriptListsTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  TranscriptsStore store{std::nullopt, TranscriptsStore::StoreType::sqlite};
  std::shared_ptr<os::Context> context = store.stack().mainContext();

  // Two transcripts that started at the same moment, and an older one.
  void fill() {
    // This utterance belongs to neither of the twin transcripts, so it shows whether a delete
    // meant for one of them reaches further.
    auto older = start(store, "older", at(8), {{"Ann", "left"}});
    say(store, older, "left", at(8, 1), "en-US", "older one", {});
    auto a = start(store, "a", at(9), {{"Ann", "left"}, {"Bob", "right"}});
    auto b = start(store, "b", at(9), {{"Ann", "left"}});
    // Stored before "a first" although it was said a minute later, so insertion order and date
    // order differ and a list has to sort to pass. It also carries the only translation in the
    // store.
    say(store, a, "right", at(9, 2), "en-US", "a later",
        {translation("x", translationkit::DialectKey::de)});
    say(store, a, "left", at(9, 1), "en-US", "a first", {});
    say(store, b, "left", at(9, 3), "en-US", "b only", {});
  }
  // Looks the transcript up through a list of its own, so the lists under test keep what they
  // loaded. The result is null when no name matches. The tests compare it by pointer with rows of
  // other lists, which works because one context hands out the same object for the same row.
  std::shared_ptr<Transcript> named(const std::string& name) {
    TranscriptDataSource<> all(context);
    all.reloadData();
    for (const auto& t : all.transcripts())
      if (t->name() == name) return t;
    return nullptr;
  }
};

TEST_F(TranscriptListsTest, AnEmptyStoreGivesOneEmptySection) {
  TranscriptSource<> source(context);
  TranscriptDataSource<> data(context);
  source.reloadData();
  data.reloadData();
  EXPECT_TRUE(source.isEmpty());
  EXPECT_TRUE(data.isEmpty());
  EXPECT_EQ(source.numberOfSections(), 1);
  EXPECT_EQ(source.numberOfTranscriptsForSection(0), 0);
  EXPECT_EQ(data.numberOfSections(), 1);
  EXPECT_EQ(data.numberOfTranscriptsForSection(0), 0);
}

TEST_F(TranscriptListsTest, RowsByIndexPath) {
  fill();
  TranscriptSource<> source(context);
  source.reloadData();
  ASSERT_EQ(source.transcripts().size(), 3u);
  // "a" and "b" share a start time, so the sort leaves their order to each other open; just the
  // last place is certain.
  EXPECT_EQ(source.transcripts().back()->name(), "older");  // newest first
  struct Case {
    IndexPath path;
    bool found;
  };
  // With three rows, 0 and 2 are the first and last valid ones, 3 is one past the end, and section
  // 1 does not exist.
  const Case cases[] = {{IndexPath::forRow(0, 0), true},
                        {IndexPath::forRow(2, 0), true},
                        {IndexPath::forRow(3, 0), false},
                        {IndexPath::forRow(-1, 0), false},
                        {IndexPath::forRow(0, 1), false}};
  for (const auto& c : cases) {
    auto row = source.transcript(c.path);
    EXPECT_EQ(row.has_value(), c.found) << toString(c.path);
    // A row that was found must lead back to the path it came from.
    if (row) {
      EXPECT_EQ(source.indexPath(*row), c.path);
    }
  }
  EXPECT_EQ(source.numberOfTranscriptsForSection(1), 0);

  // A transcript the list never loaded has no place in it.
  auto later = start(store, "later", at(12), {});
  // The list was not reloaded after this transcript was added, so the pointer search finds
  // nothing.
  EXPECT_EQ(source.indexPath(store.transcript(later)), std::nullopt);
}

TEST_F(TranscriptListsTest, DeletingLeavesOneListAtOnceAndTheOtherAtItsNextReload) {
  fill();
  TranscriptSource<> source(context);
  TranscriptDataSource<> data(context);
  source.reloadData();
  data.reloadData();
  // Fetched after both lists loaded; the delete below can take it off the list only if the pointer
  // equals the listed one.
  auto older = named("older");
  source.delete_({older});
  EXPECT_EQ(source.indexPath(older), std::nullopt);
  EXPECT_EQ(source.transcripts().size(), 2u);

  auto a = named("a");
  data.delete_({a});
  // This list still holds its three old rows, including "older", which went through the other
  // list.
  EXPECT_TRUE(data.indexPath(a).has_value());
  data.reloadData();
  EXPECT_EQ(names(data.transcripts()), std::vector<std::string>{"b"});
  // Reading the store file directly shows that the deletes were saved and are not just pending in
  // the context.
  EXPECT_EQ(testing::sqlite3(*store.stack().storeURL(), "SELECT name FROM Transcript"), "b");

  // A failure here would be printed and not thrown, so the empty reload is what proves the delete.
  data.deleteAllTranscripts();
  data.reloadData();
  EXPECT_TRUE(data.isEmpty());
}

TEST_F(TranscriptListsTest, UtteranceListsKeepToTheirOwnTranscript) {
  fill();
  auto a = named("a");
  auto b = named("b");
  TranscriptUtterancesDataSource<> ofA(context, a);
  ofA.reloadData();
  // By date: 9:01 before 9:02, the reverse of the order in which they were stored.
  EXPECT_EQ(texts(ofA.utterances()), (std::vector<std::string>{"a first", "a later"}));
  EXPECT_EQ(ofA.numberOfUtterancesForSection(0), 2);
  EXPECT_EQ(ofA.numberOfUtterancesForSection(1), 0);
  EXPECT_FALSE(ofA.utterance(IndexPath::forRow(2, 0)).has_value());

  TranscriptUtterancesDataSource<> ofB(context, b);
  bool handled = false;
  bool onMain = false;
  // The rows are written before the handler runs, so once the flag is set the list can be read.
  ofB.reloadData([&] {
    handled = true;
    onMain = platform::dispatch::RunLoop::isMainThread();
  });
  // The handler arrives on the main queue, so the test has to run the main loop itself; blocking
  // this thread would keep the handler from running.
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return handled; }, 30));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(texts(ofB.utterances()), std::vector<std::string>{"b only"});

  ofA.deleteAllUtterances();
  ofB.reloadData();
  EXPECT_EQ(texts(ofB.utterances()), std::vector<std::string>{"b only"});
  ofA.reloadData();
  EXPECT_TRUE(ofA.utterances().empty());
  // Four utterances were stored and the two of "a" are gone.
  EXPECT_EQ(testing::sqlite3(*store.stack().storeURL(),
                             "SELECT text FROM TranscriptUtterance ORDER BY text"),
            "b only\nolder one");
  // The translation of "a later" went with its utterance through the cascade rule, without being
  // named in the delete.
  EXPECT_EQ(testing::sqlite3(*store.stack().storeURL(),
                             "SELECT count(*) FROM TranscriptUtteranceTranslation"),
            "0");

  ofB.delete_({ofB.utterances().front()});
  ofB.reloadData();
  EXPECT_TRUE(ofB.utterances().empty());
}

TEST_F(TranscriptListsTest, AFailingFetchEmptiesTheList) {
  fill();
  TranscriptSource<> source(context);
  TranscriptDataSource<> data(context);
  TranscriptUtterancesDataSource<> utterances(context, named("a"));
  source.reloadData();
  data.reloadData();
  utterances.reloadData();
  // The lists must hold rows first, or being empty after the failed fetch would prove nothing.
  ASSERT_FALSE(source.isEmpty());
  ASSERT_FALSE(data.isEmpty());
  ASSERT_FALSE(utterances.utterances().empty());
  // The store's tables vanish under the open store: every later fetch fails.
  testing::sqlite3(*store.stack().storeURL(),
                   "DROP TABLE Transcript; DROP TABLE TranscriptUtterance");
  source.reloadData();
  data.reloadData();
  utterances.reloadData();
  EXPECT_TRUE(source.isEmpty());
  EXPECT_TRUE(data.isEmpty());
  EXPECT_TRUE(utterances.utterances().empty());
}

}  // namespace
}  // namespace sharedappkit
