// Loading stores: where handlers run, what a failed load leaves behind, store
// files and their layout, and bringing a store of an older model forward.
#include "platform/objectstore/Container.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <thread>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/testing/Fixtures.h"

namespace platform::objectstore {
namespace {

using testing::makeAttribute;
using testing::sqlite3;
namespace fs = std::filesystem;

StoreDescription fileStore(const fs::path& file, bool async = false) {
  StoreDescription description;
  description.url = file;
  description.shouldAddStoreAsynchronously = async;
  return description;
}

// Loads one description and returns the error its handler got, or nullopt on success. The
// description must be synchronous: the handler writes to locals here, and `called` is checked as
// soon as the load returns.
std::optional<Error> load(Container& container, const StoreDescription& description) {
  container.persistentStoreDescriptions = {description};
  std::optional<Error> failure;
  bool called = false;
  container.loadPersistentStores([&](const StoreDescription&, std::optional<Error> error) {
    called = true;
    failure = std::move(error);
  });
  EXPECT_TRUE(called);
  return failure;
}

// Makes the metadata table of a store again, without its constraints.
constexpr std::string_view kLooseMetadata =
    "ALTER TABLE _metadata RENAME TO old; CREATE TABLE _metadata AS SELECT * FROM old; "
    "DROP TABLE old;";

class ContainerTest : public dispatch::testing::VirtualTimeTest {
 protected:
  // gtest builds a new fixture object for each test, so stores with the same file name in
  // different tests do not meet.
  files::testing::TemporaryHome home;
};

TEST_F(ContainerTest, SynchronousLoadRunsItsHandlerOnTheCallingThread) {
  Container container("history", testing::historyModel());
  container.persistentStoreDescriptions = {fileStore(home.path() / "history.store")};
  // A default id matches no running thread, so the comparison below also fails if the handler
  // never ran.
  std::thread::id handlerThread;
  bool onMain = false;
  container.loadPersistentStores([&](const StoreDescription&, std::optional<Error> error) {
    EXPECT_FALSE(error);
    handlerThread = std::this_thread::get_id();
    onMain = dispatch::RunLoop::isMainThread();
  });
  EXPECT_EQ(handlerThread, std::this_thread::get_id());
  EXPECT_TRUE(onMain);  // the test body is main: it ran inline, not through a queue
  EXPECT_TRUE(container.persistentStoreCoordinator()->hasStore());
}

TEST_F(ContainerTest, AsynchronousLoadRunsItsHandlerLaterOffMain) {
  Container container("history", testing::historyModel());
  container.persistentStoreDescriptions = {fileStore(home.path() / "history.store", true)};
  bool called = false;
  // Starts as true, so the last check passes only if the handler ran and cleared it.
  bool onMain = true;
  container.loadPersistentStores(
      [&](const StoreDescription& description, std::optional<Error> error) {
        EXPECT_FALSE(error);
        EXPECT_TRUE(description.shouldAddStoreAsynchronously);
        called = true;
        onMain = dispatch::RunLoop::isMainThread();
      });
  // The handler must not have run inside the call; the queued load gets its turn in runUntilIdle.
  EXPECT_FALSE(called);
  runUntilIdle();
  EXPECT_TRUE(called);
  EXPECT_FALSE(onMain);
  EXPECT_TRUE(container.persistentStoreCoordinator()->hasStore());
}

TEST_F(ContainerTest, StoreFilesArePrivateWalDatabasesWithTheModelsIndexes) {
  // Clears the process's file mode mask, so the 0600 seen below comes from the store's own code
  // and not from the settings of whoever runs the tests.
  const mode_t saved = ::umask(0);
  const fs::path file = home.path() / "history.store";
  {
    auto container = testing::loadedContainer(testing::historyModel(), file);
    auto record = container->viewContext()->insertNewObject("TextRecord").successValue();
    record->setValue("createdAt", Date{1});
    for (const char* key : {"source", "target", "result", "text", "translated"})
      record->setValue(key, "x");
    ASSERT_TRUE(container->viewContext()->save().isSuccess());
    // Checked while the container is still open, because SQLite normally removes the -wal and -shm
    // files when the last connection closes.
    for (const fs::path& f :
         {file, fs::path(file.string() + "-wal"), fs::path(file.string() + "-shm")}) {
      struct stat info {};
      ASSERT_EQ(::stat(f.c_str(), &info), 0) << f;
      EXPECT_EQ(info.st_mode & 0777, 0600u) << f;
    }
  }
  ::umask(saved);
  // WAL mode is recorded in the database file itself, so a new connection from the tool still
  // reports it.
  EXPECT_EQ(sqlite3(file, "PRAGMA journal_mode;"), "wal\n");
  EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
  // Origin 'c' selects indexes made by CREATE INDEX and leaves out those SQLite makes itself for
  // primary keys and unique constraints.
  EXPECT_EQ(sqlite3(file,
                    "SELECT name FROM pragma_index_list('TranslationRecord') "
                    "WHERE origin = 'c' ORDER BY name;"),
            "createdAtIndex\ninputTypeIndex\nsourceIndex\ntargetIndex\n");
  // index_xinfo also lists the rowid that SQLite appends to the index; `WHERE key` keeps only the
  // indexed column.
  EXPECT_EQ(sqlite3(file, "SELECT name, coll FROM pragma_index_xinfo('sourceIndex') WHERE key;"),
            "source|BINARY\n");
  // Sub-entities live in their root's table, told apart by the entity column.
  EXPECT_EQ(sqlite3(file, "SELECT _entity, source, text FROM TranslationRecord;"),
            "TextRecord|x|x\n");
}

TEST_F(ContainerTest, InMemoryStoresWriteNoFile) {
  const fs::path file = home.path() / "memory.store";
  // A real path is passed along with the in-memory flag, so a store that ignored the flag would
  // leave a file to be found.
  auto container = testing::loadedContainer(testing::historyModel(), file, true);
  auto record = container->viewContext()->insertNewObject("TextRecord").successValue();
  record->setValue("createdAt", Date{1});
  for (const char* key : {"source", "target", "result", "text", "translated"})
    record->setValue(key, "x");
  ASSERT_TRUE(container->viewContext()->save().isSuccess());
  EXPECT_FALSE(fs::exists(file));
  // The record was inserted as a TextRecord; counting by its parent entity has to find it too.
  EXPECT_EQ(container->viewContext()->count(FetchRequest("TranslationRecord")).successValue(), 1);
}

// A model of one entity, changed by each migration case.
std::shared_ptr<Model> noteModel(const std::function<void(Model&)>& change = {}) {
  // Builds new entities on each call, so a change made for one case does not reach the model the
  // old store was written with.
  auto note = Entity::make("Note");
  note->addAttribute(makeAttribute("title", AttributeType::stringAttributeType, false));
  note->addAttribute(makeAttribute("count", AttributeType::integer32AttributeType, true));
  auto tag = Entity::make("Tag");
  auto tags = testing::makeRelationship(tag, "tags", 0, DeleteRule::nullifyDeleteRule, true);
  auto notes = testing::makeRelationship(note, "notes", 0, DeleteRule::nullifyDeleteRule, true);
  // Both relationships must exist before they can be made each other's inverse.
  testing::makeInverses(tags, notes);
  note->addRelationship(tags);
  tag->addRelationship(notes);
  auto model = std::make_shared<Model>();
  model->entities = {note, tag};
  // Runs last, on the finished graph, so a change can look entities up by name or replace them. An
  // empty function leaves the model as it is.
  if (change) change(*model);
  return model;
}

// Each case saves one Note under the plain model and opens the same file with a changed one. A
// change that migrates must then pass its own check; the others must fail with incompatibleModel
// and leave the file's bytes as they were.
TEST_F(ContainerTest, AdditiveModelChangesBringTheStoreForward) {
  struct Case {
    const char* name;
    std::function<void(Model&)> change;
    bool migrates;
    // Empty in the cases that do not migrate, where it is not called.
    std::function<void(Context&, const fs::path&)> check;
  };
  // A migrating case applies its change twice, to two separately built models, and both are given
  // this same attribute object.
  const auto addAttribute = [](std::shared_ptr<Attribute> attribute) {
    return [attribute](Model& m) { m.entityNamed("Note")->addAttribute(attribute); };
  };
  const Case cases[] = {
      {"optional attribute",
       addAttribute(makeAttribute("note", AttributeType::stringAttributeType, true)), true,
       [](Context& context, const fs::path&) {
         // The row saved before the change must survive, and reads as null for the attribute it
         // never had.
         auto old = context.fetch(FetchRequest("Note")).successValue();
         ASSERT_EQ(old.size(), 1u);
         EXPECT_TRUE(old[0]->value("note").isNull());
       }},
      {"attribute with a default",
       addAttribute(
           makeAttribute("pinned", AttributeType::booleanAttributeType, false, Value(true))),
       true,
       [](Context& context, const fs::path& file) {
         auto old = context.fetch(FetchRequest("Note")).successValue();
         ASSERT_EQ(old.size(), 1u);
         EXPECT_EQ(old[0]->boolValue("pinned"), true);
         // Asks the file directly: the old row yields 1 there as well, so the default is not just
         // filled in by the context on fetching.
         EXPECT_EQ(sqlite3(file, "SELECT pinned FROM Note;"), "1\n");
       }},
      {"new entity",
       [](Model& m) {
         auto folder = Entity::make("Folder");
         folder->addAttribute(makeAttribute("name", AttributeType::stringAttributeType, false));
         m.entities.push_back(folder);
       },
       true,
       [](Context& context, const fs::path&) {
         // Saving a row shows that the new entity has a working table in the old file.
         auto folder = context.insertNewObject("Folder").successValue();
         folder->setValue("name", "inbox");
         EXPECT_TRUE(context.save().isSuccess());
       }},
      {"new index",
       [](Model& m) {
         m.entityNamed("Note")->indexes.push_back({"titleIndex", {"title"}});
       },
       true,
       [](Context&, const fs::path& file) {
         EXPECT_EQ(sqlite3(file,
                           "SELECT count(*) FROM pragma_index_list('Note') WHERE name = "
                           "'titleIndex';"),
                   "1\n");
       }},
      {"required attribute without a default",
       addAttribute(makeAttribute("body", AttributeType::stringAttributeType, false)),
       false,
       {}},
      {"type change",
       [](Model& m) {
         // `count` was a 32-bit integer in the stored model. A changed type is not an addition, so
         // the load must refuse it.
         m.entityNamed("Note")->attributeNamed("count")->attributeType =
             AttributeType::stringAttributeType;
       },
       false,
       {}},
      {"removed attribute",
       [](Model& m) {
         // The entity is built again without `count` and takes over the old one's relationships,
         // so the missing attribute is the difference under test.
         auto note = Entity::make("Note");
         note->addAttribute(makeAttribute("title", AttributeType::stringAttributeType, false));
         for (const auto& r : m.entityNamed("Note")->relationships()) note->addRelationship(r);
         // noteModel puts Note first, so index 0 is the entity to replace. Tag's relationship must
         // be pointed at the new object too, or it would still lead to the one taken out.
         m.entities[0] = note;
         m.entityNamed("Tag")->relationshipNamed("notes")->destinationEntity = note;
       },
       false,
       {}},
      {"changed relationship",
       [](Model& m) {
         // Only the delete rule differs, and that alone has to be enough for a refusal.
         m.entityNamed("Note")->relationshipNamed("tags")->deleteRule =
             DeleteRule::cascadeDeleteRule;
       },
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Named after the case, so no case opens the store of another.
    const fs::path file = home.path() / (std::string(c.name) + ".store");
    {
      auto old = testing::loadedContainer(noteModel(), file);
      auto note = old->viewContext()->insertNewObject("Note").successValue();
      note->setValue("title", "old");
      ASSERT_TRUE(old->viewContext()->save().isSuccess());
    }
    // Read after the old container's scope has ended, because closing the last connection moves
    // the contents of the -wal file into the main file. Reading earlier could miss the saved row.
    const std::string before = testing::fileBytes(file);
    Container container("notes", noteModel(c.change));
    auto failure = load(container, fileStore(file));
    if (c.migrates) {
      ASSERT_FALSE(failure) << failure->message();
      c.check(*container.viewContext(), file);
      EXPECT_EQ(sqlite3(file, "PRAGMA integrity_check;"), "ok\n");
      // The stored model is the new one now, so the next load changes nothing.
      Container again("notes", noteModel(c.change));
      StoreDescription strict = fileStore(file);
      // Turned off so that a store still carrying the old model would fail here instead of being
      // migrated a second time.
      strict.shouldMigrateStoreAutomatically = false;
      EXPECT_FALSE(load(again, strict));
    } else {
      ASSERT_TRUE(failure);
      EXPECT_EQ(ObjectStoreError::codeOf(*failure), ObjectStoreErrorCode::incompatibleModel);
      EXPECT_EQ(testing::fileBytes(file), before);
    }
  }
}

TEST_F(ContainerTest, WithoutTheMigrationFlagsAnyDifferenceFails) {
  const fs::path file = home.path() / "notes.store";
  testing::loadedContainer(noteModel(), file);
  // Each pair turns one flag off and leaves the other on. Either one missing must block even an
  // added optional attribute, which migrates when both are on.
  for (auto flags : {std::pair{false, true}, std::pair{true, false}}) {
    Container container("notes", noteModel([](Model& m) {
                          m.entityNamed("Note")->addAttribute(
                              makeAttribute("note", AttributeType::stringAttributeType, true));
                        }));
    StoreDescription description = fileStore(file);
    description.shouldMigrateStoreAutomatically = flags.first;
    description.shouldInferMappingModelAutomatically = flags.second;
    auto failure = load(container, description);
    ASSERT_TRUE(failure);
    EXPECT_EQ(ObjectStoreError::codeOf(*failure), ObjectStoreErrorCode::incompatibleModel);
  }
}

// Each case makes a file that must not load. The test then uses the view context anyway, to see
// that saving and fetching report errors, and finally compares the file with a copy taken before
// the load.
TEST_F(ContainerTest, AFailedLoadLeavesTheFileAloneAndTheContextsWithoutAStore) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"random bytes",
       [](const fs::path& file) {
         std::ofstream out(file, std::ios::binary);
         // A fixed formula gives the same bytes on every run, beginning 13, 252, 235, which is not
         // how an SQLite file starts.
         for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919 + 13) % 256));
       }},
      {"a text file", [](const fs::path& file) { std::ofstream(file) << "not a database\n"; }},
      {"a database of another program",
       [](const fs::path& file) {
         // A valid SQLite file, so it opens as a database; what marks it as foreign is that this
         // layer's tables are absent.
         sqlite3(file, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
       }},
      // A file made by hand may hold NULL where this layout never writes
      // one: the metadata table is made again without its NOT NULL.
      {"a store whose model record is NULL",
       [](const fs::path& file) {
         testing::loadedContainer(noteModel(), file);
         // CREATE TABLE AS SELECT copies the rows but no constraints, which is what lets the
         // UPDATE to NULL go through.
         sqlite3(file, std::string(kLooseMetadata) +
                           "UPDATE _metadata SET value = NULL WHERE key = 'model';");
       }},
      {"a store whose identifier is NULL",
       [](const fs::path& file) {
         testing::loadedContainer(noteModel(), file);
         // The model record is intact here, so the load has to fail on the identifier alone.
         sqlite3(file, std::string(kLooseMetadata) +
                           "UPDATE _metadata SET value = NULL WHERE key = 'identifier';");
       }},
      {"a store of an incompatible model",
       [](const fs::path& file) {
         testing::loadedContainer(noteModel([](Model& m) {
                                    // `title` is an integer in this store but a string in the
                                    // model loaded below, a difference that cannot be migrated.
                                    m.entityNamed("Note")->attributeNamed("title")->attributeType =
                                        AttributeType::integer64AttributeType;
                                  }),
                                  file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = home.path() / (std::string(c.name) + ".store");
    c.make(file);
    const fs::path copy = home.path() / "copy";
    // The cases share the one name "copy", so the file of the case before has to be overwritten.
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    Container container("notes", noteModel());
    auto failure = load(container, fileStore(file));
    ASSERT_TRUE(failure);
    EXPECT_FALSE(container.persistentStoreCoordinator()->hasStore());
    auto context = container.viewContext();
    // Inserting needs only the model, so it succeeds without a store; the missing store shows at
    // the save.
    auto note = context->insertNewObject("Note").successValue();
    note->setValue("title", "kept in memory only");
    auto saved = context->save();
    ASSERT_TRUE(saved.isFailure());
    EXPECT_EQ(saved.failureError().message(), "store unavailable");
    auto fetched = context->fetch(FetchRequest("Note"));
    ASSERT_TRUE(fetched.isFailure());
    EXPECT_EQ(ObjectStoreError::codeOf(fetched.failureError()),
              ObjectStoreErrorCode::storeUnavailable);
    // cmp -s exits with 0 only if the files are identical. It runs after the failed save and
    // fetch, so it covers those as well as the load. The quotes are needed because the case names
    // contain spaces.
    EXPECT_EQ(std::system(("cmp -s '" + file.string() + "' '" + copy.string() + "'").c_str()), 0);
  }
}

TEST_F(ContainerTest, ANullIdentifierSequenceFailsTheSaveAndKeepsTheRows) {
  const fs::path file = home.path() / "sequence.store";
  {
    auto made = testing::loadedContainer(noteModel(), file);
    // Gives the store one committed row, which the failed save further down must leave in place.
    made->viewContext()->insertNewObject("Note").successValue()->setValue("title", "first");
    ASSERT_TRUE(made->viewContext()->save().isSuccess());
  }
  // Builds the sequence table again without its constraints, so that `last` can be set to NULL.
  sqlite3(file,
          "ALTER TABLE _sequence RENAME TO old; CREATE TABLE _sequence AS SELECT * FROM old; "
          "DROP TABLE old; UPDATE _sequence SET last = NULL;");
  Container container("notes", noteModel());
  // The load does not fail on the damaged sequence; the error comes with the first save that
  // inserts a row.
  ASSERT_FALSE(load(container, fileStore(file)));
  auto context = container.viewContext();
  context->insertNewObject("Note").successValue()->setValue("title", "second");
  auto saved = context->save();
  ASSERT_TRUE(saved.isFailure());
  EXPECT_EQ(ObjectStoreError::codeOf(saved.failureError()), ObjectStoreErrorCode::saveFailed);
  // Only the first row is there, so the failed save left nothing of the second behind.
  EXPECT_EQ(sqlite3(file, "SELECT title FROM Note;"), "first\n");
}

TEST_F(ContainerTest, AContainerWithoutAModelLoadsNothing) {
  // A null model does not fail the constructor; the error arrives through the load's handler.
  Container container("none", nullptr);
  auto failure = load(container, fileStore(home.path() / "none.store"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(ObjectStoreError::codeOf(*failure), ObjectStoreErrorCode::invalidModel);
  // The load must give up before it creates the file.
  EXPECT_FALSE(fs::exists(home.path() / "none.store"));
  // Without a model there is no entity to look up, so the insert fails rather than returning an
  // object.
  EXPECT_TRUE(container.viewContext()->insertNewObject("Note").isFailure());
}

}  // namespace
}  // namespace platform::objectstore
