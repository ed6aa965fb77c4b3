// Where a stack puts its store, when its completion runs, what a failed load
// leaves behind, and the model builders.

#include "FoundationKit/CoreData/CoreDataStack.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <random>
#include <thread>

#include "FoundationKit/CoreData/CoreDataError.h"
#include "FoundationKit/CoreData/ModelBuilders.h"
#include "FoundationKit/CoreData/testing/RecordModels.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Files.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/NoApplicationSupport.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace foundationkit {
namespace {

namespace fs = std::filesystem;
namespace os = platform::objectstore;
using testing::historyModel;
using testing::sqlite3;
using Context = CoreDataStack::Context;
using StoreType = CoreDataStack::StoreType;

// The cast gives null for an error of another type, so the kind is tested before its case is read.
bool isStoreCreationFailure(const platform::Error& error) {
  const auto* kind = error.as<CoreDataError>();
  return kind && kind->get<CoreDataError::PersistenceStoreCreationFailed>();
}

// What a completion saw.
struct Completion {
  // Guards all the fields below. A test that holds it keeps the handler from recording anything.
  std::mutex mutex;
  std::condition_variable changed;
  bool ran = false;
  bool onMain = false;
  std::thread::id thread;
  // Empty until the handler has run, so tests assert `ran` before they dereference it.
  std::optional<platform::Result<std::shared_ptr<Context>>> result;

  CoreDataStack::InitCompleted handler() {
    // Captures `this`: the Completion has to outlive the load it is given to. The tests declare it
    // before the stack or wait for it.
    return [this](const platform::Result<std::shared_ptr<Context>>& r) {
      std::lock_guard lock(mutex);
      ran = true;
      onMain = platform::dispatch::RunLoop::isMainThread();
      thread = std::this_thread::get_id();
      result = r;
      changed.notify_all();
    };
  }
  bool waitFor(double seconds) {
    std::unique_lock lock(mutex);
    // The predicate covers a completion that ran before the wait began as well as spurious
    // wake-ups. False means that the time ran out first.
    return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ran; });
  }
};

class CoreDataStackTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so folders and log entries do not carry over
  // from one test to the next. Within a test, all stacks share both.
  platform::files::testing::TemporaryHome home;
  platform::systemlog::testing::CapturedSystemLog systemLog;
};

TEST_F(CoreDataStackTest, StoresLieInTheGroupContainerOrApplicationSupport) {
  struct Case {
    const char* name;
    std::optional<std::string> group;
    fs::path folder;
  };
  const Case cases[] = {
      {"with a group", "group.com.quorvexapp.shared",
       home.path() / "app-groups" / "group.com.quorvexapp.shared"},
      {"without a group", std::nullopt,
       home.path() / "apps" / "org.stilora.tests" / "Library" / "Application Support"},
  };
  for (const auto& c : cases) {
    // The folder must be missing beforehand, otherwise the checks below would not show that the
    // stack itself creates it.
    ASSERT_FALSE(fs::exists(c.folder)) << c.name;
    Completion completion;
    // Loads synchronously, so the completion can be read below without waiting or locking.
    CoreDataStack stack(StoreType::sqlite, historyModel(), c.group, "history.store", false,
                        completion.handler());
    EXPECT_EQ(stack.storeURL(), c.folder / "history.store") << c.name;
    EXPECT_EQ(stack.applicationDocumentsDirectory(), c.folder);
    EXPECT_TRUE(stack.isLoaded()) << c.name;
    ASSERT_TRUE(completion.ran && completion.result->isSuccess()) << c.name;
    // Compares pointers: the completion receives the stack's own view context, not a second one.
    EXPECT_EQ(completion.result->successValue(), stack.mainContext());
    EXPECT_TRUE(fs::is_regular_file(c.folder / "history.store")) << c.name;
    // Looks at the file from outside the stack, to show that a real SQLite database was written
    // there.
    EXPECT_EQ(sqlite3(c.folder / "history.store", "PRAGMA integrity_check"), "ok");
  }
}

TEST_F(CoreDataStackTest, SynchronousAndAsynchronousLoading) {
  {
    Completion completion;
    CoreDataStack stack(StoreType::sqlite, historyModel(), std::nullopt, "sync.store", false,
                        completion.handler());
    // Ran before the constructor returned, on this (the main) thread.
    EXPECT_TRUE(completion.ran);
    // Follows from the synchronous load: the handler is called on the constructing thread, which
    // here is main.
    EXPECT_TRUE(completion.onMain);
    EXPECT_EQ(completion.thread, std::this_thread::get_id());
  }
  {
    Completion completion;
    // Taken before the stack exists. The handler stops at its own lock, so `ran` is sure to be
    // false below however fast the load is.
    std::unique_lock hold(completion.mutex);  // the completion cannot finish before we look
    CoreDataStack stack(StoreType::sqlite, historyModel(), std::nullopt, "async.store", true,
                        completion.handler());
    EXPECT_FALSE(completion.ran);
    hold.unlock();
    // Waits for at most 30 seconds. Once it returns true the handler has released the mutex, so
    // the fields can be read without locking.
    ASSERT_TRUE(completion.waitFor(30));
    EXPECT_FALSE(completion.onMain);
    EXPECT_NE(completion.thread, std::this_thread::get_id());
    EXPECT_TRUE(completion.result->isSuccess());
    // Needs no further wait, because the load state is updated before the completion is called.
    EXPECT_TRUE(stack.isLoaded());
  }
}

TEST_F(CoreDataStackTest, StacksThatCannotLoadTellWhy) {
  const fs::path modelFile = home.path() / "history.model.json";
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // stack reads it.
  std::ofstream(modelFile) << historyModel()->toJson();
  const fs::path broken = home.path() / "broken.model.json";
  std::ofstream(broken) << "{ not json";

  struct Case {
    const char* name;
    // A factory rather than a finished stack: each load happens in its own turn of the loop, which
    // lets the log be counted case by case.
    std::function<std::unique_ptr<CoreDataStack>(CoreDataStack::InitCompleted)> make;
    bool loads;
  };
  const Case cases[] = {
      {"a model file",
       [&](auto done) {
         // The explicit optional selects the constructor that takes a model file.
         return std::make_unique<CoreDataStack>(StoreType::sqlite, std::optional(modelFile),
                                                std::nullopt, "file.store", false, done);
       },
       true},
      {"an unreadable model file",
       [&](auto done) {
         return std::make_unique<CoreDataStack>(StoreType::sqlite, std::optional(broken),
                                                std::nullopt, "broken.store", false, done);
       },
       false},
      {"no model at all",
       [&](auto done) {
         // A typed null pointer selects the constructor that takes a model, so no file is involved
         // in this failure.
         return std::make_unique<CoreDataStack>(StoreType::sqlite, std::shared_ptr<os::Model>(),
                                                std::nullopt, "none.store", false, done);
       },
       false},
      {"an in-memory stack without a folder",
       [&](auto done) {
         // Lives only until the stack is returned. That is long enough, as a synchronous load has
         // asked for its folder by then, and the next case finds the folder again.
         platform::files::testing::NoApplicationSupport noFolder;
         return std::make_unique<CoreDataStack>(StoreType::memory, historyModel(), std::nullopt,
                                                "memory.store", false, done);
       },
       false},
      {"an in-memory stack with a folder",
       [&](auto done) {
         return std::make_unique<CoreDataStack>(StoreType::memory, historyModel(), std::nullopt,
                                                "memory.store", false, done);
       },
       true},
      {"an unsafe group identifier",
       [&](auto done) {
         // Joined to a parent folder as it stands, this name would lead out of it. The stack is
         // expected to fail to load instead.
         return std::make_unique<CoreDataStack>(StoreType::sqlite, historyModel(),
                                                std::string("../escape"), "group.store", false,
                                                done);
       },
       false},
  };
  // Counts the failed cases so far and must match the size of the log, which all cases share.
  // After the folderless in-memory case it is 3; the in-memory case that loads adds no line, so
  // the last case must bring both to 4.
  size_t failures = 0;
  for (const auto& c : cases) {
    Completion completion;
    auto stack = c.make(completion.handler());
    ASSERT_TRUE(completion.ran) << c.name;
    EXPECT_EQ(stack->isLoaded(), c.loads) << c.name;
    EXPECT_EQ(completion.result->isSuccess(), c.loads) << c.name;
    EXPECT_EQ(stack->loadError().has_value(), !c.loads) << c.name;
    if (c.loads) continue;
    ++failures;
    // The completion gets the same general error whatever went wrong; the particular cause is kept
    // in loadError().
    EXPECT_TRUE(isStoreCreationFailure(completion.result->failureError())) << c.name;
    // One line each, naming the store.
    ASSERT_EQ(systemLog.entries().size(), failures) << c.name;
    EXPECT_NE(systemLog.entries().back().message.find(stack->storeName()), std::string::npos);
    // A stack that failed to load still hands out a view context, and it is the save that reports
    // the missing store.
    auto saved = stack->mainContext()->save();
    EXPECT_EQ(saved.isFailure() ? saved.error()->message() : "", "store unavailable") << c.name;
  }
  // No file was made in memory, nor for the stacks without a model.
  EXPECT_FALSE(fs::exists(home.path() / "apps" / "org.stilora.tests" / "Library" /
                          "Application Support" / "memory.store"));
  // This stack was of the SQLite type and had a folder, so a file would lie here if the load had
  // got as far as creating one.
  EXPECT_FALSE(fs::exists(home.path() / "apps" / "org.stilora.tests" / "Library" /
                          "Application Support" / "none.store"));
}

TEST_F(CoreDataStackTest, AFailedLoadLeavesTheFileAsItWasAndSavesNothing) {
  const fs::path folder = *platform::files::applicationSupport();
  // A store of a model that the new one cannot be brought forward from: an
  // attribute changed its type.
  auto other = historyModel();
  other->entityNamed("TextRecord")->attributeNamed("result")->attributeType =
      os::AttributeType::integer64AttributeType;
  {
    // Scoped so that this stack is destroyed before its file is copied and opened with the other
    // model. Loading it also creates the folder that the two files below are written into.
    CoreDataStack old(StoreType::sqlite, other, std::nullopt, "incompatible.store", false);
    ASSERT_TRUE(old.isLoaded());
  }
  std::string noise(4096, '\0');
  // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (auto& c : noise) c = static_cast<char>(random());
  std::ofstream(folder / "random.store", std::ios::binary) << noise;
  // The wording matters: the log line is searched for "diary" further down, to show that file
  // contents do not leak into it.
  std::ofstream(folder / "text.store") << "Dear diary, my secret is safe.\n";

  for (const char* name : {"random.store", "text.store", "incompatible.store"}) {
    const fs::path file = folder / name;
    // Copied before the stack touches the file, and kept outside the store folder, as the
    // reference for the byte comparison at the end.
    const fs::path copy = home.path() / (std::string(name) + ".before");
    fs::copy_file(file, copy);
    // Earlier rounds have logged their own failures, so only the growth by one is checked.
    const size_t logged = systemLog.entries().size();

    Completion completion;
    CoreDataStack stack(StoreType::sqlite, historyModel(), std::nullopt, name, false,
                        completion.handler());
    ASSERT_TRUE(completion.ran);
    EXPECT_TRUE(isStoreCreationFailure(completion.result->failureError())) << name;
    EXPECT_FALSE(stack.isLoaded());
    ASSERT_TRUE(stack.loadError());

    ASSERT_EQ(systemLog.entries().size(), logged + 1) << name;
    const std::string line = systemLog.entries().back().message;
    EXPECT_NE(line.find(name), std::string::npos) << line;
    // The logged cause and loadError() come from the same error, so the message must appear word
    // for word.
    EXPECT_NE(line.find(stack.loadError()->message()), std::string::npos) << line;
    EXPECT_EQ(line.find("diary"), std::string::npos) << line;
    // The line may name the store but must not give the folder it lies in.
    EXPECT_EQ(line.find(home.path().string()), std::string::npos) << line;

    auto context = stack.mainContext();
    auto record = context->insertNewObject("TextRecord");
    // Either outcome of the insert is accepted, but an object that was created must take the
    // value. It then leaves the context with a change to save.
    EXPECT_TRUE(record.isFailure() || record.successValue()->setValue("result", "r"));
    for (const auto& outcome :
         {context->save(), context->fetch(os::FetchRequest("TextRecord")).map([](auto&&) {})}) {
      ASSERT_TRUE(outcome.isFailure()) << name;
      EXPECT_EQ(outcome.error()->message(), "store unavailable");
      EXPECT_EQ(os::ObjectStoreError::codeOf(*outcome.error()),
                os::ObjectStoreErrorCode::storeUnavailable);
    }
    EXPECT_EQ(
        platform::files::testing::runCommand("cmp '" + file.string() + "' '" + copy.string() + "'")
            .status,
        0)
        << name;
    // SQLite keeps its write-ahead log beside the database under this suffix; a refused store must
    // not leave one behind, even while the stack is alive.
    EXPECT_FALSE(fs::exists(folder / (std::string(name) + "-wal")));
  }
}

TEST_F(CoreDataStackTest, ViewTasksRunOnMain) {
  // Passes no completion. The default is an empty function, which the load checks for before
  // calling.
  CoreDataStack stack(StoreType::sqlite, historyModel(), std::nullopt, "view.store", false);
  // On main: inline, before returning, without a hop.
  bool ran = false;
  // Needs no running loop, because the stack calls the block directly when already on main. A
  // plain bool is enough for the same reason.
  stack.performViewTask([&](const std::shared_ptr<Context>& context) {
    EXPECT_TRUE(platform::dispatch::RunLoop::isMainThread());
    EXPECT_EQ(context, stack.mainContext());
    ran = true;
  });
  EXPECT_TRUE(ran);

  // From a queue: a synchronous hop that main serves while it runs its loop.
  platform::dispatch::SerialQueue queue("stack-test");
  // Atomic because they are shared between the queue's thread and main.
  std::atomic<bool> ranOnMain{false}, returned{false};
  queue.async([&] {
    stack.performViewTask([&](const std::shared_ptr<Context>& context) {
      ranOnMain = platform::dispatch::RunLoop::isMainThread() && context == stack.mainContext();
    });
    // Set after performViewTask() has come back, which shows that the call waits for its block.
    returned = true;
  });
  // Main has to run its loop here, or the hop from the queue would never be served. When
  // `returned` is true the block has already run, so `ranOnMain` is final.
  EXPECT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return returned.load(); }, 30));
  EXPECT_TRUE(ranOnMain);
}

TEST_F(CoreDataStackTest, BackgroundTasksSaveThroughTheirOwnContext) {
  testing::registerRecordClasses();
  CoreDataStack stack(StoreType::sqlite, historyModel(), std::nullopt, "background.store", false);
  std::atomic<bool> done{false};
  std::atomic<bool> offMain{false};
  stack.performBackgroundTask([&](const std::shared_ptr<Context>& context) {
    // Tests both halves of the promise: a thread other than main, and a context other than the
    // shared view context.
    offMain = !platform::dispatch::RunLoop::isMainThread() && context != stack.mainContext();
    auto record = context->insertNewObject("TextRecord").successValue();
    record->setValue("result", "r");
    record->setValue("createdAt", os::Date{1});
    EXPECT_TRUE(context->save().isSuccess());
    // Comes last, so main does not leave its loop until the save is over and `offMain` is set.
    done = true;
  });
  // Keeps this frame alive while the task uses the locals it captured by reference.
  EXPECT_TRUE(platform::dispatch::RunLoop::main().runUntil([&] { return done.load(); }, 30));
  EXPECT_TRUE(offMain);
  // Asks the file itself, so the row must have been written and not merely held in a context. The
  // saved TextRecord is counted in the TranslationRecord table.
  EXPECT_EQ(sqlite3(*stack.storeURL(), "SELECT count(*) FROM TranslationRecord"), "1");
}

TEST(ModelBuildersTest, AttributesAndRelationships) {
  auto attribute = attributeDescription("title", os::AttributeType::stringAttributeType,
                                        std::string("NSString"), false, "untitled");
  EXPECT_EQ(attribute->name, "title");
  EXPECT_EQ(attribute->attributeType, os::AttributeType::stringAttributeType);
  EXPECT_EQ(attribute->attributeValueClassName, "NSString");
  EXPECT_FALSE(attribute->isOptional);
  EXPECT_EQ(attribute->defaultValue, os::Value("untitled"));
  auto plain =
      attributeDescription("count", os::AttributeType::integer32AttributeType, std::nullopt, true);
  // Leaving out the class name gives an absent value, while leaving out the default gives a null
  // Value.
  EXPECT_EQ(plain->attributeValueClassName, std::nullopt);
  EXPECT_TRUE(plain->defaultValue.isNull());

  auto transcript = os::Entity::make("Transcript");
  auto utterance = os::Entity::make("TranscriptUtterance");
  auto utterances = relationship(*transcript, utterance, "utterances", 0,
                                 os::DeleteRule::cascadeDeleteRule, true);
  // The destination is held weakly, so `utterance` has to stay alive in the test for this lock to
  // succeed.
  EXPECT_EQ(utterances->destinationEntity.lock(), utterance);
  EXPECT_EQ(utterances->maxCount, 0);
  // A maximum count of 0 makes the relationship to-many.
  EXPECT_TRUE(utterances->isToMany());
  EXPECT_EQ(utterances->deleteRule, os::DeleteRule::cascadeDeleteRule);
  // Not part of any entity until it is added.
  EXPECT_EQ(utterances->entity(), nullptr);
  // The builder is given the transcript but does not attach anything to it; addRelationship()
  // below sets both the list entry and the owner.
  EXPECT_TRUE(transcript->relationships().empty());
  transcript->addRelationship(utterances);
  EXPECT_EQ(utterances->entity(), transcript);
}

}  // namespace
}  // namespace foundationkit
