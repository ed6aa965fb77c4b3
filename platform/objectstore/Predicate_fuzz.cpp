// Builds predicates of random shapes and values from the input and checks the
// compiler on a small in-memory store: a predicate that the SQL side accepts
// gives the same objects there as judged in memory, one it rejects is
// rejected in memory too, and no text value ever appears in a statement.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/objectstore/Container.h"

namespace {

using namespace platform::objectstore;

// Every text value starts with this byte, which no SQL text of the store
// contains, so a value that reached the SQL text would show.
constexpr char kMark = '\x01';

// Sets just the name and type; whatever else an attribute holds keeps its default.
std::shared_ptr<Attribute> attribute(const char* name, AttributeType type) {
  auto a = std::make_shared<Attribute>();
  a->name = name;
  a->attributeType = type;
  return a;
}

// Holds the objects for the life of the process. The target compares fetched objects with these by
// address, so the same instances must stay alive between inputs.
struct Store {
  std::unique_ptr<Container> container;
  std::vector<std::shared_ptr<ManagedObject>> items, people;
  std::vector<std::string> statements;
};

// Built on the first call and not deleted, so every input runs against the same saved objects.
// Nothing after the setup may change them, or the outcome would depend on which inputs ran before.
Store& store() {
  static Store* s = [] {
    auto* s = new Store();
    auto person = Entity::make("Person");
    person->addAttribute(attribute("name", AttributeType::stringAttributeType));
    auto item = Entity::make("Item");
    item->addAttribute(attribute("name", AttributeType::stringAttributeType));
    item->addAttribute(attribute("count", AttributeType::integer64AttributeType));
    item->addAttribute(attribute("price", AttributeType::doubleAttributeType));
    item->addAttribute(attribute("flag", AttributeType::booleanAttributeType));
    auto special = Entity::make("Special");
    item->setSubentities({special});
    auto owner = std::make_shared<Relationship>();
    owner->name = "owner";
    owner->destinationEntity = person;
    auto items = std::make_shared<Relationship>();
    items->name = "items";
    // Zero makes this the to-many side, while owner keeps the default and is used as a to-one.
    // That is why the key path "owner.items" below does not end in something comparable.
    items->maxCount = 0;
    items->destinationEntity = item;
    owner->inverseRelationship = items;
    items->inverseRelationship = owner;
    item->addRelationship(owner);
    person->addRelationship(items);
    auto model = std::make_shared<Model>();
    model->entities = {person, item, special};
    s->container = std::make_unique<Container>("fuzz", model);
    StoreDescription description;
    description.type = StoreDescription::StoreType::inMemory;
    s->container->persistentStoreDescriptions = {description};
    s->container->loadPersistentStores({});
    auto context = s->container->viewContext();
    // Picked for text comparison: "ß" and "SS" are equal under full case folding, "ab" and "aß"
    // start with "a", and "\xff" is not valid UTF-8.
    const char* names[] = {"a", "A", "ß", "SS", "ab", "", "\xff", "aß"};
    for (const char* name : {"a", "B"}) {
      auto p = context->insertNewObject("Person").successValue();
      p->setValue("name", std::string(1, kMark) + name);
      s->people.push_back(p);
    }
    // 2^53 is where doubles stop representing every integer, so it and the int64 maximum test
    // comparing integers with reals. The value 1 occurs twice, and the fifth item has no count.
    const Value counts[] = {Value(0),  Value(1),
                            Value(-1), Value(int64_t{1} << 53),
                            Value(),   Value(std::numeric_limits<int64_t>::max()),
                            Value(10), Value(1)};
    const Value prices[] = {Value(0.5),      Value(),    Value(-2.0),
                            Value(HUGE_VAL), Value(1.0), Value(9007199254740992.0),
                            Value(),         Value(0.0)};
    for (int i = 0; i < 8; ++i) {
      // Items 2 and 5 are of the subentity. The fetch asks for "Item", yet all eight are judged in
      // memory, so it has to return subentity objects as well.
      auto x = context->insertNewObject(i % 3 == 2 ? "Special" : "Item").successValue();
      // Item 5 has no name at all, which differs from an empty one.
      x->setValue("name", i == 5 ? Value() : Value(std::string(1, kMark) + names[i]));
      x->setValue("count", counts[i]);
      x->setValue("price", prices[i]);
      // Items 3 and 7 have no flag; of the others, even ones are true and odd ones false.
      x->setValue("flag", i % 4 == 3 ? Value() : Value(i % 2 == 0));
      // Items 1, 4 and 7 stay without an owner, so that paths through "owner" also meet an absent
      // relationship.
      if (i % 3 != 1) x->setObject("owner", s->people[i % 2]);
      s->items.push_back(x);
    }
    // Saving lets later fetches be answered by SQL; unsaved objects would be judged in memory, and
    // the two sides would no longer be independent.
    context->save();
    // The captured pointer stays valid because the store is never freed. The text is copied
    // because a string_view does not own its characters.
    s->container->persistentStoreCoordinator()->setStatementObserver(
        [s](std::string_view sql) { s->statements.emplace_back(sql); });
    return s;
  }();
  return *s;
}

// Reads past the end give 0, so input of any length builds a complete predicate: empty input gives
// the constant true. The bytes are not copied and must outlive the reader.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One byte picks the type and the next ones the content. Remainders 4 and 5 both give text, which
// makes it the most frequent type.
Value value(Reader& in) {
  static const char* alphabet[] = {"a", "A", "ß", "S", "s", "b", "\xff", ""};
  switch (in.next() % 6) {
    case 0:
      return Value();
    case 1: {
      const int64_t ints[] = {0,
                              1,
                              -1,
                              10,
                              int64_t{1} << 53,
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min(),
                              2};
      return Value(ints[in.next() % 8]);
    }
    case 2: {
      // 9007199254740993 has no exact double and rounds to 2^53, so it equals a stored count and a
      // stored price. NaN is not even equal to itself, and both sides must treat it alike.
      const double reals[] = {0.5, 1.0, -2.0, HUGE_VAL, -HUGE_VAL, 9007199254740993.0, 1e-300, NAN};
      return Value(reals[in.next() % 8]);
    }
    case 3:
      return Value(in.next() % 2 == 0);
    default: {
      // The mark comes first and nowhere else, here and in the stored names, so CONTAINS on a name
      // can match only at its start: mark plus "a" is found in mark plus "ab".
      std::string text(1, kMark);
      const int length = in.next() % 4;
      for (int i = 0; i < length; ++i) text += alphabet[in.next() % 8];
      return Value(text);
    }
  }
}

// Groups may appear at depths 0 to 3. Deeper, the remainder is moved into 3 to 7, which always
// means a comparison, so recursion ends at depth 4 with at most 81 leaves (three children on each
// of four levels).
Predicate predicate(Reader& in, int depth) {
  const uint8_t kind = in.next();
  switch (depth > 3 ? 3 + kind % 5 : kind % 8) {
    case 0:
      return Predicate::constant(in.next() % 2 == 0);
    case 1:
    case 2: {
      std::vector<Predicate> children;
      // Zero children is allowed and produces the empty AND and OR.
      const int count = in.next() % 4;
      for (int i = 0; i < count; ++i) children.push_back(predicate(in, depth + 1));
      return kind % 8 == 1 ? Predicate::andPredicate(children) : Predicate::orPredicate(children);
    }
    default:
      break;
  }
  // The last two must be rejected: "nothing" is not in the model and "owner.items" ends in a
  // to-many relationship.
  static const char* keys[] = {"name",
                               "count",
                               "price",
                               "flag",
                               "owner",
                               "SELF",
                               "owner.name",
                               "entity.name",
                               "name.description",
                               "count.description",
                               "price.description",
                               "flag.description",
                               "nothing",
                               "owner.items"};
  const std::string key = keys[in.next() % 14];
  // The modulus equals the number of operators; an operator added to the enum is not drawn until
  // it grows too.
  const auto op = static_cast<ComparisonOperator>(in.next() % 8);
  const bool caseInsensitive = in.next() % 2;
  Argument argument;
  const Store& s = store();
  // The argument is drawn without regard to key or operator, so many pairs do not fit, such as an
  // order comparison with a list. Both sides have to reject the same ones.
  switch (in.next() % 5) {
    case 0:
    case 1:
      argument = value(in);
      break;
    case 2: {
      std::vector<Value> list;
      const int count = in.next() % 5;
      for (int i = 0; i < count; ++i) list.push_back(value(in));
      argument = list;
      break;
    }
    case 3: {
      const uint8_t pick = in.next() % 11;
      // 0 to 7 pick an item, 8 and 9 a person, 10 a null pointer. The null still selects the
      // object alternative of the argument, which is not the same as an absent Value.
      argument = pick < 8 ? s.items[pick] : pick < 10 ? s.people[pick - 8] : nullptr;
      break;
    }
    default: {
      ObjectList list;
      const int count = in.next() % 4;
      for (int i = 0; i < count; ++i) {
        const uint8_t pick = in.next() % 10;
        // Lists may repeat an object or mix items and people, but hold no null.
        list.push_back(pick < 8 ? s.items[pick] : s.people[pick - 8]);
      }
      argument = list;
      break;
    }
  }
  return Predicate::comparison(key, op, argument, caseInsensitive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Store& s = store();
  Reader in(data, size);
  const Predicate p = predicate(in, 0);
  auto context = s.container->viewContext();
  // The observer keeps appending across inputs, so the list is emptied just before the fetch.
  // Statements run while judging in memory would count as well.
  s.statements.clear();
  FetchRequest request("Item");
  request.predicate = p;
  auto fetched = context->fetch(request);

  std::set<const ManagedObject*> inMemory;
  bool rejected = false;
  for (const auto& item : s.items) {
    auto judged = p.evaluate(item);
    // One failing item marks the whole predicate as rejected, just as a fetch fails as a whole.
    if (judged.isFailure()) {
      rejected = true;
      break;
    }
    if (judged.successValue()) inMemory.insert(item.get());
  }
  // Catches both directions: a fetch that fails although every item could be judged, and one that
  // succeeds although some item could not.
  if (fetched.isFailure() != rejected) std::abort();
  if (!rejected) {
    // Sets are compared because the request has no sort order. Equality of addresses relies on the
    // context returning the instances it already holds.
    std::set<const ManagedObject*> inSql;
    for (const auto& object : fetched.successValue()) inSql.insert(object.get());
    if (inSql != inMemory) std::abort();
  } else if (!s.statements.empty()) {
    std::abort();  // a rejected predicate ran SQL
  }
  for (const auto& sql : s.statements)
    if (sql.find(kMark) != std::string::npos) std::abort();
  return 0;
}
