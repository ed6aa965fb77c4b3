// The predicate builders: their operators, their shapes, and the same
// objects whether a context judges unsaved objects or the store answers.

#include "FoundationKit/CoreData/PredicateBuilders.h"

#include <gtest/gtest.h>

#include <set>

#include "FoundationKit/CoreData/CoreDataFetcher.h"
#include "FoundationKit/CoreData/CoreDataStack.h"
#include "FoundationKit/CoreData/testing/RecordModels.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

namespace os = platform::objectstore;
using testing::historyModel;
using testing::TextRecord;

// Each pair is checked both ways, so the texts must be distinct as well as right: if two operators
// shared a text, parsing would fail for one of them.
TEST(PredicateOperatorTest, RawValues) {
  const std::pair<PredicateOperator, std::string_view> cases[] = {
      {PredicateOperator::and_, "AND"},
      {PredicateOperator::or_, "OR"},
      {PredicateOperator::in, "IN"},
      {PredicateOperator::equal, "=="},
      {PredicateOperator::notEqual, "!="},
      {PredicateOperator::greaterThan, ">"},
      {PredicateOperator::greaterThanOrEqual, ">="},
      {PredicateOperator::lessThan, "<"},
      {PredicateOperator::lessThanOrEqual, "<="},
  };
  for (const auto& [op, text] : cases) {
    EXPECT_EQ(toString(op), text);
    EXPECT_EQ(predicateOperatorFromString(text), op) << text;
  }
  // Parsing does not swap characters, fold case or trim spaces: "=<", "and" and " ==" are all
  // refused.
  for (std::string_view other : {"=<", "=>", "=", "and", "in", " ==", ""})
    EXPECT_EQ(predicateOperatorFromString(other), std::nullopt) << other;
  // AND and OR join predicates; with a key path and a value they make no
  // predicate.
  EXPECT_THROW(predicate("source", os::Value("x"), PredicateOperator::and_), std::invalid_argument);
  EXPECT_THROW(predicate("source", os::Value("x"), PredicateOperator::or_), std::invalid_argument);
}

// Looks only at the built trees, with no context or store, so a failure here points to the
// builders and not to how a fetch evaluates them.
TEST(PredicateShapeTest, CaseInsensitiveSearchesAndCompounds) {
  auto contains = caseInsensitiveSearchContains("Ann", {"name", "note"});
  ASSERT_EQ(contains.kind(), os::Predicate::Kind::disjunction);
  // The test stops here on a wrong size, because the loop below indexes both entries.
  ASSERT_EQ(contains.subpredicates().size(), 2u);
  const char* keyPaths[] = {"name.description", "note.description"};
  for (size_t i = 0; i < 2; ++i) {
    const auto& c = contains.subpredicates()[i].comparisonValue();
    EXPECT_EQ(c.keyPath, keyPaths[i]);
    EXPECT_EQ(c.op, os::ComparisonOperator::contains);
    EXPECT_TRUE(c.caseInsensitive);
    // `std::get` throws if the argument holds a list, so this also shows that a single text is
    // passed as a plain value.
    EXPECT_EQ(std::get<os::Value>(c.argument), os::Value("Ann"));
  }
  auto in = caseInsensitiveSearchIn({"a", "b"}, {"source"});
  EXPECT_EQ(in.subpredicates()[0].comparisonValue().op, os::ComparisonOperator::in);
  EXPECT_EQ(std::get<std::vector<os::Value>>(in.subpredicates()[0].comparisonValue().argument),
            (std::vector<os::Value>{"a", "b"}));
  auto none = caseInsensitiveSearchEqual("x", {});
  EXPECT_EQ(none.kind(), os::Predicate::Kind::disjunction);
  EXPECT_TRUE(none.subpredicates().empty());

  auto a = predicate("source", os::Value("a"), PredicateOperator::equal);
  auto b = predicate("target", os::Value("b"), PredicateOperator::notEqual);
  auto both = a + b;
  auto either = a | b;
  EXPECT_EQ(both.kind(), os::Predicate::Kind::conjunction);
  EXPECT_EQ(either.kind(), os::Predicate::Kind::disjunction);
  EXPECT_EQ(both.subpredicates()[0].comparisonValue().keyPath, "source");
  EXPECT_EQ(either.subpredicates()[1].comparisonValue().keyPath, "target");
}

class PredicateBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::registerRecordClasses();
    // The columns are source, target and createdAt. The sources are all different, so a set of
    // sources names the records exactly, and the dates 1 to 8 let the comparison cases pick rows
    // by number.
    const char* rows[][3] = {
        {"straße", "Street", "1"},     {"STRASSE", "road", "2"},
        {"École", "school", "3"},      {"ÉCOLE", "SCHOOL", "4"},
        {"100%", "percent_sign", "5"}, {"a_b", "under", "6"},
        {"back\\slash", "", "7"},      {"'); DROP TABLE x;--", "sql", "8"},
    };
    for (const auto& row : rows) {
      auto record = texts.create().successValue();
      record->setValue("source", row[0]);
      record->setValue("target", row[1]);
      // `result` and `createdAt` are required and have no default in the model, so each record is
      // given both before a save.
      record->setValue("result", row[0]);
      record->setValue("createdAt", os::Date{std::stod(row[2])});
    }
    // A text with a NUL byte inside.
    auto nul = texts.create().successValue();
    // The length is given because a plain C string would end at the NUL, leaving "nul"; all 8
    // bytes count.
    nul->setValue("source", std::string("nul\0byte", 8));
    nul->setValue("result", "nul");
    nul->setValue("target", "n");
    nul->setValue("createdAt", os::Date{9});
  }

  // Reduces the fetched records to their sources, which makes the comparison independent of order.
  // A failed fetch marks the test as failed, prints the predicate and returns an empty set, so the
  // remaining cases still run.
  std::set<std::string> fetchSources(const os::Predicate& p) {
    RequestConfig config;
    config.predicate = p;
    auto found = texts.all(config);
    EXPECT_TRUE(found.isSuccess()) << p.predicateFormat();
    std::set<std::string> out;
    if (found.isSuccess())
      for (const auto& r : found.successValue()) out.insert(r->source());
    return out;
  }

  // Members are built in this order and destroyed in reverse: the fetcher takes its context from
  // the stack, so the stack comes first, and `home` outlives both.
  platform::files::testing::TemporaryHome home;
  CoreDataStack stack{CoreDataStack::StoreType::sqlite, historyModel(), std::nullopt,
                      "history.store", false};
  CoreDataFetcher<TextRecord> texts{stack.mainContext()};
};

// Runs one table twice, before and after the save, so in-memory evaluation and the store must
// agree on each case, down to case folding and wildcards.
TEST_F(PredicateBuildersTest, UnsavedAndSavedGiveTheSameObjects) {
  using Set = std::set<std::string>;
  const std::string nul("nul\0byte", 8);
  struct Case {
    const char* name;
    os::Predicate predicate;
    Set sources;
  };
  // Some results take tracing. Folding turns ß into ss, so "STRASSE" finds "straße" too. "_" finds
  // "100%" through its target "percent_sign". In "not equal", dates above 6 leave rows 7, 8 and 9,
  // and row 7 drops out for its empty target. In "+ is AND", two sources fold to "strasse" but
  // only one has the target "road". In "| is OR", the target test is exact, so "school" gives
  // "École" and not "ÉCOLE", whose target is "SCHOOL".
  const Case cases[] = {
      {"full case folding",
       caseInsensitiveSearchEqual("STRASSE", {"source"}),
       {"straße", "STRASSE"}},
      {"equal is exact without the flag",
       predicate("source", os::Value("straße"), PredicateOperator::equal),
       {"straße"}},
      {"contains with É", caseInsensitiveSearchContains("É", {"source"}), {"École", "ÉCOLE"}},
      {"contains over several key paths",
       caseInsensitiveSearchContains("school", {"source", "target"}),
       {"École", "ÉCOLE"}},
      {"% is no wildcard", caseInsensitiveSearchContains("%", {"source"}), {"100%"}},
      {"_ is no wildcard",
       caseInsensitiveSearchContains("_", {"source", "target"}),
       {"a_b", "100%"}},
      {"a backslash", caseInsensitiveSearchContains("\\", {"source"}), {"back\\slash"}},
      {"SQL text is a value",
       predicate("source", os::Value("'); DROP TABLE x;--"), PredicateOperator::equal),
       {"'); DROP TABLE x;--"}},
      {"a NUL byte", predicate("source", os::Value(nul), PredicateOperator::equal), {nul}},
      {"in, folded",
       caseInsensitiveSearchIn({"école", "A_B"}, {"source"}),
       {"École", "ÉCOLE", "a_b"}},
      {"in, exact",
       predicate("source", os::Argument(std::vector<os::Value>{"École", "x"}),
                 PredicateOperator::in),
       {"École"}},
      {"greater than a date",
       predicate("createdAt", os::Value(os::Date{7}), PredicateOperator::greaterThan),
       {"'); DROP TABLE x;--", nul}},
      {"at most",
       predicate("createdAt", os::Value(os::Date{2}), PredicateOperator::lessThanOrEqual),
       {"straße", "STRASSE"}},
      {"at least",
       predicate("createdAt", os::Value(os::Date{8}), PredicateOperator::greaterThanOrEqual),
       {"'); DROP TABLE x;--", nul}},
      {"less than",
       predicate("createdAt", os::Value(os::Date{2}), PredicateOperator::lessThan),
       {"straße"}},
      {"not equal",
       predicate("target", os::Value(""), PredicateOperator::notEqual) +
           predicate("createdAt", os::Value(os::Date{6}), PredicateOperator::greaterThan),
       {"'); DROP TABLE x;--", nul}},
      {"+ is AND",
       caseInsensitiveSearchEqual("strasse", {"source"}) +
           predicate("target", os::Value("road"), PredicateOperator::equal),
       {"STRASSE"}},
      {"| is OR",
       predicate("source", os::Value("a_b"), PredicateOperator::equal) |
           predicate("target", os::Value("school"), PredicateOperator::equal),
       {"a_b", "École"}},
      {"an empty OR matches nothing", caseInsensitiveSearchEqual("x", {}), {}},
  };
  // Unsaved: judged in memory.
  for (const auto& c : cases) EXPECT_EQ(fetchSources(c.predicate), c.sources) << c.name;
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  // The reset empties the context, so the second pass cannot be answered from the objects just
  // created.
  stack.mainContext()->reset();
  // Saved: answered by the store.
  for (const auto& c : cases) EXPECT_EQ(fetchSources(c.predicate), c.sources) << c.name;
}

// Puts 40,002 texts into a single IN comparison and expects the same answer in memory and from the
// store.
TEST_F(PredicateBuildersTest, InListsOfFortyThousandTexts) {
  std::vector<std::string> many;
  for (int i = 0; i < 40000; ++i) many.push_back("text " + std::to_string(i));
  // Only the two texts added here can match: no source reads "text 0" to "text 39999". Folded,
  // "ÉCOLE" finds two records and "a_B" finds "a_b", which makes three.
  many.push_back("ÉCOLE");
  many.push_back("a_B");
  const std::set<std::string> expected = {"École", "ÉCOLE", "a_b"};
  EXPECT_EQ(fetchSources(caseInsensitiveSearchIn(many, {"source"})), expected);
  ASSERT_TRUE(stack.mainContext()->save().isSuccess());
  stack.mainContext()->reset();
  EXPECT_EQ(fetchSources(caseInsensitiveSearchIn(many, {"source"})), expected);
}

}  // namespace
}  // namespace foundationkit
