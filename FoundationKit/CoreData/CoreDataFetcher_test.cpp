// The typed fetcher on a model shaped like the translation history.

#include "FoundationKit/CoreData/CoreDataFetcher.h"

#include <gtest/gtest.h>

#include "FoundationKit/CoreData/CoreDataStack.h"
#include "FoundationKit/CoreData/testing/RecordModels.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

namespace os = platform::objectstore;
using testing::historyModel;
using testing::sqlite3;
using testing::TextRecord;
using testing::TranslationRecord;
using testing::Unmodelled;
using testing::WebsiteRecord;

// Null when the error wraps some other type; otherwise get narrows the result to one case.
const CoreDataError* coreDataError(const platform::Error& error) {
  return error.as<CoreDataError>();
}

// Gives each test its own SQLite store in a temporary home and a fetcher that sorts text records
// newest first. Work queued on the main context waits for runUntilIdle, which is how the last test
// can tell that a completion was not called at once.
class CoreDataFetcherTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  void SetUp() override { testing::registerRecordClasses(); }

  // A text record with the required values; not saved.
  std::shared_ptr<TextRecord> text(const std::string& source, double createdAt) {
    auto record = texts
                      .create([&](const std::shared_ptr<TextRecord>& r) {
                        r->setValue("source", source);
                        r->setValue("result", "result of " + source);
                        r->setValue("createdAt", os::Date{createdAt});
                      })
                      .successValue();
    return record;
  }

  // Queries the store file directly and not through the context, so it shows what has been saved,
  // whatever is still pending in memory.
  std::string stored(const std::string& sql) { return sqlite3(*stack.storeURL(), sql); }

  std::vector<std::string> sources(const std::vector<std::shared_ptr<TextRecord>>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r->source());
    return out;
  }

  // Members are built in this order and destroyed in reverse: the stack needs the home, and the
  // fetcher needs the stack's context.
  platform::files::testing::TemporaryHome home;
  CoreDataStack stack{CoreDataStack::StoreType::sqlite, historyModel(), std::nullopt,
                      "history.store", false};
  CoreDataFetcher<TextRecord> texts{stack.mainContext(),
                                    TranslationRecord::defaultSortDescriptors()};
};

TEST_F(CoreDataFetcherTest, FetchesByAttributeAndInDefaultOrder) {
  // Dates 1, 3, 2 are neither ascending nor descending, so insertion order cannot pass for a
  // sorted result.
  text("cat", 1);
  text("dog", 3);
  text("cat", 2);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());

  // Newest first, the records' default order.
  EXPECT_EQ(sources(texts.all().successValue()), (std::vector<std::string>{"dog", "cat", "cat"}));
  auto cats = texts.all("source", "cat").successValue();
  ASSERT_EQ(cats.size(), 2u);
  for (const auto& cat : cats) EXPECT_EQ(cat->source(), "cat");
  // The comparison is case-sensitive, so "Cat" matches neither "cat" record.
  EXPECT_TRUE(texts.all("source", "Cat").successValue().empty());
  // An order passed in replaces the fetcher's default and is not added to it.
  EXPECT_EQ(sources(texts.all(std::vector<os::SortDescriptor>{{"createdAt", true}}).successValue()),
            (std::vector<std::string>{"cat", "cat", "dog"}));
  // A key path the model does not have is a fetch error, not an empty list.
  EXPECT_TRUE(texts.all("colour", "red").isFailure());

  // Fetching the abstract parent returns its children as their own classes.
  CoreDataFetcher<TranslationRecord> records(stack.mainContext());
  // This fetcher was given no order, so only the count and the classes are checked.
  auto all = records.all().successValue();
  EXPECT_EQ(all.size(), 3u);
  for (const auto& r : all) EXPECT_NE(std::dynamic_pointer_cast<TextRecord>(r), nullptr);
  // Inserting the abstract entity fails.
  EXPECT_TRUE(records.create().isFailure());
}

TEST_F(CoreDataFetcherTest, FirstFindAndCreateFailures) {
  // An empty store: `first` names the whole class, fetches use the bare name.
  auto none = texts.first(RequestConfig{});
  // The empty configuration has no predicate, so the failure comes from the store having no rows.
  ASSERT_TRUE(none.isFailure());
  ASSERT_NE(coreDataError(none.failureError()), nullptr);
  EXPECT_EQ(coreDataError(none.failureError())->get<CoreDataError::EntityNotFound>()->entity,
            "FoundationKitTests.TextRecord");
  EXPECT_EQ(texts.fetchRequest({}).entityName, "TextRecord");
  EXPECT_EQ(entityName<TextRecord>(), "TextRecord");

  // Constructing the fetcher works, as it only makes the class known by name. The failure comes in
  // create, when the model is asked for the entity, before anything is inserted.
  CoreDataFetcher<Unmodelled> unmodelled(stack.mainContext());
  auto created = unmodelled.create();
  ASSERT_TRUE(created.isFailure());
  EXPECT_EQ(coreDataError(created.failureError())
                ->get<CoreDataError::EntityDescriptionNotFound>()
                ->entity,
            "FoundationKitTests.Unmodelled");
  EXPECT_EQ(entityDescription<Unmodelled>(*stack.mainContext()), nullptr);
  EXPECT_EQ(entityDescription<TextRecord>(*stack.mainContext())->name, "TextRecord");

  auto record = text("cat", 1);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  // The same pointer comes back, not a second object for the row.
  EXPECT_EQ(texts.find(record->objectID()).successValue(), record);
  // An object of another class.
  CoreDataFetcher<WebsiteRecord> websites(stack.mainContext());
  // The object exists but is not a WebsiteRecord. Here find answers entityNotFound, whereas all
  // and create report a failed cast as an object of another class.
  auto wrongClass = websites.find(record->objectID());
  ASSERT_TRUE(wrongClass.isFailure());
  EXPECT_EQ(coreDataError(wrongClass.failureError())->get<CoreDataError::EntityNotFound>()->entity,
            "FoundationKitTests.WebsiteRecord");
  // A row that is not there.
  os::ObjectId missing = record->objectID();
  // Only one row has been saved, so a number 1000 past it belongs to no row.
  missing.row += 1000;
  EXPECT_TRUE(texts.find(missing).isFailure());
}

TEST_F(CoreDataFetcherTest, FirstOrCreateChangesAnExistingObjectWithoutInserting) {
  auto cat = text("cat", 1);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());

  int built = 0;
  auto found = texts.firstOrCreate("source", "cat", [&](const std::shared_ptr<TextRecord>& r) {
    ++built;
    r->setValue("target", "Katze");
  });
  // The builder ran once on the object already there, which now counts as updated and not as
  // inserted.
  EXPECT_EQ(found.successValue(), cat);
  EXPECT_EQ(built, 1);
  EXPECT_TRUE(stack.mainContext()->insertedObjects().empty());
  EXPECT_TRUE(cat->isUpdated());

  // No "dog" exists yet, so the builder gets a new object. It has to set the source itself,
  // because the value searched for is not copied into the object.
  auto dog = texts.firstOrCreate("source", "dog", [&](const std::shared_ptr<TextRecord>& r) {
    ++built;
    r->setValue("source", "dog");
    r->setValue("result", "Hund");
    r->setValue("createdAt", os::Date{2});
  });
  EXPECT_EQ(built, 2);
  EXPECT_TRUE(dog.successValue()->isInserted());
  // A fetch error is dropped: a new object all the same.
  auto fromError = texts.firstOrCreate("colour", "red");
  EXPECT_TRUE(fromError.successValue()->isInserted());
  // Made without a builder, this object lacks the required values, so it has to go before the save
  // below.
  stack.mainContext()->deleteObject(fromError.successValue());

  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  // "dog" was given no target, so nothing follows its bar. The object inserted and deleted between
  // saves leaves no row.
  EXPECT_EQ(stored("SELECT source, target FROM TranslationRecord ORDER BY source"),
            "cat|Katze\ndog|");
}

TEST_F(CoreDataFetcherTest, DeletesAndBatchDeletes) {
  auto cat = text("cat", 1);
  auto dog = text("dog", 2);
  auto cow = text("cow", 3);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());

  // "SELF IN" an empty list deletes nothing.
  texts.delete_(CoreDataFetcher<TextRecord>::Objects{});
  EXPECT_FALSE(stack.mainContext()->hasChanges());
  // A single object is wrapped in a list and deleted through the same "SELF IN" fetch as many
  // would be.
  texts.delete_(dog);
  EXPECT_TRUE(dog->isDeleted());
  EXPECT_FALSE(cat->isDeleted());
  // Deleted but not saved: fetches leave it out, the file still has it.
  EXPECT_EQ(sources(texts.all().successValue()), (std::vector<std::string>{"cow", "cat"}));
  EXPECT_EQ(stored("SELECT count(*) FROM TranslationRecord"), "3");
  // A predicate the model cannot answer throws, and deletes nothing.
  RequestConfig unknown;
  unknown.predicate = predicate("colour", os::Value("red"), PredicateOperator::equal);
  EXPECT_THROW(texts.delete_(unknown), platform::Error);
  // The one entry is still "dog": the fetch failed before any object was marked for deletion.
  EXPECT_EQ(stack.mainContext()->deletedObjects().size(), 1u);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  EXPECT_EQ(stored("SELECT group_concat(source) FROM TranslationRecord"), "cat,cow");

  RequestConfig cows;
  cows.predicate = predicate("source", os::Value("cow"), PredicateOperator::equal);
  // No save follows, as the row leaves the file at once. The context is then reset, so the record
  // pointers obtained earlier are no longer registered with it.
  texts.batchDelete(cows);
  EXPECT_TRUE(stack.mainContext()->registeredObjects().empty());
  EXPECT_EQ(stored("SELECT group_concat(source) FROM TranslationRecord"), "cat");
  EXPECT_THROW(texts.batchDelete(unknown), platform::Error);

  // Unlike the batch form, this only marks the objects in the context, so the file changes with
  // the save that follows.
  texts.deleteAll();
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  EXPECT_EQ(stored("SELECT count(*) FROM TranslationRecord"), "0");
  EXPECT_EQ(stored("PRAGMA integrity_check"), "ok");
}

TEST_F(CoreDataFetcherTest, TrimmingSeesUnsavedChangesBeforeTheLimit) {
  text("old", 1);
  auto middle = text("middle", 2);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  RequestConfig newest;
  newest.sortDescriptors = {{"createdAt", false}};
  newest.fetchLimit = 1;

  // Of the saved dates 1 and 2, newest first with a limit of one gives 2.
  EXPECT_EQ(texts.first(newest).successValue(), middle);
  // Not saved, yet its date 3 puts it ahead of the stored rows in the next fetch.
  auto fresh = text("fresh", 3);
  EXPECT_EQ(texts.first(newest).successValue(), fresh);
  stack.mainContext()->deleteObject(fresh);
  stack.mainContext()->deleteObject(middle);
  // Both deletions are unsaved, so the file still has "middle" as its newest row. Were the limit
  // of one applied to the file's rows first, that row would be taken and then dropped, leaving
  // nothing; "old" shows that pending changes count before the limit.
  EXPECT_EQ(texts.first(newest).successValue()->source(), "old");
  EXPECT_EQ(texts.all(newest).successValue().size(), 1u);
}

TEST_F(CoreDataFetcherTest, CompletionFormsRunLaterOnTheContextsQueue) {
  text("cat", 1);
  text("dog", 2);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());

  std::vector<std::string> order;
  texts.all([&](const platform::Result<CoreDataFetcher<TextRecord>::Objects>& r) {
    order.push_back("all:" + std::to_string(r.successValue().size()));
  });
  texts.all("source", "cat", [&](const auto& r) {
    order.push_back("cats:" + std::to_string(r.successValue().size()));
  });
  texts.first("source", "dog", [&](const platform::Result<std::shared_ptr<TextRecord>>& r) {
    order.push_back("first:" + r.successValue()->source());
  });
  texts.all(std::vector<os::SortDescriptor>{{"createdAt", true}}, [&](const auto& r) {
    order.push_back("sorted:" + r.successValue().front()->source());
  });
  // The calls are made on the main thread, but the completions are queued all the same and none
  // has run yet.
  EXPECT_TRUE(order.empty());
  runUntilIdle();
  // The results arrive in the order in which the four requests were queued.
  EXPECT_EQ(order, (std::vector<std::string>{"all:2", "cats:1", "first:dog", "sorted:cat"}));

  // A background context's fetcher answers on that context's queue.
  auto background = stack.container()->newBackgroundContext();
  CoreDataFetcher<TextRecord> backgroundTexts(background);
  // Starts as true so that a completion that never runs fails the test instead of passing it.
  bool onMain = true;
  size_t count = 0;
  backgroundTexts.all(RequestConfig{}, [&](const auto& r) {
    onMain = platform::dispatch::RunLoop::isMainThread();
    count = r.successValue().size();
  });
  // The two variables are captured by reference, so the background work has to be over before they
  // are read.
  runUntilIdle();
  EXPECT_FALSE(onMain);
  EXPECT_EQ(count, 2u);
}

}  // namespace
}  // namespace foundationkit
