// Fetching on a model shaped like the translation history: sub-entities,
// unsaved changes merged into results, sort and limit after the merge, key
// paths through to-one relationships, and batch deletes.
#include <gtest/gtest.h>

#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/Container.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/testing/Fixtures.h"

namespace platform::objectstore {
namespace {

using testing::sqlite3;
using Object = std::shared_ptr<ManagedObject>;

std::vector<double> datesOf(const std::vector<Object>& objects) {
  std::vector<double> dates;
  for (const auto& object : objects)
    dates.push_back(object->dateValue("createdAt").value_or(Date{-1}).secondsSince1970);
  return dates;
}

// Members are initialised in declaration order, each from the one before: directory, file,
// container, context. They are destroyed in reverse, so the container lets go of its file before
// the directory goes.
class HistoryFetchTest : public ::testing::Test {
 protected:
  // The member initialisers below run before this body, so the classes are registered after the
  // container has loaded but before a test inserts its first object.
  HistoryFetchTest() { testing::registerTestClasses(); }

  // Leaves the record unsaved, so each test decides what is stored and what is pending. The two
  // entities have different attributes, hence the branch.
  Object record(double date, const std::string& text = "hello",
                const std::string& entity = "TextRecord") {
    auto made = context->insertNewObject(entity);
    EXPECT_TRUE(made.isSuccess());
    auto r = made.successValue();
    r->setValue("createdAt", Date{date});
    r->setValue("source", "en");
    r->setValue("target", "de");
    if (entity == "TextRecord") {
      r->setValue("text", text);
      r->setValue("translated", text + "!");
      r->setValue("result", "{}");
    } else {
      r->setValue("title", text);
      r->setValue("url", "https://example.org");
    }
    return r;
  }
  // Newest first: a limit of 1 picks the latest record, and 0 lifts the limit to show the full
  // order.
  FetchRequest latest(int64_t limit = 1) {
    FetchRequest request("TextRecord");
    request.sortDescriptors = {{"createdAt", false}};
    request.fetchLimit = limit;
    return request;
  }

  files::testing::TemporaryHome home;
  std::filesystem::path file = home.path() / "history.store";
  std::unique_ptr<Container> container = testing::loadedContainer(testing::historyModel(), file);
  std::shared_ptr<Context> context = container->viewContext();
};

TEST_F(HistoryFetchTest, FetchingTheAbstractParentReturnsItsChildren) {
  record(1, "one");
  record(2, "two");
  record(3, "site", "WebsiteRecord");
  ASSERT_TRUE(context->save().isSuccess());
  // Empties the context, so the fetch has to build its objects from the stored rows rather than
  // return the ones inserted above.
  context->reset();
  FetchRequest all("TranslationRecord");
  all.sortDescriptors = {{"createdAt", true}};
  auto fetched = context->fetch(all);
  ASSERT_TRUE(fetched.isSuccess());
  ASSERT_EQ(fetched.successValue().size(), 3u);
  // The casts succeed only if fetching through the parent creates each child as its own registered
  // class, not as a plain `ManagedObject`.
  EXPECT_TRUE(std::dynamic_pointer_cast<testing::TextRecord>(fetched.successValue()[0]));
  EXPECT_EQ(std::dynamic_pointer_cast<testing::TextRecord>(fetched.successValue()[1])->text(),
            "two");
  EXPECT_EQ(fetched.successValue()[2]->entityName(), "WebsiteRecord");
  // The concrete counts, 2 and 1, add up to the three objects the parent returned.
  EXPECT_EQ(context->count(FetchRequest("TextRecord")).successValue(), 2);
  EXPECT_EQ(context->count(FetchRequest("WebsiteRecord")).successValue(), 1);

  auto abstract = context->insertNewObject("TranslationRecord");
  ASSERT_TRUE(abstract.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(abstract.failureError()),
            ObjectStoreErrorCode::abstractEntity);
  auto unknown = context->fetch(FetchRequest("Nothing"));
  ASSERT_TRUE(unknown.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(unknown.failureError()), ObjectStoreErrorCode::invalidRequest);
}

// Each step changes one pending state and fetches again without saving. The limit of 1 makes the
// order of merging and limiting visible in the result.
TEST_F(HistoryFetchTest, FetchesSeeUnsavedInsertsDeletesAndUpdatesBeforeTheLimit) {
  record(1);
  record(2);
  auto three = record(3);
  ASSERT_TRUE(context->save().isSuccess());
  EXPECT_EQ(datesOf(context->fetch(latest()).successValue()), std::vector<double>{3});

  auto five = record(5);  // unsaved insert: the newest
  EXPECT_EQ(datesOf(context->fetch(latest()).successValue()), std::vector<double>{5});
  // The insert was never stored, so the latest record is 3 again, straight away and without a
  // save.
  context->deleteObject(five);  // an unsaved insert deleted again
  EXPECT_EQ(datesOf(context->fetch(latest()).successValue()), std::vector<double>{3});
  // The store still holds 3 as its newest row. Cutting to one row before the merge would pick 3,
  // drop it as deleted and return nothing; limiting after the merge gives 2.
  context->deleteObject(three);  // unsaved delete of a stored record
  EXPECT_EQ(datesOf(context->fetch(latest()).successValue()), std::vector<double>{2});
  EXPECT_EQ(datesOf(context->fetch(latest(0)).successValue()), (std::vector<double>{2, 1}));
  // An updated object is judged by its current values.
  auto one = context->fetch(latest(0)).successValue().back();
  // `back()` of the descending list is the record dated 1. Its row still says 1, yet it must now
  // sort as 10, ahead of 2.
  one->setValue("createdAt", Date{10});
  EXPECT_EQ(datesOf(context->fetch(latest()).successValue()), std::vector<double>{10});
  // Three stored rows less the deleted one make 2; the dropped insert adds nothing.
  EXPECT_EQ(context->count(FetchRequest("TextRecord")).successValue(), 2);
  // Nothing of this reached the file yet.
  EXPECT_EQ(sqlite3(file, "SELECT createdAt FROM TranslationRecord ORDER BY createdAt;"),
            "1.0\n2.0\n3.0\n");
  // One save writes the whole outcome: 1 became 10, 2 is untouched, 3 is gone, and 5 was never
  // written.
  ASSERT_TRUE(context->save().isSuccess());
  EXPECT_EQ(sqlite3(file, "SELECT createdAt FROM TranslationRecord ORDER BY createdAt;"),
            "2.0\n10.0\n");
}

TEST_F(HistoryFetchTest, ObjectsFetchedWithoutValuesReadThemWhenUsed) {
  record(1, "lazy");
  ASSERT_TRUE(context->save().isSuccess());
  // Without the reset the context would still hold the inserted object with its values, and there
  // would be no fault to observe.
  context->reset();
  FetchRequest request("TextRecord");
  request.includesPropertyValues = false;
  auto fetched = context->fetch(request).successValue();
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_TRUE(fetched[0]->isFault());
  // Reading one attribute loads the row, which is why the object stops being a fault on the next
  // line.
  EXPECT_EQ(fetched[0]->stringValue("text"), "lazy");
  EXPECT_FALSE(fetched[0]->isFault());
}

class TranscriptFetchTest : public ::testing::Test {
 protected:
  Object insert(std::string_view entity) { return context->insertNewObject(entity).successValue(); }
  Object transcript(const std::string& name, double start) {
    auto t = insert("Transcript");
    t->setValue("name", name);
    t->setValue("startDate", Date{start});
    return t;
  }
  // Also inserts one translation per utterance, so each call adds two rows; the batch delete count
  // below depends on that. Only the to-one sides are set here, and the inverses fill in the other
  // sides.
  Object utterance(const Object& owner, const Object& author, const std::string& text,
                   double date) {
    auto u = insert("TranscriptUtterance");
    u->setValue("date", Date{date});
    u->setValue("dialectKey", "en-US");
    u->setValue("text", text);
    u->setObject("author", author);
    u->setObject("transcript", owner);
    auto t = insert("TranscriptUtteranceTranslation");
    t->setValue("dialectKey", "de-DE");
    t->setValue("text", text + " (de)");
    t->setObject("utterance", u);
    return u;
  }
  // Keeps the result order, so callers check sorting and matching together. A missing text shows
  // up as "?" instead of shortening the list.
  std::vector<std::string> texts(const FetchRequest& request) {
    std::vector<std::string> out;
    auto fetched = context->fetch(request);
    EXPECT_TRUE(fetched.isSuccess()) << fetched.failureError().message();
    for (const auto& object : fetched.successValue())
      out.push_back(object->stringValue("text").value_or("?"));
    return out;
  }

  files::testing::TemporaryHome home;
  std::filesystem::path file = home.path() / "transcripts.store";
  std::unique_ptr<Container> container = testing::loadedContainer(testing::transcriptModel(), file);
  std::shared_ptr<Context> context = container->viewContext();
};

TEST_F(TranscriptFetchTest, KeyPathsPassThroughToOneRelationships) {
  auto ann = insert("TranscriptParticipant");
  ann->setValue("name", "ann");
  ann->setValue("userID", "a");
  auto early = transcript("early", 100);
  auto late = transcript("late", 200);
  early->setObjects("participants", {ann});
  // The insertion order differs from the sorted order expected below, so a fetch that ignored its
  // sort descriptors would fail.
  utterance(late, ann, "late one", 1);
  utterance(early, ann, "early two", 2);
  utterance(early, ann, "early one", 1);
  // The same queries run twice. In the first pass everything is a pending insert; in the second
  // the context is empty and the answers come from the store. Both passes must agree.
  for (bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "saved" : "unsaved");
    if (saved) {
      ASSERT_TRUE(context->save().isSuccess());
      context->reset();
    }
    FetchRequest byStart("TranscriptUtterance");
    // The transcripts start at 100 and 200, so both early utterances precede the late one, and
    // `date` then orders them 1, 2. By `date` alone, "early one" and "late one" would tie.
    byStart.sortDescriptors = {{"transcript.startDate", true}, {"date", true}};
    EXPECT_EQ(texts(byStart), (std::vector<std::string>{"early one", "early two", "late one"}));
    FetchRequest ofEarly("TranscriptUtterance");
    ofEarly.predicate = Predicate::comparison("transcript.startDate", ComparisonOperator::equalTo,
                                              Value(Date{100}));
    ofEarly.sortDescriptors = {{"date", true}};
    EXPECT_EQ(texts(ofEarly), (std::vector<std::string>{"early one", "early two"}));
    FetchRequest byName("TranscriptUtterance");
    byName.predicate =
        Predicate::comparison("transcript.name", ComparisonOperator::equalTo, Value("late"));
    EXPECT_EQ(texts(byName), std::vector<std::string>{"late one"});
    // A relationship compared with an object.
    auto lateObject = context
                          ->fetch([] {
                            // The `late` from the setup leaves the context at the reset, so the
                            // object to compare with is fetched anew in each pass.
                            FetchRequest r("Transcript");
                            r.predicate = Predicate::comparison("name", ComparisonOperator::equalTo,
                                                                Value("late"));
                            return r;
                          }())
                          .successValue()
                          .front();
    FetchRequest ofLate("TranscriptUtterance");
    ofLate.predicate = Predicate::comparison("transcript", ComparisonOperator::equalTo, lateObject);
    EXPECT_EQ(texts(ofLate), std::vector<std::string>{"late one"});
  }
}

TEST_F(TranscriptFetchTest, BatchDeleteCascadesAndNullifiesInOneTransaction) {
  auto ann = insert("TranscriptParticipant");
  ann->setValue("name", "ann");
  ann->setValue("userID", "a");
  auto gone = transcript("gone", 1);
  auto kept = transcript("kept", 2);
  // The participant is shared by both transcripts, so deleting one transcript must remove its link
  // to her but not her record.
  gone->setObjects("participants", {ann});
  kept->setObjects("participants", {ann});
  utterance(gone, ann, "x", 1);
  utterance(gone, ann, "y", 2);
  utterance(kept, ann, "z", 3);
  ASSERT_TRUE(context->save().isSuccess());
  BatchDeleteRequest request;
  request.fetchRequest = FetchRequest("Transcript");
  request.fetchRequest.predicate =
      Predicate::comparison("name", ComparisonOperator::equalTo, Value("gone"));
  auto deleted = context->execute(request);
  ASSERT_TRUE(deleted.isSuccess()) << deleted.failureError().message();
  EXPECT_EQ(deleted.successValue(), 5);  // the transcript, two utterances, two translations
  // What remains is the kept transcript with its utterance and translation, the shared participant
  // and one link row. The other link row went too, though the 5 above does not include it: 1 + 2 +
  // 2.
  EXPECT_EQ(sqlite3(file,
                    "SELECT count(*) FROM Transcript; SELECT count(*) FROM "
                    "TranscriptUtterance; SELECT count(*) FROM TranscriptUtteranceTranslation; "
                    "SELECT count(*) FROM TranscriptParticipant; SELECT count(*) FROM "
                    "\"Transcript.participants\"; PRAGMA integrity_check;"),
            "1\n1\n1\n1\n1\nok\n");
}

TEST_F(TranscriptFetchTest, BatchDeleteStopsAtADenyRule) {
  auto folder = Entity::make("Folder");
  auto item = Entity::make("Item");
  // The deny rule sits on the folder's side: a folder that still has items cannot be deleted. The
  // item's own side is to-one, as `setObject` below requires.
  auto items = testing::makeRelationship(item, "items", 0, DeleteRule::denyDeleteRule, true);
  auto in = testing::makeRelationship(folder, "folder", 1, DeleteRule::nullifyDeleteRule, true);
  testing::makeInverses(items, in);
  folder->addRelationship(items);
  item->addRelationship(in);
  auto model = std::make_shared<Model>();
  model->entities = {folder, item};
  const auto folders = home.path() / "folders.store";
  auto store = testing::loadedContainer(model, folders);
  auto ctx = store->viewContext();
  auto box = ctx->insertNewObject("Folder").successValue();
  // Setting the item's folder also puts the item into the box's `items` through the inverse, which
  // is what makes the deny rule apply to the box.
  ctx->insertNewObject("Item").successValue()->setObject("folder", box);
  auto empty = ctx->insertNewObject("Folder").successValue();
  ASSERT_TRUE(ctx->save().isSuccess());
  // The first IN list of this store is made inside the delete's transaction,
  // which the deny rule rolls back; later fetches with IN lists still work.
  BatchDeleteRequest request;
  request.fetchRequest = FetchRequest("Folder");
  request.fetchRequest.predicate =
      Predicate::comparison("SELF", ComparisonOperator::in, ObjectList{box, empty});
  auto deleted = ctx->execute(request);
  // One denied folder fails the whole request. The empty folder was selected as well and has no
  // items, yet the count of 2 below shows that it stayed.
  ASSERT_TRUE(deleted.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(deleted.failureError()),
            ObjectStoreErrorCode::relationshipDeniedDelete);
  EXPECT_EQ(sqlite3(folders, "SELECT count(*) FROM Folder;"), "2\n");
  auto fetched = ctx->fetch(request.fetchRequest);
  ASSERT_TRUE(fetched.isSuccess()) << fetched.failureError().message();
  EXPECT_EQ(fetched.successValue().size(), 2u);

  // Without the item the same delete goes through, and the item's link to
  // its folder went with the folder.
  request.fetchRequest.predicate =
      Predicate::comparison("SELF", ComparisonOperator::in, ObjectList{empty});
  // Only the empty folder is selected now, so no deny rule applies.
  ASSERT_TRUE(ctx->execute(request).isSuccess());
  // A batch delete leaves the context's objects alone, so it would otherwise still hold the
  // deleted folder.
  ctx->reset();
  request.fetchRequest.predicate = std::nullopt;
  // Items go first: once they are gone nothing denies deleting the box, and the request without a
  // predicate can take every folder left.
  ASSERT_TRUE(ctx->execute({FetchRequest("Item")}).isSuccess());
  ASSERT_TRUE(ctx->execute(request).isSuccess());
  EXPECT_EQ(sqlite3(folders, "SELECT count(*) FROM Folder; PRAGMA integrity_check;"), "0\nok\n");
}

}  // namespace
}  // namespace platform::objectstore
