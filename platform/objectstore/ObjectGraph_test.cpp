// The object graph on a model shaped like the transcripts store: inverses,
// delete rules, defaults, validation at save, and object ids.
#include <gtest/gtest.h>

#include <any>

#include "platform/dispatch/NotificationCenter.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/Container.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/testing/Fixtures.h"

namespace platform::objectstore {
namespace {

using testing::sqlite3;
using Object = std::shared_ptr<ManagedObject>;

// Exercises the object graph against a real SQLite file in a temporary home. The tests build
// participants, transcripts, utterances and translations with the fixture's helpers, change them
// through the shared view context, and compare the objects in memory with what sqlite3 reads from
// the file. The insert helpers leave their objects pending, so a test has to save before rows can
// be counted. Background contexts on the same container show what was really stored. One test
// builds its own folder and item model to reach the deny and count rules.
class TranscriptGraphTest : public ::testing::Test {
 public:
  // The members below are already built when this body runs, so the classes are registered after
  // the container has loaded but before a test inserts its first object.
  TranscriptGraphTest() { testing::registerTestClasses(); }

  // Uses EXPECT because ASSERT returns without a value and so cannot compile in a function that
  // returns one. After a failed insert the code still goes on to successValue.
  Object insert(std::string_view entity) {
    auto made = context->insertNewObject(entity);
    EXPECT_TRUE(made.isSuccess());
    return made.successValue();
  }
  // The userID is derived from the name, so "ann" gets "id-ann" and different names give different
  // ids.
  Object participant(const std::string& name) {
    auto p = insert("TranscriptParticipant");
    p->setValue("name", name);
    p->setValue("userID", "id-" + name);
    return p;
  }
  // Leaves endDate unset, and the defaults test relies on that as well as on the start of 1000.
  Object transcript(const std::string& name, double start = 1000) {
    auto t = insert("Transcript");
    t->setValue("name", name);
    t->setValue("startDate", Date{start});
    return t;
  }
  // Sets the two to-one sides and leaves it to the inverses to fill the `utterances` sets of the
  // owner and the author. The transliteration is left out on purpose of the defaults test, which
  // reads it back.
  Object utterance(const Object& owner, const Object& author, const std::string& text) {
    auto u = insert("TranscriptUtterance");
    u->setValue("date", Date{2000});
    u->setValue("dialectKey", "en-US");
    u->setValue("text", text);
    u->setObject("author", author);
    u->setObject("transcript", owner);
    return u;
  }
  Object translation(const Object& of, const std::string& text) {
    auto t = insert("TranscriptUtteranceTranslation");
    t->setValue("dialectKey", "de-DE");
    t->setValue("text", text);
    t->setObject("utterance", of);
    return t;
  }
  // The table name is quoted because "Transcript.participants" contains a dot, which bare SQL
  // would read as a schema and a table. The result ends in a newline, as in "2\n".
  std::string rows(const std::string& table) {
    return sqlite3(file, "SELECT count(*) FROM \"" + table + "\";");
  }
  // Joins five counts in a fixed order: transcripts, participants, utterances, translations, and
  // last the rows that link transcripts to participants.
  std::string allCounts() {
    return rows("Transcript") + rows("TranscriptParticipant") + rows("TranscriptUtterance") +
           rows("TranscriptUtteranceTranslation") + rows("Transcript.participants");
  }

  // The order of these members matters: the home gives the path, the container opens the file at
  // that path, and the context comes from the container. They are destroyed in reverse, so the
  // home goes last.
  files::testing::TemporaryHome home;
  std::filesystem::path file = home.path() / "transcripts.store";
  std::unique_ptr<Container> container = testing::loadedContainer(testing::transcriptModel(), file);
  std::shared_ptr<Context> context = container->viewContext();
};

// Nothing is saved here, so the setters themselves must keep both sides in step.
TEST_F(TranscriptGraphTest, InversesAreKeptInStepOnBothSides) {
  auto ann = participant("ann");
  auto bob = participant("bob");
  auto talk = transcript("talk");
  auto other = transcript("other");
  ASSERT_TRUE(talk->setObjects("participants", {ann, bob}));
  EXPECT_TRUE(ann->objects("transcripts").contains(talk));
  EXPECT_TRUE(bob->objects("transcripts").contains(talk));

  auto hello = utterance(talk, ann, "hello");
  EXPECT_TRUE(talk->objects("utterances").contains(hello));
  EXPECT_TRUE(ann->objects("utterances").contains(hello));
  auto t1 = insert("TranscriptUtteranceTranslation");
  auto t2 = insert("TranscriptUtteranceTranslation");
  // Sets the to-many side, where the `translation` helper would set the to-one side, so the
  // inverse is tested in the other direction too.
  ASSERT_TRUE(hello->setObjects("translations", {t1, t2}));
  EXPECT_EQ(t1->object("utterance"), hello);
  EXPECT_EQ(t2->object("utterance"), hello);

  // Moving the utterance takes it out of the old transcript.
  ASSERT_TRUE(hello->setObject("transcript", other));
  EXPECT_FALSE(talk->objects("utterances").contains(hello));
  EXPECT_TRUE(other->objects("utterances").contains(hello));
  // Removing it from the transcript's side clears the utterance's side.
  ASSERT_TRUE(other->removeObject("utterances", hello));
  EXPECT_EQ(hello->object("transcript"), nullptr);
  // Removing a participant from one side removes the transcript on the other.
  ASSERT_TRUE(ann->removeObject("transcripts", talk));
  EXPECT_EQ(talk->objects("participants"), ObjectSet({bob}));
}

TEST_F(TranscriptGraphTest, InversesSurviveASaveAndAFreshContext) {
  auto ann = participant("ann");
  auto talk = transcript("talk");
  talk->setObjects("participants", {ann});
  auto hello = utterance(talk, ann, "hello");
  translation(hello, "hallo");
  ASSERT_TRUE(context->save().isSuccess());

  // A new context has none of the objects built above, so what it returns has to come from the
  // store.
  auto fresh = container->newBackgroundContext();
  fresh->performAndWait([&] {
    // The id is read after the save, when it is permanent; a temporary id would not be found from
    // another context. A failing ASSERT in this block leaves the block, not the test.
    auto found = fresh->existingObject(talk->objectID());
    ASSERT_TRUE(found.isSuccess());
    auto stored = found.successValue();
    ASSERT_EQ(stored->objects("utterances").size(), 1u);
    auto u = *stored->objects("utterances").begin();
    EXPECT_EQ(u->stringValue("text"), "hello");
    EXPECT_EQ(u->object("transcript"), stored);
    EXPECT_EQ(u->object("author")->stringValue("name"), "ann");
    EXPECT_EQ((*u->objects("translations").begin())->stringValue("text"), "hallo");
    // ObjectSet compares by identity, so going from the transcript to its participant and back
    // must reach the very same object, not a second copy of the row.
    EXPECT_EQ((*stored->objects("participants").begin())->objects("transcripts"),
              ObjectSet({stored}));
  });
}

TEST_F(TranscriptGraphTest, DefaultsAndOptionalValuesAreStored) {
  auto ann = participant("ann");
  auto talk = transcript("talk");
  auto hello = utterance(talk, ann, "hello");
  auto german = translation(hello, "hallo");
  // The default is visible in memory before the save, not just in the stored row.
  EXPECT_EQ(hello->value("transliteration"), Value(""));
  ASSERT_TRUE(context->save().isSuccess());
  // quote() prints a missing value as NULL and text within quotes, so the two cannot be confused
  // in the output.
  EXPECT_EQ(sqlite3(file, "SELECT quote(transliteration) FROM TranscriptUtterance;"), "''\n");
  EXPECT_EQ(sqlite3(file, "SELECT quote(transliteration) FROM TranscriptUtteranceTranslation;"),
            "''\n");
  EXPECT_EQ(sqlite3(file, "SELECT quote(endDate) FROM Transcript;"), "NULL\n");
  // Without the reset the context could answer from the objects it already holds. The id kept by
  // `talk` still finds the row afterwards.
  context->reset();
  auto stored = context->existingObject(talk->objectID()).successValue();
  EXPECT_TRUE(stored->value("endDate").isNull());
  EXPECT_EQ(stored->dateValue("startDate"), Date{1000});
}

TEST_F(TranscriptGraphTest, DeletingATranscriptCascadesAndNullifies) {
  auto ann = participant("ann");
  auto bob = participant("bob");
  auto talk = transcript("talk");
  auto kept = transcript("kept");
  talk->setObjects("participants", {ann, bob});
  kept->setObjects("participants", {ann});
  for (const char* text : {"one", "two"}) translation(utterance(talk, ann, text), "x");
  translation(utterance(kept, bob, "three"), "y");
  ASSERT_TRUE(context->save().isSuccess());
  // Two transcripts, two participants, three utterances with one translation each, and three
  // links: ann and bob in "talk", ann in "kept".
  ASSERT_EQ(allCounts(), "2\n2\n3\n3\n3\n");

  context->deleteObject(talk);
  EXPECT_TRUE(talk->isDeleted());
  // The rules apply in memory at once: the participants stay and let go.
  EXPECT_EQ(ann->objects("transcripts"), ObjectSet({kept}));
  EXPECT_TRUE(bob->objects("transcripts").empty());
  EXPECT_EQ(context->deletedObjects().size(), 5u);  // transcript, 2 utterances, 2 translations
  ASSERT_TRUE(context->save().isSuccess());
  // Both participants remain, while "talk" takes two utterances, two translations and two links
  // with it, leaving one of each for "kept".
  EXPECT_EQ(allCounts(), "1\n2\n1\n1\n1\n");
  EXPECT_EQ(sqlite3(file, "SELECT text FROM TranscriptUtterance;"), "three\n");
  EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
  // Once its delete is saved, an object no longer belongs to a context.
  EXPECT_EQ(talk->managedObjectContext(), nullptr);
  // Deleting a participant only clears links: its utterance loses its author.
  context->deleteObject(bob);
  auto three = *kept->objects("utterances").begin();
  EXPECT_EQ(three->object("author"), nullptr);
}

TEST_F(TranscriptGraphTest, DidSaveNotificationCarriesTheChangedObjects) {
  auto ann = participant("ann");
  // Saving ann first makes the later change of her name an update; otherwise she would be reported
  // as inserted.
  ASSERT_TRUE(context->save().isSuccess());
  auto bob = participant("bob");
  ann->setValue("name", "anne");
  struct Seen {
    const void* sender;
    ObjectSet inserted, updated, deleted;
  };
  // Collects one entry per notification so that their number and order can be checked after the
  // saves.
  std::vector<Seen> seen;
  auto center = dispatch::NotificationCenter::defaultCenter();
  const auto token = center->addObserver(
      std::string(Context::didSaveNotification), nullptr, [&](const dispatch::Notification& n) {
        auto set = [&](std::string_view key) {
          // Throws if a key is absent or holds another type, so all three sets must be present
          // even when one is empty.
          return std::any_cast<ObjectSet>(n.userInfo.at(std::string(key)));
        };
        seen.push_back({n.sender, set(Context::insertedObjectsKey), set(Context::updatedObjectsKey),
                        set(Context::deletedObjectsKey)});
      });
  ASSERT_TRUE(context->save().isSuccess());
  context->deleteObject(bob);
  ASSERT_TRUE(context->save().isSuccess());
  ASSERT_TRUE(context->save().isSuccess());  // nothing to write: no notification
  center->removeObserver(token);
  // Three saves give two entries: the first for bob's insert and ann's update, the second for
  // bob's delete.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].sender, context.get());
  EXPECT_EQ(seen[0].inserted, ObjectSet({bob}));
  EXPECT_EQ(seen[0].updated, ObjectSet({ann}));
  EXPECT_TRUE(seen[0].deleted.empty());
  EXPECT_EQ(seen[1].deleted, ObjectSet({bob}));
  EXPECT_EQ(bob->stringValue("name"), "bob");  // a deleted object keeps its last values
}

// One way to make a save fail, with the error expected for it. `breakIt` gets the fixture as an
// argument because the table's lambdas capture nothing, and `valid` is a transcript that is
// already saved.
struct InvalidChange {
  const char* name;
  std::function<void(TranscriptGraphTest&, const Object& valid)> breakIt;
  ObjectStoreErrorCode code;
  const char* entity;
  const char* key;
};

TEST_F(TranscriptGraphTest, AFailedSaveWritesNothingAndKeepsThePendingChanges) {
  auto ann = participant("ann");
  auto talk = transcript("talk");
  auto first = utterance(talk, ann, "first");
  ASSERT_TRUE(context->save().isSuccess());
  // The saved baseline is one transcript, one participant and one utterance, with no translations
  // or links. A failed save must leave these counts as they are.
  const std::string before = allCounts();

  const InvalidChange cases[] = {
      {"utterance without an author",
       [](TranscriptGraphTest& t, const Object& valid) {
         auto u = t.utterance(valid, nullptr, "orphan");
         u->setObject("author", nullptr);
       },
       ObjectStoreErrorCode::missingMandatoryProperty, "TranscriptUtterance", "author"},
      {"transcript without a start date",
       [](TranscriptGraphTest& t, const Object&) {
         auto x = t.insert("Transcript");
         x->setValue("name", "no date");
       },
       ObjectStoreErrorCode::missingMandatoryProperty, "Transcript", "startDate"},
      {"utterance whose author is deleted (the nullify rule clears it)",
       [](TranscriptGraphTest& t, const Object& valid) {
         // cy is inserted and deleted without a save between, so the utterance loses its author
         // purely through the delete rule in memory.
         auto cy = t.participant("cy");
         t.utterance(valid, cy, "said by cy");
         t.context->deleteObject(cy);
       },
       ObjectStoreErrorCode::missingMandatoryProperty, "TranscriptUtterance", "author"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakIt(*this, talk);
    // Counted after the breaking change and before the save, to show that the failure neither
    // drops nor adds pending objects.
    const size_t pending = context->insertedObjects().size() + context->deletedObjects().size();
    auto saved = context->save();
    ASSERT_TRUE(saved.isFailure());
    const Error& error = saved.failureError();
    EXPECT_EQ(error.domain(), ObjectStoreError::errorDomain);
    EXPECT_EQ(ObjectStoreError::codeOf(error), c.code);
    EXPECT_EQ(*error.userInfoText(ObjectStoreError::entityKey), c.entity);
    EXPECT_EQ(*error.userInfoText(ObjectStoreError::keyKey), c.key);
    EXPECT_EQ(allCounts(), before);
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(context->insertedObjects().size() + context->deletedObjects().size(), pending);
    // Clears the broken objects so that the next case fails for its own reason. `talk` was saved
    // earlier and stays usable.
    context->rollback();
  }

  // A failed save keeps its inserts and deletes for the next one, which
  // writes them once the fault is mended.
  auto second = utterance(talk, ann, "second");
  context->deleteObject(first);
  // Has neither a name nor a start date. This one invalid object holds back the valid insert and
  // delete beside it.
  auto broken = insert("Transcript");
  ASSERT_TRUE(context->save().isFailure());
  EXPECT_EQ(allCounts(), before);
  broken->setValue("name", "mended");
  broken->setValue("startDate", Date{5});
  ASSERT_TRUE(context->save().isSuccess());
  EXPECT_EQ(sqlite3(file, "SELECT text FROM TranscriptUtterance;"), "second\n");
  // "talk" and the mended transcript.
  EXPECT_EQ(rows("Transcript"), "2\n");
  EXPECT_FALSE(context->hasChanges());
}

TEST_F(TranscriptGraphTest, DenyAndCountRulesAreCheckedAtSave) {
  // A folder that may not be deleted while it holds items, and holds at
  // most two.
  auto folder = Entity::make("Folder");
  auto item = Entity::make("Item");
  // The 2 is the upper limit that the first save below runs into, and the deny rule is what later
  // stops the folder's delete.
  auto items = testing::makeRelationship(item, "items", 2, DeleteRule::denyDeleteRule, true);
  items->minCount = 1;
  auto in = testing::makeRelationship(folder, "folder", 1, DeleteRule::nullifyDeleteRule, true);
  testing::makeInverses(items, in);
  folder->addRelationship(items);
  item->addRelationship(in);
  auto model = std::make_shared<Model>();
  model->entities = {folder, item};
  // A second store file in the same temporary home keeps this model apart from the fixture's.
  auto store = testing::loadedContainer(model, home.path() / "folders.store");
  auto ctx = store->viewContext();
  auto box = ctx->insertNewObject("Folder").successValue();
  std::vector<Object> things;
  for (int i = 0; i < 3; ++i) things.push_back(ctx->insertNewObject("Item").successValue());
  // Three items are accepted here although the limit is two, because counts are checked at save.
  box->setObjects("items", {things[0], things[1], things[2]});
  auto saved = ctx->save();
  ASSERT_TRUE(saved.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(saved.failureError()),
            ObjectStoreErrorCode::relationshipExceedsMaximumCount);
  // Deleting one item takes it out of the folder, which brings the count from three to two and
  // lets the same pending inserts be saved.
  ctx->deleteObject(things[2]);
  ASSERT_TRUE(ctx->save().isSuccess());
  // The folder still holds two items, so the deny rule refuses the delete at save.
  ctx->deleteObject(box);
  saved = ctx->save();
  ASSERT_TRUE(saved.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(saved.failureError()),
            ObjectStoreErrorCode::relationshipDeniedDelete);
  ctx->rollback();
  EXPECT_FALSE(box->isDeleted());
  // With both items deleted in the same save, nothing is left to deny the folder's delete. Its
  // minimum of one item does not stop it either.
  ctx->deleteObject(things[0]);
  ctx->deleteObject(things[1]);
  ctx->deleteObject(box);
  EXPECT_TRUE(ctx->save().isSuccess());
}

TEST_F(TranscriptGraphTest, IdsAreTemporaryUntilASaveOrObtainPermanentIDs) {
  auto ann = participant("ann");
  auto bob = participant("bob");
  EXPECT_TRUE(ann->objectID().isTemporaryID());
  // A copy, since the object's own id changes on the next line.
  const ObjectId temporary = ann->objectID();
  ASSERT_TRUE(context->obtainPermanentIDs({ann}).isSuccess());
  const ObjectId reserved = ann->objectID();
  EXPECT_FALSE(reserved.isTemporaryID());
  EXPECT_NE(reserved, temporary);
  // The context finds the object under its new id at once, before the save.
  EXPECT_EQ(context->object(reserved), ann);
  // The reserved row is not there yet, so another context cannot find it.
  auto other = container->newBackgroundContext();
  other->performAndWait([&] { EXPECT_TRUE(other->existingObject(reserved).isFailure()); });

  ASSERT_TRUE(context->save().isSuccess());
  EXPECT_EQ(ann->objectID(), reserved);
  // bob was not passed to obtainPermanentIDs, so it is the save that gives him his row, and it
  // must not reuse the one reserved for ann.
  EXPECT_FALSE(bob->objectID().isTemporaryID());
  EXPECT_NE(bob->objectID().row, reserved.row);
  // sqlite3 separates columns with a bar, so a row reads like "1|ann". The expected order needs
  // ann's row, reserved first, to have the lower number.
  EXPECT_EQ(
      sqlite3(file, "SELECT _id, name FROM TranscriptParticipant ORDER BY _id;"),
      std::to_string(reserved.row) + "|ann\n" + std::to_string(bob->objectID().row) + "|bob\n");
  other->performAndWait([&] {
    auto found = other->existingObject(reserved);
    ASSERT_TRUE(found.isSuccess());
    EXPECT_EQ(found.successValue()->stringValue("name"), "ann");
    EXPECT_TRUE(other->existingObject(temporary).isFailure());
  });

  // A missing row: `existingObject` fails, `object` hands out an object
  // without looking.
  ObjectId missing = reserved;
  // Far beyond the two rows stored, while entity and store stay valid, so the row alone is what
  // cannot be found.
  missing.row = 9999;
  auto notFound = context->existingObject(missing);
  ASSERT_TRUE(notFound.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(notFound.failureError()),
            ObjectStoreErrorCode::objectNotFound);
  auto unchecked = context->object(missing);
  ASSERT_TRUE(unchecked);
  EXPECT_EQ(unchecked->objectID(), missing);
  EXPECT_TRUE(unchecked->value("name").isNull());
}

TEST_F(TranscriptGraphTest, RollbackAndResetForgetPendingChanges) {
  auto ann = participant("ann");
  auto talk = transcript("talk");
  talk->setObjects("participants", {ann});
  ASSERT_TRUE(context->save().isSuccess());

  // Three kinds of pending change for one rollback: a changed value, a new object and a replaced
  // relationship.
  ann->setValue("name", "changed");
  auto bob = participant("bob");
  talk->setObjects("participants", {bob});
  context->rollback();
  EXPECT_EQ(ann->stringValue("name"), "ann");
  // An object that was never saved has nothing to return to, so rollback detaches it from the
  // context.
  EXPECT_EQ(bob->managedObjectContext(), nullptr);
  EXPECT_EQ(talk->objects("participants"), ObjectSet({ann}));
  EXPECT_FALSE(context->hasChanges());

  context->reset();
  EXPECT_TRUE(context->registeredObjects().empty());
  EXPECT_EQ(ann->managedObjectContext(), nullptr);
  // A detached object refuses changes by returning false.
  EXPECT_FALSE(ann->setValue("name", "x"));
  // ann keeps her id after the reset, but the lookup builds a new object for the row, so the two
  // differ by identity and agree in value.
  auto again = context->existingObject(ann->objectID()).successValue();
  EXPECT_NE(again, ann);
  EXPECT_EQ(again->stringValue("name"), "ann");
}

TEST_F(TranscriptGraphTest, SetValueChecksTypesAndRanges) {
  auto ann = participant("ann");
  auto talk = transcript("talk");
  // Wrong types and unknown keys are refused by the setter with false, unlike missing mandatory
  // values, which come to light at save.
  EXPECT_FALSE(ann->setValue("name", 5));
  EXPECT_FALSE(ann->setValue("nickname", "x"));
  EXPECT_FALSE(talk->setValue("startDate", "yesterday"));
  EXPECT_FALSE(talk->setObject("participants", ann));   // a to-many key
  EXPECT_FALSE(talk->setObjects("utterances", {ann}));  // wrong destination entity
  // The refused calls left the earlier value untouched.
  EXPECT_EQ(ann->stringValue("name"), "ann");
}

}  // namespace
}  // namespace platform::objectstore
