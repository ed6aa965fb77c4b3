/*
 * Checks what the observer reports by recording every callback as one Call and comparing the whole
 * sequence at the end of a test. The fixture opens a SQLite stack in a temporary home, and its
 * helpers insert text records and create an enabled observer that appends to the shared calls
 * vector. A test inserts or changes objects, saves, and expects one entry per save of the observed
 * context, so an extra or missing callback fails it as well as a wrong list.
 */
#include "FoundationKit/CoreData/ContextObserver.h"

#include <gtest/gtest.h>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "FoundationKit/CoreData/CoreDataStack.h"
#include "FoundationKit/CoreData/testing/RecordModels.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

namespace os = platform::objectstore;
using testing::historyModel;
using testing::TextRecord;
using testing::Unmodelled;
using testing::WebsiteRecord;

// One call of `didChange`: the sources of each list, or absent.
struct Call {
  using List = std::optional<std::vector<std::string>>;
  List inserted, updated, deleted;
  friend bool operator==(const Call&, const Call&) = default;
};

// Keeps absent apart from empty, and sorts the sources so that the order of objects within a save
// does not matter.
Call::List sourcesOf(const ContextObserver<TextRecord>::Objects& objects) {
  if (!objects) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& r : *objects) out.push_back(r->source());
  std::sort(out.begin(), out.end());
  return out;
}

// GoogleTest uses this to print a failed comparison, for example "[cat dog ] absent absent".
std::ostream& operator<<(std::ostream& out, const Call& call) {
  auto list = [&](const Call::List& l) {
    if (!l) return std::string("absent");
    std::string s = "[";
    for (const auto& x : *l) s += x + " ";
    return s + "]";
  };
  return out << list(call.inserted) << " " << list(call.updated) << " " << list(call.deleted);
}

class ContextObserverTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::registerRecordClasses(); }

  // Fills in the record but does not save it; nothing is reported until the caller saves the
  // context.
  std::shared_ptr<TextRecord> text(CoreDataStack& in, const std::string& source) {
    CoreDataFetcher<TextRecord> texts(in.mainContext());
    return texts
        .create([&](const std::shared_ptr<TextRecord>& r) {
          r->setValue("source", source);
          r->setValue("result", "r");
          r->setValue("createdAt", os::Date{1});
        })
        .successValue();
  }

  // The callback captures the fixture, so tests keep the returned observer in a local variable
  // that goes away before the fixture does.
  std::shared_ptr<ContextObserver<TextRecord>> observer(
      std::optional<os::Predicate> predicate = std::nullopt) {
    return ContextObserver<TextRecord>::make(
        stack.mainContext(), std::move(predicate), true,
        [this](const auto& inserted, const auto& updated, const auto& deleted) {
          calls.push_back({sourcesOf(inserted), sourcesOf(updated), sourcesOf(deleted)});
        });
  }

  // Declared before the stack, so the temporary home exists when the stack is built and is removed
  // after it.
  platform::files::testing::TemporaryHome home;
  CoreDataStack stack{CoreDataStack::StoreType::sqlite, historyModel(), std::nullopt,
                      "history.store", false};
  std::vector<Call> calls;
};

TEST_F(ContextObserverTest, ReportsTheObjectsOfItsEntityAfterEachSave) {
  auto watching = observer();
  ASSERT_NE(watching, nullptr);
  using L = std::vector<std::string>;

  auto cat = text(stack, "cat");
  auto dog = text(stack, "dog");
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  // An update and a deletion in the same save arrive together, as one call with two lists.
  cat->setValue("target", "Katze");
  stack.mainContext()->deleteObject(dog);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  // A save of another entity's objects alone: three absent lists.
  auto site = stack.mainContext()->insertNewObject("WebsiteRecord").successValue();
  site->setValue("createdAt", os::Date{2});
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());

  EXPECT_EQ(calls, (std::vector<Call>{{L{"cat", "dog"}, std::nullopt, std::nullopt},
                                      {std::nullopt, L{"cat"}, L{"dog"}},
                                      {std::nullopt, std::nullopt, std::nullopt}}));

  // Disabled, or released: no more calls.
  calls.clear();
  watching->disable();
  // Saved while the observer is off. Enabling it again does not replay this save, so only "pig" is
  // expected below.
  text(stack, "cow");
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  watching->enable();
  text(stack, "pig");
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  // This was the only owner, so the observer is destroyed here and its destructor unregisters it.
  watching.reset();
  text(stack, "hen");
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  EXPECT_EQ(calls, (std::vector<Call>{{L{"pig"}, std::nullopt, std::nullopt}}));
}

TEST_F(ContextObserverTest, FiltersByPredicateAndCoordinator) {
  using L = std::vector<std::string>;
  auto watching = observer(predicate("source", os::Value("cat"), PredicateOperator::equal));
  text(stack, "cat");
  // Right entity, wrong source: the caller's predicate alone keeps it out of the list.
  text(stack, "dog");
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());

  // Saves of another store's context, or of another context of this store,
  // do not reach it.
  CoreDataStack other(CoreDataStack::StoreType::sqlite, historyModel(), std::nullopt, "other.store",
                      false);
  // This record would pass both the entity and the source condition, so only its origin can keep
  // it out.
  text(other, "cat");
  ASSERT_TRUE(other.mainContext()->save().isSuccess());
  auto background = stack.container()->newBackgroundContext();
  // The block has finished when this returns, so the background save is over before the calls are
  // compared.
  background->performAndWait([&] {
    auto r = CoreDataFetcher<TextRecord>(background).create().successValue();
    r->setValue("source", "cat");
    r->setValue("result", "r");
    r->setValue("createdAt", os::Date{1});
    EXPECT_TRUE(background->save().isSuccess());
  });

  EXPECT_EQ(calls, (std::vector<Call>{{L{"cat"}, std::nullopt, std::nullopt}}));
}

TEST_F(ContextObserverTest, NoObserverWithoutTheEntity) {
  // Asking for automatic enabling makes no difference, since the missing entity is noticed before
  // an observer is built.
  auto none = ContextObserver<Unmodelled>::make(stack.mainContext(), std::nullopt, true,
                                                [](const auto&, const auto&, const auto&) {});
  EXPECT_EQ(none, nullptr);
  // `observe` is made for the base class, whose entity no model has.
  auto cat = text(stack, "cat");
  EXPECT_EQ(observe(
                cat, [] {}, [] {}),
            nullptr);
  auto websites = ContextObserver<WebsiteRecord>::make(
      stack.mainContext(), std::nullopt, false, [](const auto&, const auto&, const auto&) {});
  // The entity exists, so an observer is made, but it stays off until enable is called.
  ASSERT_NE(websites, nullptr);
  EXPECT_FALSE(websites->isEnabled());
}

}  // namespace
}  // namespace foundationkit
