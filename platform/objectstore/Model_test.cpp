/*
 * Exercises the model from three sides: links between entities and their properties, the JSON
 * round trip, and the refusal of bad input. Failure tests start from a model or text that is known
 * to be good and change one thing, so that a refusal can be traced to that change. Refused texts
 * and models are expected to carry the same invalidModel code, whether reading or validation found
 * the problem.
 */
#include "platform/objectstore/Model.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/testing/Fixtures.h"

namespace platform::objectstore {
namespace {

using testing::makeAttribute;
using testing::makeRelationship;

TEST(ModelTest, ARelationshipBelongsToNoEntityUntilItIsAdded) {
  auto a = Entity::make("A");
  auto b = Entity::make("B");
  auto relationship = makeRelationship(b, "b", 1, DeleteRule::nullifyDeleteRule, true);
  EXPECT_EQ(relationship->entity(), nullptr);
  EXPECT_TRUE(a->relationships().empty());
  EXPECT_EQ(a->relationshipNamed("b"), nullptr);
  a->addRelationship(relationship);
  EXPECT_EQ(relationship->entity(), a);
  EXPECT_EQ(a->relationshipNamed("b"), relationship);
}

TEST(ModelTest, SubEntitiesInheritAttributesAndRelationships) {
  auto model = testing::historyModel();
  auto text = model->entityNamed("TextRecord");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->superentity(), model->entityNamed("TranslationRecord"));
  std::vector<std::string> names;
  for (const auto& attribute : text->allAttributes()) names.push_back(attribute->name);
  // The order matters as well as the content: allAttributes lists the parent's attributes before
  // the entity's own.
  EXPECT_EQ(names, (std::vector<std::string>{"createdAt", "inputType", "source", "target",
                                             "translationType", "result", "text", "translated"}));
  EXPECT_TRUE(text->isKindOfEntity(*model->entityNamed("TranslationRecord")));
  EXPECT_FALSE(model->entityNamed("TranslationRecord")->isKindOfEntity(*text));
}

TEST(ModelTest, JsonRoundTripGivesAnEqualModel) {
  for (const auto& model : {testing::historyModel(), testing::transcriptModel()}) {
    ASSERT_TRUE(model->validate().isSuccess());
    const std::string json = model->toJson();
    auto read = Model::fromJson(json);
    ASSERT_TRUE(read.isSuccess()) << read.failureError().message();
    EXPECT_TRUE(read.successValue()->validate().isSuccess());
    // Comparing the texts stands in for comparing the models, since toJson writes the entities'
    // fields and links in a repeatable order.
    EXPECT_EQ(read.successValue()->toJson(), json);
  }
  // Every kind of default value survives.
  auto entity = Entity::make("E");
  entity->addAttribute(makeAttribute("b", AttributeType::booleanAttributeType, true, Value(true)));
  // A negative number matters here because the JSON parser stores it as signed, unlike the
  // non-negative ones.
  entity->addAttribute(makeAttribute("i", AttributeType::integer64AttributeType, true, Value(-7)));
  entity->addAttribute(makeAttribute("d", AttributeType::doubleAttributeType, true, Value(2.5)));
  entity->addAttribute(makeAttribute("s", AttributeType::stringAttributeType, true, Value("x\"y")));
  entity->addAttribute(
      makeAttribute("t", AttributeType::dateAttributeType, true, Value(Date{1.5})));
  // Written as "00ff", which covers a zero byte and hex digits above 9.
  entity->addAttribute(
      makeAttribute("x", AttributeType::binaryDataAttributeType, true, Value(Bytes{0, 255})));
  Model model;
  model.entities = {entity};
  auto read = Model::fromJson(model.toJson());
  ASSERT_TRUE(read.isSuccess());
  auto again = read.successValue()->entityNamed("E");
  for (const auto& attribute : entity->attributes())
    EXPECT_EQ(again->attributeNamed(attribute->name)->defaultValue, attribute->defaultValue)
        << attribute->name;
}

TEST(ModelTest, UnreadableModelFilesFail) {
  // In order: text that does not parse, a list at the top, an unknown format, no entities, a name
  // of the wrong type, and a parent that no entity matches.
  for (const char* json : {"", "[]", "{\"format\": 2, \"entities\": []}", "{\"format\": 1}",
                           "{\"format\": 1, \"entities\": [{\"name\": 3}]}",
                           "{\"format\":1,\"entities\":[{\"name\":\"A\",\"className\":\"\","
                           "\"abstract\":false,\"parent\":\"Missing\",\"attributes\":[],"
                           "\"relationships\":[],\"indexes\":[]}]}"}) {
    auto read = Model::fromJson(json);
    ASSERT_TRUE(read.isFailure()) << json;
    EXPECT_EQ(ObjectStoreError::codeOf(read.failureError()), ObjectStoreErrorCode::invalidModel);
  }
  EXPECT_TRUE(Model::fromFile("/nonexistent/model.json").isFailure());

  // Integers written as other numbers, or too large for their field.
  const std::string good = testing::transcriptModel()->toJson();
  // The helper below does not check that its search text occurs, and replace throws on a position
  // past the end. The space after the colon is how the indented dump writes members.
  ASSERT_NE(good.find("\"minCount\": 0"), std::string::npos);
  const std::string first = testing::transcriptModel()->entities.front()->name;
  // Changes the first occurrence only, and works on a copy so that each case starts from the good
  // text.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string out = good;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  // 4294967297 is 2^32 + 1 and would narrow to 1, the accepted format, in a 32-bit int. 1.0 equals
  // 1 but is stored as a floating-point number. 18446744073709551615 is 2^64 - 1, which fits
  // uint64_t but not the int64_t field.
  for (const std::string& json : {replaced("\"format\": 1", "\"format\": 1e300"),
                                  replaced("\"format\": 1", "\"format\": 4294967297"),
                                  replaced("\"format\": 1", "\"format\": 1.0"),
                                  replaced("\"minCount\": 0", "\"minCount\": 1e300"),
                                  replaced("\"minCount\": 0", "\"minCount\": 18446744073709551615"),
                                  // An entity that is its own parent.
                                  replaced("\"parent\": null", "\"parent\": \"" + first + "\"")}) {
    auto read = Model::fromJson(json);
    ASSERT_TRUE(read.isFailure()) << json.substr(0, 60);
    EXPECT_EQ(ObjectStoreError::codeOf(read.failureError()), ObjectStoreErrorCode::invalidModel);
  }
  EXPECT_TRUE(Model::fromJson(good).isSuccess());
}

// Each case breaks one thing in an otherwise valid two-entity model.
struct BrokenModel {
  const char* name;
  std::function<void(Model&)> breakIt;
};

std::shared_ptr<Model> pairModel() {
  auto a = Entity::make("A");
  auto b = Entity::make("B");
  a->addAttribute(makeAttribute("name", AttributeType::stringAttributeType, true));
  auto toB = makeRelationship(b, "bs", 0, DeleteRule::nullifyDeleteRule, true);
  auto toA = makeRelationship(a, "a", 1, DeleteRule::nullifyDeleteRule, true);
  testing::makeInverses(toB, toA);
  a->addRelationship(toB);
  b->addRelationship(toA);
  auto model = std::make_shared<Model>();
  // The model must own both entities, because the relationships refer to their destinations
  // weakly. A comes first, so validate meets its problems before those of B.
  model->entities = {a, b};
  return model;
}

TEST(ModelTest, ValidationRejectsModelsThatCannotBackAStore) {
  const BrokenModel cases[] = {
      {"one-sided inverse",
       [](Model& m) { m.entityNamed("B")->relationshipNamed("a")->inverseRelationship.reset(); }},
      {"destination outside the model",
       [](Model& m) {
         // The relationship holds its destination weakly. If nothing else owned the stranger, it
         // would be gone when validate runs, and the case would test a dead link instead of a
         // non-member.
         auto stranger = Entity::make("Stranger");
         m.entityNamed("A")->addRelationship(
             makeRelationship(stranger, "s", 1, DeleteRule::nullifyDeleteRule, true));
         // Keep the stranger alive elsewhere: it is still not in the model.
         static std::shared_ptr<Entity> keep;
         keep = stranger;
       }},
      {"inverse pointing elsewhere",
       [](Model& m) {
         auto other =
             makeRelationship(m.entityNamed("A"), "other", 1, DeleteRule::nullifyDeleteRule, true);
         m.entityNamed("B")->addRelationship(other);
         // A's "bs" now names "other" as its inverse, but "other" has no inverse of its own, so
         // the check for both sides fails.
         m.entityNamed("A")->relationshipNamed("bs")->inverseRelationship = other;
       }},
      {"duplicate entity", [](Model& m) { m.entities.push_back(Entity::make("A")); }},
      {"name with a dot", [](Model& m) { m.entityNamed("A")->name = "A.B"; }},
      {"reserved name",
       [](Model& m) {
         m.entityNamed("A")->addAttribute(
             makeAttribute("_id", AttributeType::integer64AttributeType, true));
       }},
      {"property declared twice",
       [](Model& m) {
         // "bs" is already a relationship of A, and the two kinds of property share one set of
         // names.
         m.entityNamed("A")->addAttribute(
             makeAttribute("bs", AttributeType::stringAttributeType, true));
       }},
      {"default of the wrong type",
       [](Model& m) {
         // 70000 is above 32767, the largest 16-bit signed integer.
         m.entityNamed("A")->addAttribute(
             makeAttribute("n", AttributeType::integer16AttributeType, true, Value(70000)));
       }},
      {"index over an unknown attribute",
       [](Model& m) {
         m.entityNamed("A")->indexes.push_back({"nIndex", {"missing"}});
       }},
      {"sub-entity outside the model",
       [](Model& m) { m.entityNamed("A")->setSubentities({Entity::make("C")}); }},
  };
  // Shows that the unbroken model passes, so the failures below come from the breaks.
  ASSERT_TRUE(pairModel()->validate().isSuccess());
  for (const auto& c : cases) {
    auto model = pairModel();
    c.breakIt(*model);
    auto valid = model->validate();
    ASSERT_TRUE(valid.isFailure()) << c.name;
    EXPECT_EQ(ObjectStoreError::codeOf(valid.failureError()), ObjectStoreErrorCode::invalidModel)
        << c.name;
  }
}

TEST(ModelTest, ValidationErrorsNameTheEntityAndKey) {
  auto model = pairModel();
  // The link is removed from B's side, yet the error names A and "bs". A is checked first, and its
  // "bs" still points to an inverse that no longer points back. B's "a" would pass on its own,
  // since having no inverse is allowed.
  model->entityNamed("B")->relationshipNamed("a")->inverseRelationship.reset();
  auto valid = model->validate();
  ASSERT_TRUE(valid.isFailure());
  const Error& error = valid.failureError();
  ASSERT_TRUE(error.userInfoText(ObjectStoreError::entityKey));
  EXPECT_EQ(*error.userInfoText(ObjectStoreError::entityKey), "A");
  EXPECT_EQ(*error.userInfoText(ObjectStoreError::keyKey), "bs");
}

}  // namespace
}  // namespace platform::objectstore
