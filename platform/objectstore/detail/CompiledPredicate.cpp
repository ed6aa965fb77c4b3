/*
 * Turns predicates and sort keys, written with key path strings, into forms bound to the entities
 * and slots of one schema. compileNode walks the predicate tree, compileComparison checks a leaf,
 * and both value and object comparisons start from compileKeyPath. The first failure ends the
 * compilation and is passed up as the result. One counter travels by reference through the walk to
 * number the IN lists. describedValue is used later, at evaluation, for paths ending in
 * ".description".
 */
#include "platform/objectstore/detail/CompiledPredicate.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/detail/Coercion.h"
#include "platform/text/CaseMap.h"

namespace platform::objectstore::detail {
namespace {

Error requestError(std::string message, const EntityInfo& entity,
                   std::optional<std::string> key = std::nullopt) {
  return ObjectStoreError::make(ObjectStoreErrorCode::invalidRequest, std::move(message),
                                entity.name, std::move(key));
}

// Empty parts are kept, so "a..b" gives "a", "" and "b", and an empty path gives one empty part.
// The views point into the caller's string, which must outlive them.
std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// Brings a constant to the form the comparison works on: Booleans as
// integers, text case-folded for a case-insensitive comparison.
Value normalized(const Value& value, bool fold) {
  if (value.kind() == Value::Kind::boolean) return Value(int64_t{*value.asBool() ? 1 : 0});
  // ObjectGraph::matches folds the attribute's text with the same function, so a change to the
  // folding has to be made on both sides.
  if (fold && value.text()) return Value(text::caseFolded(*value.text()));
  return value;
}

// A ".description" path counts as text even on a number attribute, because describedValue turns
// the number into text before the comparison.
bool isTextPath(const CompiledPath& path) {
  return path.target == CompiledPath::Target::entityName || path.description ||
         (path.target == CompiledPath::Target::attribute &&
          categoryOf(path.type) == ValueCategory::text);
}

// Not meant for object paths: their type field keeps its default, so the answer would be text.
// compileComparison handles objects before it calls this.
ValueCategory categoryOfPath(const CompiledPath& path) {
  if (path.target == CompiledPath::Target::entityName || path.description)
    return ValueCategory::text;
  return categoryOf(path.type);
}

// The entity whose rows a to-one or SELF path's objects come from.
int objectEntityOf(const Schema& schema, const CompiledPath& path) {
  if (path.target == CompiledPath::Target::self) return path.entity;
  return schema.entities[path.entity].relationships[path.slot].destination;
}

// The raw pointer does not keep the object alive; the predicate that holds the shared pointer must
// outlast the compiled form. An entity name unknown to this schema leaves table at -1 and row at
// 0, so the constant can match only by address.
ObjectConstant objectConstant(const Schema& schema, const ManagedObject& object, int entity,
                              std::string_view storeIdentifier) {
  ObjectConstant constant;
  constant.object = &object;
  const ObjectId id = object.objectID();
  const EntityInfo* info = schema.entity(id.entityName);
  if (!info) return constant;
  constant.table = info->table;
  // The row is filled in only for a saved object of this store whose entity belongs under the
  // path's entity. Otherwise it stays 0, which ObjectGraph::matches takes as having no row to
  // compare.
  if (!id.temporary && id.storeIdentifier == storeIdentifier &&
      schema.isKindOf(info->index, entity))
    constant.row = id.row;
  return constant;
}

// Resolves the path first, since it decides whether the argument must be objects or values. The
// checks here establish what evaluation relies on: a value comparison other than IN leaves with
// exactly one entry in values, and an object == or != has either nullObject set or one entry in
// objects.
Result<CompiledComparison> compileComparison(const Schema& schema, int entity,
                                             const Predicate::Comparison& source,
                                             std::string_view storeIdentifier, int& inLists) {
  using R = Result<CompiledComparison>;
  const EntityInfo& info = schema.entities[entity];
  auto path = compileKeyPath(schema, entity, source.keyPath);
  if (path.isFailure()) return R::failure(path.failureError());
  CompiledComparison c;
  c.path = std::move(path.successValue());
  c.op = source.op;
  c.caseInsensitive = source.caseInsensitive;
  auto unusable = [&](const char* why) {
    return R::failure(
        requestError(std::string("unusable comparison: ") + why, info, source.keyPath));
  };

  if (c.path.isObject()) {
    const int target = objectEntityOf(schema, c.path);
    if (c.op == ComparisonOperator::equalTo || c.op == ComparisonOperator::notEqualTo) {
      if (const auto* object = std::get_if<std::shared_ptr<ManagedObject>>(&source.argument)) {
        // An empty object pointer and a null Value both express nil, and both end up as
        // nullObject.
        if (!*object) {
          c.nullObject = true;
        } else {
          c.objects.push_back(objectConstant(schema, **object, target, storeIdentifier));
        }
      } else if (const auto* value = std::get_if<Value>(&source.argument);
                 value && value->isNull()) {
        c.nullObject = true;
      } else {
        return unusable("an object key path compared with something that is not an object");
      }
    } else if (c.op == ComparisonOperator::in) {
      if (const auto* list = std::get_if<ObjectList>(&source.argument)) {
        // Empty pointers are dropped, so a nil entry in the list does not make IN match an unset
        // relationship.
        for (const auto& object : *list)
          if (object) c.objects.push_back(objectConstant(schema, *object, target, storeIdentifier));
      } else if (const auto* values = std::get_if<std::vector<Value>>(&source.argument);
                 !values || !values->empty()) {
        // An empty list of plain values does not get here. It is accepted as an empty list of
        // objects, and IN then matches nothing.
        return unusable("IN over objects needs a list of objects");
      }
      // Ordinals follow the order of the walk from left to right: two IN lists in a predicate get
      // 0 and 1, and the root's inListCount becomes 2.
      c.inList = inLists++;
    } else {
      return unusable("objects compare only with ==, != and IN");
    }
    return R::success(std::move(c));
  }

  const ValueCategory category = categoryOfPath(c.path);
  // Folding needs a text path as well as the flag; on a number path the flag has no effect on the
  // constants.
  const bool fold = c.caseInsensitive && isTextPath(c.path);
  if (c.op == ComparisonOperator::in) {
    const auto* values = std::get_if<std::vector<Value>>(&source.argument);
    if (!values) return unusable("IN needs a list of values");
    for (const auto& value : *values) {
      // Nil passes this check and stays in the list. The in-memory evaluation skips it there.
      if (!fitsCategory(category, value)) return unusable("a value of another type");
      c.values.push_back(normalized(value, fold));
    }
    c.inList = inLists++;
    return R::success(std::move(c));
  }
  const auto* value = std::get_if<Value>(&source.argument);
  if (!value) return unusable("a list where one value belongs");
  if (!fitsCategory(category, *value)) return unusable("a value of another type");
  // The category is that of the path, so CONTAINS also works on the ".description" of a number,
  // date or bytes attribute.
  if (c.op == ComparisonOperator::contains && category != ValueCategory::text)
    return unusable("CONTAINS needs text");
  c.values.push_back(normalized(*value, fold));
  return R::success(std::move(c));
}

// Recurses depth first and keeps the order of the children. A conjunction or disjunction without
// children compiles too; in memory the first is then true and the second false.
Result<CompiledPredicate> compileNode(const Schema& schema, int entity, const Predicate& predicate,
                                      std::string_view storeIdentifier, int& inLists) {
  using R = Result<CompiledPredicate>;
  CompiledPredicate out;
  out.kind = predicate.kind();
  switch (predicate.kind()) {
    case Predicate::Kind::constant:
      out.constant = predicate.constantValue();
      break;
    case Predicate::Kind::conjunction:
    case Predicate::Kind::disjunction:
      for (const auto& child : predicate.subpredicates()) {
        auto compiled = compileNode(schema, entity, child, storeIdentifier, inLists);
        if (compiled.isFailure()) return compiled;
        out.children.push_back(std::move(compiled.successValue()));
      }
      break;
    case Predicate::Kind::comparison: {
      auto compiled =
          compileComparison(schema, entity, predicate.comparisonValue(), storeIdentifier, inLists);
      if (compiled.isFailure()) return R::failure(compiled.failureError());
      // Copies of a compiled predicate share this comparison through the pointer, so changing it
      // through one copy would change the others.
      out.comparison = std::make_shared<CompiledComparison>(std::move(compiled.successValue()));
      break;
    }
  }
  return R::success(std::move(out));
}

std::string shortestDouble(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "0";
  return std::string(buffer, end);
}

}  // namespace

// Follows the path part by part, with current as the entity reached so far. For "department.name",
// the first part adds a hop and moves current to the destination; the second is found there as an
// attribute and becomes the slot. A path may end in an attribute, a to-one relationship,
// "entity.name" or an attribute's ".description".
Result<CompiledPath> compileKeyPath(const Schema& schema, int entity, std::string_view keyPath) {
  using R = Result<CompiledPath>;
  CompiledPath path;
  path.keyPath = std::string(keyPath);
  int current = entity;
  const auto parts = split(keyPath);
  // The error names the starting entity and the full path, not the part where the walk stopped.
  auto unknown = [&] {
    return R::failure(requestError("unknown key path", schema.entities[entity], path.keyPath));
  };
  // Recognized only as the whole path; in a longer path "SELF" is looked up like another property
  // name.
  if (keyPath == "SELF") {
    path.target = CompiledPath::Target::self;
    path.entity = entity;
    return R::success(std::move(path));
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const EntityInfo& info = schema.entities[current];
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    // Attributes are tried before relationships, and both before the special "entity.name", so a
    // property named "entity" in the model takes precedence.
    if (auto a = info.attributeByName.find(part); a != info.attributeByName.end()) {
      path.entity = current;
      path.slot = a->second;
      path.type = info.attributes[a->second].type;
      if (last) return R::success(std::move(path));
      // An attribute leads nowhere further, so the one part that may follow it is a closing
      // "description".
      if (i + 2 == parts.size() && parts[i + 1] == "description") {
        path.description = true;
        return R::success(std::move(path));
      }
      return unknown();
    }
    if (auto r = info.relationshipByName.find(part); r != info.relationshipByName.end()) {
      const RelationshipInfo& relationship = info.relationships[r->second];
      if (relationship.toMany) {
        return R::failure(requestError("to-many key paths are not supported",
                                       schema.entities[entity], path.keyPath));
      }
      // The last relationship becomes the target and is not added to hops, which hold just the
      // steps before the final property.
      if (last) {
        path.target = CompiledPath::Target::toOne;
        path.entity = current;
        path.slot = r->second;
        return R::success(std::move(path));
      }
      path.hops.push_back({current, r->second});
      current = relationship.destination;
      continue;
    }
    // Refers to the entity reached so far, so the form also works after hops, as in
    // "department.entity.name".
    if (part == "entity" && i + 2 == parts.size() && parts[i + 1] == "name") {
      path.target = CompiledPath::Target::entityName;
      path.entity = current;
      return R::success(std::move(path));
    }
    return unknown();
  }
  return unknown();
}

// The counter starts at 0 here and is shared by the whole tree, which keeps the ordinals unique
// within one compiled predicate. The total is stored on the root alone.
Result<CompiledPredicate> compilePredicate(const Schema& schema, int entity,
                                           const Predicate& predicate,
                                           std::string_view storeIdentifier) {
  int inLists = 0;
  auto compiled = compileNode(schema, entity, predicate, storeIdentifier, inLists);
  if (compiled.isFailure()) return compiled;
  CompiledPredicate root = compiled.successValue();
  root.inListCount = inLists;
  return Result<CompiledPredicate>::success(std::move(root));
}

Result<CompiledSort> compileSort(const Schema& schema, int entity, std::string_view keyPath,
                                 bool ascending) {
  using R = Result<CompiledSort>;
  auto path = compileKeyPath(schema, entity, keyPath);
  if (path.isFailure()) return R::failure(path.failureError());
  // ObjectGraph::read returns a null value for an object path, so sorting by one would make each
  // pair a tie.
  if (path.successValue().isObject())
    return R::failure(
        requestError("cannot sort by objects", schema.entities[entity], std::string(keyPath)));
  return R::success(CompiledSort{std::move(path.successValue()), ascending});
}

// Nil stays nil instead of becoming text, and a value whose kind has no reading for the type also
// gives nil.
Value describedValue(const Value& value, AttributeType type) {
  if (value.isNull()) return Value();
  switch (type) {
    case AttributeType::integer16AttributeType:
    case AttributeType::integer32AttributeType:
    case AttributeType::integer64AttributeType:
      if (auto i = value.asInteger()) return Value(std::to_string(*i));
      return Value();
    case AttributeType::booleanAttributeType:
      if (auto b = value.asBool()) return Value(*b ? "1" : "0");
      return Value();
    case AttributeType::doubleAttributeType:
      if (auto d = value.asDouble()) return Value(shortestDouble(*d));
      return Value();
    case AttributeType::stringAttributeType:
      return value.text() ? value : Value();
    case AttributeType::dateAttributeType: {
      auto date = value.asDate();
      if (!date) return Value();
      // Rounding down keeps times before 1970 in the right second: -0.5 becomes -1, shown as
      // 1969-12-31 23:59:59, where truncation would show midnight of the next day.
      const double seconds = std::floor(date->secondsSince1970);
      // Keeps the cast to time_t in range. The test is negated so that NaN, for which the
      // comparison is false, also takes the numeric form.
      if (!(std::fabs(seconds) < 1e15)) return Value(shortestDouble(date->secondsSince1970));
      const std::time_t whole = static_cast<std::time_t>(seconds);
      std::tm parts{};
      if (!gmtime_r(&whole, &parts)) return Value(shortestDouble(date->secondsSince1970));
      char buffer[64];
      // The literal +0000 is correct because gmtime_r filled the parts in UTC.
      std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &parts);
      return Value(std::string(buffer));
    }
    case AttributeType::binaryDataAttributeType: {
      auto bytes = value.asData();
      if (!bytes) return Value();
      static constexpr char digits[] = "0123456789abcdef";
      std::string out = "<";
      for (uint8_t b : *bytes) {
        // The high half of the byte comes first: 0xaf is 10 and 15, written "af". No bytes at all
        // give "<>".
        out += digits[b >> 4];
        out += digits[b & 15];
      }
      return Value(out + ">");
    }
  }
  return Value();
}

}  // namespace platform::objectstore::detail
