// The transcript object graph and the store that records conversations, on
// real store files checked with sqlite3.

#include "SharedAppKit/Transcripts/TranscriptsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "FoundationKit/CoreData/CoreDataError.h"
#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "SharedAppKit/Transcripts/testing/TranscriptFixtures.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/ObjectStoreError.h"

namespace sharedappkit {
namespace {

namespace os = platform::objectstore;
using foundationkit::CoreDataFetcher;
using testing::at;
using testing::say;
using testing::sqlite3;
using testing::start;
using testing::translation;
using translationkit::DialectKey;
using StoreType = TranscriptsStore::StoreType;

// Gives an object that is in the context but not saved, so a test can fill in the required values
// first. EXPECT is used because ASSERT needs a function returning void.
template <typename T>
std::shared_ptr<T> insert(const std::shared_ptr<os::Context>& context) {
  auto made = CoreDataFetcher<T>(context).create();
  EXPECT_FALSE(made.isFailure());
  return made.successValue();
}

// A failed count marks the test as failed and yields 0, so a test expecting 0 still can't pass on
// a broken fetch.
template <typename T>
size_t countOf(const std::shared_ptr<os::Context>& context) {
  auto counted = context->count(os::FetchRequest(foundationkit::entityName<T>()));
  EXPECT_FALSE(counted.isFailure());
  return counted.isFailure() ? 0 : static_cast<size_t>(counted.successValue());
}

// A set makes the comparison independent of the order in which the relationship lists its
// utterances; equal texts would collapse into one.
std::set<std::string> texts(const ObjectsOf<TranscriptUtterance>& utterances) {
  std::set<std::string> out;
  for (const auto& u : utterances) out.insert(u->text());
  return out;
}

// Works on the object graph directly, with the store there to supply a context over the model.
// Members are built in the order declared, so the temporary home exists before the store opens and
// is removed after the store is gone.
class TranscriptModelTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  TranscriptsStore store{std::nullopt, StoreType::memory};
  std::shared_ptr<os::Context> context = store.stack().mainContext();

  // The name is derived from the id, so "a" becomes "Name of a". Nothing is saved here.
  std::shared_ptr<TranscriptParticipant> person(const std::string& id) {
    auto p = insert<TranscriptParticipant>(context);
    p->update(id, "Name of " + id);
    return p;
  }
  // Fixes the date, dialect and empty transliteration so that tests vary just the links and the
  // text. The update sets author, transcript and translations together.
  std::shared_ptr<TranscriptUtterance> utterance(
      const std::shared_ptr<Transcript>& transcript,
      const std::shared_ptr<TranscriptParticipant>& by, const std::string& text,
      ObjectsOf<TranscriptUtteranceTranslation> tr = {}) {
    auto u = insert<TranscriptUtterance>(context);
    u->update(at(9), "en-US", text, by, transcript, tr, "");
    return u;
  }
};

// Values are set one by one because update would also write the transliteration. Leaving it out
// shows that the save accepts this and that the model supplies an empty string, while an unset end
// date stays absent.
TEST_F(TranscriptModelTest, DefaultsAndAnUnsetEndDate) {
  auto transcript = insert<Transcript>(context);
  transcript->update("talk", at(9), {});
  auto u = insert<TranscriptUtterance>(context);
  u->setValue(TranscriptUtterance::Attributes::date, at(9));
  u->setValue(TranscriptUtterance::Attributes::dialectKey, std::string("en-US"));
  u->setValue(TranscriptUtterance::Attributes::text, std::string("hi"));
  u->setObject(TranscriptUtterance::Attributes::author, person("a"));
  u->setObject(TranscriptUtterance::Attributes::transcript, transcript);
  auto t = insert<TranscriptUtteranceTranslation>(context);
  t->setValue(TranscriptUtteranceTranslation::Attributes::dialectKey, std::string("de"));
  t->setValue(TranscriptUtteranceTranslation::Attributes::text, std::string("hallo"));
  // Linked from the translation's side here; the other tests pass the translations to the
  // utterance's update.
  t->setObject("utterance", u);
  ASSERT_FALSE(context->save().isFailure());

  EXPECT_EQ(u->stringValue("transliteration"), "");
  EXPECT_EQ(t->stringValue("transliteration"), "");
  EXPECT_FALSE(transcript->endDate().has_value());
  EXPECT_EQ(transcript->utterances().size(), 1u);
}

// Two utterances with one translation each are saved first, so the zero counts below come from the
// deletion reaching through two levels. The two participants must remain, with their links to the
// transcript cleared.
TEST_F(TranscriptModelTest, DeletingATranscriptTakesUtterancesAndTranslationsButNotPeople) {
  auto a = person("a");
  auto b = person("b");
  auto transcript = insert<Transcript>(context);
  transcript->update("talk", at(9), {a, b});
  for (const char* text : {"one", "two"}) {
    auto t = insert<TranscriptUtteranceTranslation>(context);
    t->update("de", std::string(text) + " de", "");
    utterance(transcript, a, text, {t});
  }
  ASSERT_FALSE(context->save().isFailure());
  // Confirms that the link existed before the deletion; otherwise the empty lists at the end would
  // prove nothing.
  ASSERT_EQ(a->transcripts().size(), 1u);

  context->deleteObject(transcript);
  ASSERT_FALSE(context->save().isFailure());
  EXPECT_EQ(countOf<TranscriptUtterance>(context), 0u);
  EXPECT_EQ(countOf<TranscriptUtteranceTranslation>(context), 0u);
  EXPECT_EQ(countOf<TranscriptParticipant>(context), 2u);
  EXPECT_TRUE(a->transcripts().empty());
  EXPECT_TRUE(b->transcripts().empty());
}

// Each link is set from one side and read from the other: translations through the utterance,
// participants through the transcript. There is no save, so the inverses must already hold in the
// context.
TEST_F(TranscriptModelTest, InversesFollowEitherSide) {
  auto a = person("a");
  auto transcript = insert<Transcript>(context);
  transcript->update("talk", at(9), {a});
  auto t1 = insert<TranscriptUtteranceTranslation>(context);
  auto t2 = insert<TranscriptUtteranceTranslation>(context);
  auto u = utterance(transcript, a, "x", {t1, t2});
  EXPECT_EQ(t1->utterance(), u);
  EXPECT_EQ(t2->utterance(), u);
  EXPECT_EQ(a->utterances().size(), 1u);
  EXPECT_EQ(a->transcripts().size(), 1u);

  // Removing from the transcript's side has to clear the utterance's own reference too.
  transcript->removeUtterance(u);
  EXPECT_EQ(u->transcript(), nullptr);
  EXPECT_TRUE(transcript->utterances().empty());
}

TEST_F(TranscriptModelTest, RenamingAndRemovingOnlyTouchWhatTheyShould) {
  auto a = person("a");
  // A nullopt id means leave the id alone, so the rename must not lose the key by which
  // participants are found.
  a->update(std::nullopt, "Renamed");
  EXPECT_EQ(a->userID(), "a");
  EXPECT_EQ(a->name(), "Renamed");

  auto mine = insert<Transcript>(context);
  mine->update("mine", at(9), {a});
  auto other = insert<Transcript>(context);
  other->update("other", at(10), {a});
  auto ours = utterance(mine, a, "ours");
  auto theirs = utterance(other, a, "theirs");
  // The utterance belongs to the other transcript, so this removal must change neither side. A
  // removal that cleared the reference without checking the owner would fail the last expectation.
  mine->removeUtterance(theirs);
  EXPECT_EQ(texts(mine->utterances()), std::set<std::string>{"ours"});
  EXPECT_EQ(theirs->transcript(), other);
}

// Uses a real file, so that the claim of writing nothing can be checked outside the context.
TEST(TranscriptModelFile, MissingRequiredValuesFailTheSaveAndWriteNothing) {
  platform::files::testing::TemporaryHome home;
  TranscriptsStore store(std::nullopt, StoreType::sqlite);
  auto context = store.stack().mainContext();
  const auto file = *store.stack().storeURL();
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // The closures capture the context by reference and run later, one per pass of the loop, so each
  // case's objects are created just before its own save.
  const Case cases[] = {
      {"utterance without author",
       [&] {
         auto t = insert<Transcript>(context);
         t->update("talk", at(9), {});
         auto u = insert<TranscriptUtterance>(context);
         u->update(at(9), "en-US", "x", nullptr, t, {}, "");
       }},
      {"transcript without start date",
       [&] {
         insert<Transcript>(context)->setValue(Transcript::Attributes::name, std::string("n"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_TRUE(context->save().isFailure());
    // Drops the invalid objects. Left in place, they would make the next case's save fail for the
    // wrong reason.
    context->rollback();
    // The first case contains a complete transcript beside the faulty utterance, so a count of 0
    // shows that one invalid object holds back the whole save.
    EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM Transcript"), "0");
    EXPECT_EQ(sqlite3(file, "SELECT count(*) FROM TranscriptUtterance"), "0");
  }
}

// Checks go through rows, which queries the file with sqlite3 and so sees what was saved, not what
// is pending in the context. The file member reads the store and must be declared after it.
class TranscriptsStoreTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  TranscriptsStore store{std::nullopt, StoreType::sqlite};
  std::filesystem::path file = *store.stack().storeURL();

  std::string rows(const std::string& sql) { return sqlite3(file, sql); }
};

// With no app group the file goes under Application Support in the temporary home. It must exist
// as soon as the constructor is done, since no operation has run yet.
TEST_F(TranscriptsStoreTest, TheFileLiesInApplicationSupport) {
  EXPECT_EQ(file, home.path() / "apps" / "org.stilora.tests" / "Library" / "Application Support" /
                      "transcripts.store");
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// Four participants are given but two ids, so two rows must remain, carrying the names from the
// second start.
TEST_F(TranscriptsStoreTest, KnownParticipantsAreReusedAndRenamed) {
  start(store, "first", at(9), {{"Ann", "left"}, {"Bob", "right"}});
  start(store, "second", at(10), {{"Annie", "left"}, {"Robert", "right"}});
  EXPECT_EQ(rows("SELECT name || '=' || userID FROM TranscriptParticipant ORDER BY userID"),
            "Annie=left\nRobert=right");
  auto last = store.lastTranscript();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->name(), "second");
  EXPECT_EQ(last->participants().size(), 2u);

  // A transcript without participants is accepted, and its start date of 11 makes it the last one.
  start(store, "alone", at(11), {});
  EXPECT_EQ(rows("SELECT count(*) FROM Transcript"), "3");
  EXPECT_TRUE(store.lastTranscript()->participants().empty());
}

// In SQL, joining with NULL gives NULL, so the matching lines also show that a missing
// transliteration is stored as an empty string: "de|Guten Morgen|" ends in the separator.
TEST_F(TranscriptsStoreTest, UtterancesStoreTheirTranslations) {
  auto id = start(store, "talk", at(9), {{"Ann", "left"}});
  say(store, id, "left", at(9, 1), "en-US", "Good morning",
      {translation("Guten Morgen", DialectKey::de),
       translation("Доброе утро", DialectKey::ru, std::string("Dobroye utro"))});
  EXPECT_EQ(rows("SELECT text || '|' || transliteration || '|' || dialectKey FROM "
                 "TranscriptUtterance"),
            "Good morning||en-US");
  EXPECT_EQ(rows("SELECT dialectKey || '|' || text || '|' || transliteration FROM "
                 "TranscriptUtteranceTranslation ORDER BY dialectKey"),
            "de|Guten Morgen|\nru|Доброе утро|Dobroye utro");
}

// The two cases stop at different lookups: "nobody" passes the transcript lookup and fails on the
// author, while the deleted transcript fails first although "left" exists.
TEST_F(TranscriptsStoreTest, FailuresAreReportedOnceAndStoreNothing) {
  auto id = start(store, "talk", at(9), {{"Ann", "left"}});
  struct Case {
    const char* name;
    std::string userID;
    bool removeTranscript;
  };
  const Case cases[] = {{"unknown participant", "nobody", false},
                        {"transcript gone", "left", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = id;
    if (c.removeTranscript) {
      // Starting and finishing without an utterance is the way to get an identifier whose row has
      // gone.
      target = start(store, "gone", at(8), {});
      store.finishTranscript(target, at(8, 30));  // deleted: no utterances
    }
    // Recording each call makes the comparison cover the count as well: {true} means one call, and
    // it was a failure.
    std::vector<bool> failures;
    store.addUtteranceToTranscript(target, c.userID, at(9, 5), "en-US", "hello", std::nullopt,
                                   {translation("hallo", DialectKey::de)},
                                   [&](const platform::Result<os::ObjectId>& result) {
                                     failures.push_back(result.isFailure());
                                   });
    EXPECT_EQ(failures, std::vector<bool>{true});
    EXPECT_EQ(rows("SELECT count(*) FROM TranscriptUtterance"), "0");
    EXPECT_EQ(rows("SELECT count(*) FROM TranscriptUtteranceTranslation"), "0");
    // The zero counts above show that nothing was written; this shows that nothing is left pending
    // for a later save either.
    EXPECT_FALSE(store.stack().mainContext()->hasChanges());
  }
}

// The empty transcript starts later, at 10 against 9, so it is the last one until finishing
// deletes it, and then "first" takes its place.
TEST_F(TranscriptsStoreTest, FinishingSetsTheEndOrDeletesAnEmptyTranscript) {
  auto first = start(store, "first", at(9), {{"Ann", "left"}});
  say(store, first, "left", at(9, 1), "en-US", "hi", {});
  auto empty = start(store, "empty", at(10), {{"Ann", "left"}});
  ASSERT_EQ(store.lastTranscript()->name(), "empty");

  std::vector<std::optional<platform::Error>> outcomes;
  auto record = [&](const std::optional<platform::Error>& e) { outcomes.push_back(e); };
  store.finishTranscript(first, at(9, 30), record);
  store.finishTranscript(empty, at(10, 30), record);
  // One outcome per call, both without an error: deleting the empty transcript counts as success.
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_FALSE(outcomes[0]);
  EXPECT_FALSE(outcomes[1]);
  EXPECT_EQ(rows("SELECT name FROM Transcript"), "first");
  EXPECT_EQ(store.lastTranscript()->name(), "first");
  EXPECT_EQ(store.lastTranscript()->endDate(), at(9, 30));

  // The deleted one again: one lookup error, no success after it.
  outcomes.clear();
  store.finishTranscript(empty, at(11), record);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0]);
  // The domain and code show that the lookup's own error reaches the completion unchanged.
  EXPECT_EQ(outcomes[0]->domain(), os::ObjectStoreError::errorDomain);
  EXPECT_EQ(outcomes[0]->code(), static_cast<int64_t>(os::ObjectStoreErrorCode::objectNotFound));
  EXPECT_EQ(rows("SELECT count(*) FROM Transcript"), "1");
}

// The transcripts are started in the order 9, 11, 10, so "c" is neither the first nor the last
// inserted. Keeping it shows that the start date decides.
TEST_F(TranscriptsStoreTest, ClearingKeepsTheLatest) {
  auto a = start(store, "a", at(9), {{"Ann", "left"}});
  say(store, a, "left", at(9, 1), "en-US", "a1", {translation("x", DialectKey::de)});
  start(store, "c", at(11), {});
  start(store, "b", at(10), {});
  store.clearTranscripts();
  EXPECT_EQ(rows("SELECT name FROM Transcript"), "c");
  EXPECT_EQ(rows("SELECT count(*) FROM TranscriptUtterance"), "0");
  EXPECT_EQ(rows("SELECT count(*) FROM TranscriptUtteranceTranslation"), "0");
  // With a single transcript left, clearing again must keep it.
  store.clearTranscripts();
  EXPECT_EQ(rows("SELECT name FROM Transcript"), "c");
  store.clearAllTranscripts();
  EXPECT_EQ(rows("SELECT count(*) FROM Transcript"), "0");
  // Ann survives the removal of the last transcript, because participants are stored on their own.
  EXPECT_EQ(rows("SELECT count(*) FROM TranscriptParticipant"), "1");
}

// The three null answers have different causes: no identifier, an identifier of an utterance, and
// one whose transcript was deleted on finishing.
TEST_F(TranscriptsStoreTest, LookupsAnswerOnlyStoredTranscripts) {
  auto kept = start(store, "kept", at(9), {{"Ann", "left"}});
  auto utterance = say(store, kept, "left", at(9, 1), "en-US", "hi", {});
  auto gone = start(store, "gone", at(10), {});
  store.finishTranscript(gone, at(10, 1));

  EXPECT_EQ(store.transcript(std::nullopt), nullptr);
  EXPECT_EQ(store.transcript(utterance), nullptr);
  EXPECT_EQ(store.transcript(gone), nullptr);
  auto found = store.transcript(kept);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name(), "kept");

  store.removeUtteranceFromTranscript(found->utterances().front());
  EXPECT_EQ(rows("SELECT count(*) FROM TranscriptUtterance"), "0");
  // Removing the last utterance leaves the transcript in place; it is finishing that deletes an
  // empty one.
  EXPECT_TRUE(store.transcript(kept)->utterances().empty());
}

// startTranscript blocks the queue's thread until main has run the work, so main must keep its run
// loop turning here. Waiting on main without the loop would leave both threads stuck.
TEST_F(TranscriptsStoreTest, ACallFromAQueueCompletesOnMain) {
  platform::dispatch::SerialQueue queue("transcripts-test");
  std::atomic<bool> done{false};
  std::atomic<bool> completedOnMain{false};
  queue.async([&] {
    store.startTranscript("from a queue", at(12), {{"Ann", "left"}},
                          [&](const platform::Result<os::ObjectId>& result) {
                            completedOnMain =
                                !result.isFailure() && platform::dispatch::RunLoop::isMainThread();
                          });
    // Set after startTranscript has returned, so the completion has already run once main sees it.
    // The flags are atomic because the queue's thread and main share them.
    done = true;
  });
  ASSERT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return done.load(); }, 30));
  EXPECT_TRUE(completedOnMain);
  EXPECT_EQ(rows("SELECT name FROM Transcript"), "from a queue");
}

}  // namespace
}  // namespace sharedappkit
