// Predicates give the same objects judged in memory (unsaved) and in SQL
// (saved), compare text with full case folding, take IN lists of any length,
// and never put a value into SQL text.
#include "platform/objectstore/Predicate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "platform/files/testing/TemporaryHome.h"
#include "platform/objectstore/Container.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/testing/Fixtures.h"

namespace platform::objectstore {
namespace {

using testing::makeAttribute;
using Op = ComparisonOperator;
using Object = std::shared_ptr<ManagedObject>;
namespace fs = std::filesystem;

// Items of every attribute type, each with an optional owner.
std::shared_ptr<Model> itemModel() {
  using T = AttributeType;
  auto person = Entity::make("Person");
  person->addAttribute(makeAttribute("name", T::stringAttributeType, false));
  auto item = Entity::make("Item");
  item->addAttribute(makeAttribute("name", T::stringAttributeType, false));
  item->addAttribute(makeAttribute("count", T::integer64AttributeType, true));
  item->addAttribute(makeAttribute("price", T::doubleAttributeType, true));
  item->addAttribute(makeAttribute("flag", T::booleanAttributeType, true));
  item->addAttribute(makeAttribute("when", T::dateAttributeType, true));
  item->addAttribute(makeAttribute("blob", T::binaryDataAttributeType, true));
  auto special = Entity::make("SpecialItem");
  special->addAttribute(makeAttribute("extra", T::stringAttributeType, true));
  // A fetch of "Item" also returns SpecialItem objects, which the expected lists below count on.
  item->setSubentities({special});
  // The number is the maximum count: 1 makes owner a to-one relationship and 0 makes items a
  // to-many one.
  auto owner = testing::makeRelationship(person, "owner", 1, DeleteRule::nullifyDeleteRule, true);
  auto items = testing::makeRelationship(item, "items", 0, DeleteRule::nullifyDeleteRule, true);
  testing::makeInverses(owner, items);
  item->addRelationship(owner);
  person->addRelationship(items);
  auto model = std::make_shared<Model>();
  model->entities = {person, item, special};
  return model;
}

// One row of the table below. A Value left as {} is absent, and special selects the SpecialItem
// entity instead of Item.
struct ItemData {
  const char* name;
  Value count, price, flag, when, blob;
  int owner;  // index into the people, -1 for none
  bool special = false;
};

// The names identify the rows in the expected lists, so they must stay distinct, and a new or
// changed row affects each case it matches. {} means an absent value, while Bytes{} is present but
// empty. "STRASSE" and "straße" are equal only under full case folding, and the count 2^53 is at
// the limit of exact integers in a double.
const ItemData kItems[] = {
    {"alpha", 1, 1.5, true, Date{100}, Bytes{1, 2}, 0},
    {"Beta", 2, 2.0, false, Date{200}, Bytes{}, 1},
    {"STRASSE", 10, {}, {}, {}, {}, -1},
    {"straße", -5, 1e10, true, Date{-50.5}, Bytes{0}, 0, true},
    {"CAFÉ", int64_t{1} << 53, -0.25, false, Date{1e9}, Bytes{255}, 1},
    {"café au lait", {}, 3.0, {}, Date{300}, {}, -1, true},
    {"", 0, 0.0, false, Date{0}, Bytes{9, 9}, 0},
};
// The owner numbers in the rows above index this list, so its order matters.
const char* kPeople[] = {"Ann", "bob"};

class PredicateTest : public ::testing::Test {
 protected:
  // Inserts the items into `context` without saving.
  void insertItems(Context& context) {
    // Starts afresh, so that people[i] and items[i] match row i of their tables; the cases pick
    // objects by these positions.
    people.clear();
    items.clear();
    // People come first because the items refer to them by position.
    for (const char* name : kPeople) {
      auto person = context.insertNewObject("Person").successValue();
      person->setValue("name", name);
      people.push_back(person);
    }
    for (const auto& data : kItems) {
      auto item = context.insertNewObject(data.special ? "SpecialItem" : "Item").successValue();
      item->setValue("name", data.name);
      item->setValue("count", data.count);
      item->setValue("price", data.price);
      item->setValue("flag", data.flag);
      item->setValue("when", data.when);
      item->setValue("blob", data.blob);
      // A row with -1 leaves the relationship unset, which the nil and absent-owner cases need.
      if (data.owner >= 0) item->setObject("owner", people[data.owner]);
      items.push_back(item);
    }
  }

  // Turns a fetch result into a sorted list of names. A failed fetch becomes a single "error: ..."
  // entry, so the comparison in a test shows the message instead of reading a result that is not
  // there.
  static std::vector<std::string> names(const Result<std::vector<Object>>& fetched) {
    std::vector<std::string> out;
    if (fetched.isFailure()) return {"error: " + fetched.failureError().message()};
    for (const auto& object : fetched.successValue())
      out.push_back(object->stringValue("name").value_or("?"));
    // Fetches here have no sort order, so the names are put into byte order: the empty name first,
    // then capitals before small letters.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Gives an expected list the same byte order as names(), so cases may list their names in any
  // order.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // Members are built in this order and destroyed in reverse: the file path needs the home
  // directory, the container needs the path, and the objects go before the container, which goes
  // before the directory.
  files::testing::TemporaryHome home;
  fs::path file = home.path() / "items.store";
  std::unique_ptr<Container> container = testing::loadedContainer(itemModel(), file);
  std::vector<Object> people, items;
};

// The predicate is made by a function because some cases need objects that exist only once the
// items are inserted. It is called twice, once for each way of judging.
struct PredicateCase {
  const char* name;
  std::function<Predicate(const std::vector<Object>& people, const std::vector<Object>& items)>
      make;
  std::vector<std::string> expected;
};

// Shortens the tables below; a Value, a list of values, an object or an object list converts to
// the argument.
Predicate cmp(std::string key, Op op, Argument argument, bool ci = false) {
  return Predicate::comparison(std::move(key), op, std::move(argument), ci);
}

// Runs the same table twice: first on inserted but unsaved objects against the expected names,
// then after a save against the results of the first pass. A new case therefore covers both ways
// of judging.
TEST_F(PredicateTest, InMemoryAndSqlGiveTheSameObjects) {
  // Absent values explain several lists. "café au lait" has no count, so < and <= leave it out,
  // but != true on the flag keeps rows without a flag. Integers and doubles compare by number:
  // 2^53 is greater than 9007199254740991.0, and a price of 2.0 satisfies >= 2. CONTAINS "af"
  // finds only the lower-case name, since "CAFÉ" needs the case-insensitive form.
  const std::vector<PredicateCase> cases = {
      {"== text", [](auto&, auto&) { return cmp("name", Op::equalTo, Value("Beta")); }, {"Beta"}},
      {"==[c] text",
       [](auto&, auto&) { return cmp("name", Op::equalTo, Value("beta"), true); },
       {"Beta"}},
      {"\"STRASSE\" ==[c] \"straße\"",
       [](auto&, auto&) { return cmp("name", Op::equalTo, Value("straße"), true); },
       {"STRASSE", "straße"}},
      {"!= text",
       [](auto&, auto&) { return cmp("name", Op::notEqualTo, Value("alpha")); },
       {"", "Beta", "CAFÉ", "STRASSE", "café au lait", "straße"}},
      {"< integer",
       [](auto&, auto&) { return cmp("count", Op::lessThan, Value(2)); },
       {"", "alpha", "straße"}},
      {"<= integer with a double",
       [](auto&, auto&) { return cmp("count", Op::lessThanOrEqualTo, Value(2.0)); },
       {"", "Beta", "alpha", "straße"}},
      {"> integer near 2^53",
       [](auto&, auto&) { return cmp("count", Op::greaterThan, Value(9007199254740991.0)); },
       {"CAFÉ"}},
      {">= double",
       [](auto&, auto&) { return cmp("price", Op::greaterThanOrEqualTo, Value(2)); },
       {"Beta", "café au lait", "straße"}},
      {"== nil", [](auto&, auto&) { return cmp("price", Op::equalTo, Value()); }, {"STRASSE"}},
      {"!= nil",
       [](auto&, auto&) { return cmp("count", Op::notEqualTo, Value()); },
       {"", "Beta", "CAFÉ", "STRASSE", "alpha", "straße"}},
      {"!= value keeps absent values",
       [](auto&, auto&) { return cmp("flag", Op::notEqualTo, Value(true)); },
       {"", "Beta", "CAFÉ", "STRASSE", "café au lait"}},
      {"< nil matches nothing",
       [](auto&, auto&) { return cmp("count", Op::lessThan, Value()); },
       {}},
      {"Boolean",
       [](auto&, auto&) { return cmp("flag", Op::equalTo, Value(true)); },
       {"alpha", "straße"}},
      {"date",
       [](auto&, auto&) { return cmp("when", Op::lessThan, Value(Date{100})); },
       {"", "straße"}},
      {"bytes",
       [](auto&, auto&) { return cmp("blob", Op::greaterThan, Value(Bytes{1})); },
       {"", "CAFÉ", "alpha"}},
      {"empty bytes are not absent",
       [](auto&, auto&) { return cmp("blob", Op::equalTo, Value(Bytes{})); },
       {"Beta"}},
      {"IN",
       [](auto&, auto&) {
         // The absent entry must neither match a row nor spoil the list. In plain SQL, a NULL in
         // an IN list turns a non-match into NULL instead of false.
         return cmp("name", Op::in, std::vector<Value>{Value("alpha"), Value("CAFÉ"), Value()});
       },
       {"CAFÉ", "alpha"}},
      {"IN[c]",
       [](auto&, auto&) {
         // Folding applies to the whole text: "café" equals "CAFÉ" but not "café au lait", which
         // CONTAINS would find.
         return cmp("name", Op::in, std::vector<Value>{Value("ALPHA"), Value("café")}, true);
       },
       {"CAFÉ", "alpha"}},
      {"IN over numbers",
       [](auto&, auto&) {
         // 10.0 matches the integer count 10 of "STRASSE", and 1 matches "alpha". The Boolean
         // entry must be accepted beside the numbers, or the fetch would fail.
         return cmp("count", Op::in, std::vector<Value>{Value(1), Value(10.0), Value(true)});
       },
       {"STRASSE", "alpha"}},
      {"CONTAINS",
       [](auto&, auto&) { return cmp("name", Op::contains, Value("af")); },
       {"café au lait"}},
      {"CONTAINS[c] with É",
       [](auto&, auto&) { return cmp("name", Op::contains, Value("É"), true); },
       {"CAFÉ", "café au lait"}},
      {"CONTAINS[c] across ß",
       [](auto&, auto&) { return cmp("name", Op::contains, Value("SS"), true); },
       {"STRASSE", "straße"}},
      {"CONTAINS of nothing",
       [](auto&, auto&) { return cmp("name", Op::contains, Value("")); },
       {"", "Beta", "CAFÉ", "STRASSE", "alpha", "café au lait", "straße"}},
      {".description of an integer",
       [](auto&, auto&) { return cmp("count.description", Op::contains, Value("1")); },
       {"CAFÉ", "STRASSE", "alpha"}},
      {".description of a Boolean",
       [](auto&, auto&) { return cmp("flag.description", Op::equalTo, Value("0")); },
       {"", "Beta", "CAFÉ"}},
      {".description of a date",
       [](auto&, auto&) { return cmp("when.description", Op::contains, Value("2001-09-09")); },
       {"CAFÉ"}},
      {".description of a double",
       [](auto&, auto&) { return cmp("price.description", Op::equalTo, Value("-0.25")); },
       {"CAFÉ"}},
      {".description of text",
       [](auto&, auto&) { return cmp("name.description", Op::contains, Value("ca"), true); },
       {"CAFÉ", "café au lait"}},
      {"key path through a to-one relationship",
       [](auto&, auto&) { return cmp("owner.name", Op::equalTo, Value("ann"), true); },
       {"", "alpha", "straße"}},
      {"key path through an absent relationship",
       [](auto&, auto&) { return cmp("owner.name", Op::equalTo, Value()); },
       {"STRASSE", "café au lait"}},
      {"relationship == object",
       [](auto& people, auto&) { return cmp("owner", Op::equalTo, people[1]); },
       {"Beta", "CAFÉ"}},
      {"relationship != object",
       [](auto& people, auto&) { return cmp("owner", Op::notEqualTo, people[1]); },
       {"", "STRASSE", "alpha", "café au lait", "straße"}},
      {"relationship == nil",
       [](auto&, auto&) { return cmp("owner", Op::equalTo, Value()); },
       {"STRASSE", "café au lait"}},
      {"relationship IN objects",
       [](auto& people, auto&) { return cmp("owner", Op::in, ObjectList{people[0]}); },
       {"", "alpha", "straße"}},
      {"SELF IN objects",
       [](auto&, auto& items) {
         // Rows 1 and 4 of the item table, counted from 0.
         return cmp("SELF", Op::in, ObjectList{items[1], items[4]});
       },
       {"Beta", "CAFÉ"}},
      {"SELF IN nothing", [](auto&, auto&) { return cmp("SELF", Op::in, ObjectList{}); }, {}},
      {"SELF == object",
       [](auto&, auto& items) { return cmp("SELF", Op::equalTo, items[2]); },
       {"STRASSE"}},
      {"entity.name",
       [](auto&, auto&) { return cmp("entity.name", Op::equalTo, Value("SpecialItem")); },
       {"café au lait", "straße"}},
      {"AND",
       [](auto&, auto&) {
         // The flag is false for "Beta", "CAFÉ" and the empty name; the last has count 0 and drops
         // out on the second condition.
         return Predicate::andPredicate(
             {cmp("flag", Op::equalTo, Value(false)), cmp("count", Op::greaterThan, Value(0))});
       },
       {"Beta", "CAFÉ"}},
      {"OR",
       [](auto&, auto&) {
         // "alpha" matches by name and "STRASSE" because it is the one row without a price, so
         // each branch adds one object.
         return Predicate::orPredicate(
             {cmp("name", Op::equalTo, Value("alpha")), cmp("price", Op::equalTo, Value())});
       },
       {"STRASSE", "alpha"}},
      {"empty AND is true",
       [](auto&, auto&) { return Predicate::andPredicate({}); },
       {"", "Beta", "CAFÉ", "STRASSE", "alpha", "café au lait", "straße"}},
      {"empty OR is false", [](auto&, auto&) { return Predicate::orPredicate({}); }, {}},
      {"nested",
       [](auto& people, auto&) {
         // The inner OR takes the three rows owned by the first person and the two without an
         // owner. The constant changes nothing, and the last condition removes the empty name,
         // which leaves four.
         return Predicate::andPredicate(
             {Predicate::orPredicate(
                  {cmp("owner", Op::equalTo, people[0]), cmp("owner", Op::equalTo, Value())}),
              Predicate::constant(true), cmp("name", Op::notEqualTo, Value(""))});
       },
       {"STRASSE", "alpha", "café au lait", "straße"}},
  };

  // Unsaved: every object is judged in memory.
  auto context = container->viewContext();
  // The objects are only pending at this point; the store file has none of them yet, so the first
  // pass cannot be answered from SQL.
  insertItems(*context);
  std::vector<std::vector<std::string>> unsaved;
  for (const auto& c : cases) {
    FetchRequest request("Item");
    request.predicate = c.make(people, items);
    unsaved.push_back(names(context->fetch(request)));
    // Checked with EXPECT, so one wrong case does not hide the others. The result is kept even
    // then, and the SQL pass is compared with what memory really gave.
    EXPECT_EQ(unsaved.back(), sorted(c.expected)) << c.name << " (in memory)";
  }
  // The second context sees only what has been saved, so going on after a failed save would just
  // make nearly every case fail.
  ASSERT_TRUE(context->save().isSuccess());

  // Saved: a fresh context answers from SQL alone, with constants that are
  // objects of another context.
  auto fresh = container->newBackgroundContext();
  // The block uses locals by reference, so it must have finished when this call returns.
  fresh->performAndWait([&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      FetchRequest request("Item");
      request.predicate = cases[i].make(people, items);
      // Compared with the in-memory result and not with the expected list: a failure here alone
      // means that the two ways of judging disagree.
      EXPECT_EQ(names(fresh->fetch(request)), unsaved[i]) << cases[i].name << " (SQL)";
    }
  });
}

// Calls evaluate directly, without a fetch or a save, on "alpha", whose owner is "Ann".
TEST_F(PredicateTest, EvaluateJudgesOneObject) {
  auto context = container->viewContext();
  insertItems(*context);
  EXPECT_EQ(cmp("name", Op::equalTo, Value("alpha")).evaluate(items[0]).successValue(), true);
  // A key path that exists but does not match gives a successful false.
  EXPECT_EQ(cmp("owner.name", Op::equalTo, Value("bob")).evaluate(items[0]).successValue(), false);
  // An attribute the entity lacks gives a failure, which callers must tell apart from false.
  EXPECT_TRUE(cmp("nothing", Op::equalTo, Value(1)).evaluate(items[0]).isFailure());
}

// Checks lists far longer than the 32766 parameters SQLite allows in one statement by default, so
// a list cannot simply be bound with one parameter per value.
TEST_F(PredicateTest, InListsOfAnyLength) {
  auto context = container->viewContext();
  // The names run from item0 to item99 and the counts from 0 to 99; the totals below are derived
  // from this.
  for (int i = 0; i < 100; ++i) {
    auto item = context->insertNewObject("Item").successValue();
    item->setValue("name", "item" + std::to_string(i));
    item->setValue("count", i);
  }
  ASSERT_TRUE(context->save().isSuccess());
  std::vector<Value> values;
  // Adds 20000 even-numbered names, of which only item0 to item98 exist. The next loop adds 20000
  // that match nothing.
  for (int i = 0; i < 40000; i += 2) values.push_back(Value("item" + std::to_string(i)));
  for (int i = 0; i < 20000; ++i) values.push_back(Value("none" + std::to_string(i)));
  ASSERT_EQ(values.size(), 40000u);
  FetchRequest request("Item");
  request.predicate = cmp("name", Op::in, values);
  context->reset();
  // The even numbers from 0 to 98 make 50 matches.
  EXPECT_EQ(context->count(request).successValue(), 50);
  // A list of texts against a number attribute is a type error, not a match.
  FetchRequest wrong("Item");
  wrong.predicate = cmp("count", Op::in, values);
  EXPECT_TRUE(context->fetch(wrong).isFailure());
  std::vector<Value> numbers;
  // Multiples of 3 up to 119997, most of them beyond the stored counts.
  for (int i = 0; i < 40000; ++i) numbers.push_back(Value(i * 3));
  FetchRequest byCount("Item");
  byCount.predicate = cmp("count", Op::in, numbers);
  // The multiples of 3 from 0 to 99 are 99 / 3 + 1 = 34.
  EXPECT_EQ(context->count(byCount).successValue(), 34);
}

// Every request in this test must be refused while it is checked against the model, before a
// statement runs. The observer is set after the container has loaded, so statements from opening
// the store are not recorded.
TEST_F(PredicateTest, UnusablePredicatesFailBeforeAnySql) {
  std::vector<std::string> statements;
  std::mutex mutex;
  container->persistentStoreCoordinator()->setStatementObserver([&](std::string_view sql) {
    // The lock allows the observer to be called on a thread other than the test's; the final check
    // takes it too.
    std::lock_guard lock(mutex);
    statements.emplace_back(sql);
  });
  auto context = container->viewContext();
  // In order: an unknown attribute, the same through a relationship, a suffix that is not
  // supported, text against a number, CONTAINS on a number (allowed only through .description), IN
  // without a list, an order comparison on a relationship, a relationship compared with text, and
  // SQL inside a key path, which must fail as an unknown name.
  const Predicate bad[] = {
      cmp("nickname", Op::equalTo, Value("x")),
      cmp("owner.nickname", Op::equalTo, Value("x")),
      cmp("name.length", Op::equalTo, Value(1)),
      cmp("name", Op::equalTo, Value(1)),
      cmp("count", Op::contains, Value("1")),
      cmp("name", Op::in, Value("x")),
      cmp("owner", Op::lessThan, Value()),
      cmp("owner", Op::equalTo, Value("Ann")),
      cmp("name\"; DROP TABLE Item; --", Op::equalTo, Value("x")),
  };
  for (const auto& predicate : bad) {
    FetchRequest request("Item");
    request.predicate = predicate;
    auto fetched = context->fetch(request);
    // ASSERT and not EXPECT, because the next check reads the error, which exists only on failure.
    ASSERT_TRUE(fetched.isFailure()) << predicate.predicateFormat();
    // The code shows that the request itself was refused, as opposed to an error from the
    // database.
    EXPECT_EQ(ObjectStoreError::codeOf(fetched.failureError()),
              ObjectStoreErrorCode::invalidRequest);
  }
  FetchRequest items("Person");
  items.predicate = cmp("items", Op::equalTo, Value());  // to-many key paths are not supported
  EXPECT_TRUE(context->fetch(items).isFailure());
  FetchRequest unsortable("Item");
  // Sorting has the same limit: a relationship has no order, so it cannot be a sort key.
  unsortable.sortDescriptors = {{"owner", true}};
  EXPECT_TRUE(context->fetch(unsortable).isFailure());
  std::lock_guard lock(mutex);
  // Covers all the fetches above, including the to-many and the sorting one. The message is
  // evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(statements.empty()) << statements.front();
}

TEST_F(PredicateTest, ValuesAreStoredAndFoundLiterallyAndNeverReachSqlText) {
  // Holds a quote that would end an SQL literal, the LIKE wildcards, a backslash and a zero byte.
  // The explicit length 3 is needed because a plain C string would end at the zero byte and store
  // only "a".
  const std::string hostile[] = {"'); DROP TABLE x;--", "%", "_", "\\", std::string("a\0b", 3),
                                 "100% _sure_ \\o/"};
  std::vector<std::string> statements;
  std::mutex mutex;
  // Set before the inserts, so the statements of the save are checked as well as those of the
  // fetches.
  container->persistentStoreCoordinator()->setStatementObserver([&](std::string_view sql) {
    std::lock_guard lock(mutex);
    statements.emplace_back(sql);
  });
  auto context = container->viewContext();
  for (const auto& text : hostile) {
    auto item = context->insertNewObject("Item").successValue();
    item->setValue("name", text);
  }
  // A control row that contains none of the texts above; it would turn up if % were treated as a
  // wildcard.
  auto plain = context->insertNewObject("Item").successValue();
  plain->setValue("name", "plain text");
  ASSERT_TRUE(context->save().isSuccess());
  context->reset();
  for (const auto& text : hostile) {
    SCOPED_TRACE(testing::fileBytes(file).empty() ? "" : text);
    FetchRequest equal("Item");
    equal.predicate = cmp("name", Op::equalTo, Value(text));
    auto found = context->fetch(equal).successValue();
    // Exactly one row, since the stored names are all different and equality must not treat any
    // character specially.
    ASSERT_EQ(found.size(), 1u);
    // Compares the full text, so a value cut at its zero byte would fail here.
    EXPECT_EQ(found[0]->stringValue("name"), text);
    // LIKE would take % and _ for wildcards; CONTAINS finds only the text.
    FetchRequest contains("Item");
    // The number of hits is not fixed: "%", "_" and "\" are also found in the last text of the
    // list. So the test checks that each hit really contains the text and that the control row is
    // absent.
    contains.predicate = cmp("name", Op::contains, Value(text), true);
    std::vector<std::string> hits;
    const auto fetched = context->fetch(contains);
    ASSERT_TRUE(fetched.isSuccess());
    for (const auto& object : fetched.successValue()) hits.push_back(*object->stringValue("name"));
    for (const auto& hit : hits) EXPECT_NE(hit.find(text), std::string::npos);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), "plain text"), 0);
  }
  // Queries the file without going through the container. One row, the name with DROP in it, shows
  // that the table still exists and that the text was stored as data; no name equals 'x'.
  EXPECT_EQ(
      testing::sqlite3(file, "SELECT count(*) FROM Item WHERE name = 'x' OR name LIKE '%DROP%';"),
      "1\n");
  std::lock_guard lock(mutex);
  // Without this, the loop would pass on an empty list and prove nothing.
  ASSERT_FALSE(statements.empty());
  for (const auto& sql : statements) {
    // The one-character values also occur in names such as "_id"; the
    // distinctive ones must not appear.
    for (const std::string& text : {std::string("DROP"), std::string("100%"),
                                    std::string("a\0b", 3), std::string("plain text")})
      EXPECT_EQ(sql.find(text), std::string::npos) << sql;
  }
}

// Two predicates of the same shape but with different values, and lists of different length, must
// lead to the same SELECT text.
TEST_F(PredicateTest, SqlTextDependsOnlyOnThePredicatesShape) {
  std::vector<std::string> statements;
  container->persistentStoreCoordinator()->setStatementObserver(
      [&](std::string_view sql) { statements.emplace_back(sql); });
  auto context = container->viewContext();
  // Runs one fetch and returns only its SELECT statements. The shared list is cleared first, so
  // nothing from the load or the previous run is mixed in.
  auto run = [&](Value a, std::vector<Value> list) {
    statements.clear();
    FetchRequest request("Item");
    request.predicate = Predicate::andPredicate(
        {cmp("name", Op::equalTo, std::move(a), true), cmp("name", Op::in, std::move(list))});
    EXPECT_TRUE(context->fetch(request).isSuccess());
    std::vector<std::string> selects;
    for (const auto& sql : statements)
      if (sql.starts_with("SELECT")) selects.push_back(sql);
    return selects;
  };
  const auto first = run(Value("a"), {Value("x")});
  // Three entries against one in the first run: SQL with one placeholder per list value would
  // differ here.
  const auto second = run(Value("something else"), {Value("y"), Value("z"), Value("w")});
  // Requires that a SELECT was seen at all; otherwise two empty lists would compare as equal.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace platform::objectstore
