/*
 * Builds two object-model graphs in code, loads them into containers and reads the resulting store
 * files from outside the library. The small factories fill in single attributes and relationships;
 * the two model builders assemble these into entities, and `loadedContainer` turns a model into a
 * container with one store. Class registration is a separate step that no builder or loader here
 * performs. The last two helpers bypass the container and look at a file through the sqlite3
 * command-line tool or as raw bytes.
 */
#include "platform/objectstore/testing/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/objectstore/ClassRegistry.h"

namespace platform::objectstore::testing {

std::shared_ptr<Attribute> makeAttribute(std::string name, AttributeType type, bool optional,
                                         Value defaultValue) {
  auto attribute = std::make_shared<Attribute>();
  attribute->name = std::move(name);
  attribute->attributeType = type;
  attribute->isOptional = optional;
  attribute->defaultValue = std::move(defaultValue);
  return attribute;
}

// A `maxCount` of 1 is used below for the single-valued end and 0 for the ends that hold many. The
// destination entity must already exist, but its attributes and relationships may be added later
// because only the pointer is stored.
std::shared_ptr<Relationship> makeRelationship(const std::shared_ptr<Entity>& destination,
                                               std::string name, int64_t maxCount, DeleteRule rule,
                                               bool optional) {
  auto relationship = std::make_shared<Relationship>();
  relationship->name = std::move(name);
  relationship->destinationEntity = destination;
  relationship->maxCount = maxCount;
  relationship->deleteRule = rule;
  relationship->isOptional = optional;
  return relationship;
}

// Sets both directions, so neither end can be left without its partner. Pairing one end again with
// a third relationship does not reset the old partner, which would still point here.
void makeInverses(const std::shared_ptr<Relationship>& a, const std::shared_ptr<Relationship>& b) {
  a->inverseRelationship = b;
  b->inverseRelationship = a;
}

std::shared_ptr<Model> historyModel() {
  using T = AttributeType;
  auto record = Entity::make("TranslationRecord", "Tests.TranslationRecord", true);
  // These attributes sit on the parent entity only; text and website add just their own. Of the
  // required ones, the two integers get a default of 0 and the others are given none.
  record->addAttribute(makeAttribute("createdAt", T::dateAttributeType, false));
  record->addAttribute(makeAttribute("inputType", T::integer16AttributeType, false, Value(0)));
  record->addAttribute(makeAttribute("source", T::stringAttributeType, false));
  record->addAttribute(makeAttribute("target", T::stringAttributeType, false));
  record->addAttribute(
      makeAttribute("translationType", T::integer16AttributeType, false, Value(0)));
  // One single-attribute index each, named after the attribute: "source" gives "sourceIndex" over
  // {"source"}. `translationType` stays unindexed.
  for (const char* name : {"createdAt", "inputType", "source", "target"})
    record->indexes.push_back({std::string(name) + "Index", {name}});
  // The class name comes from the C++ type that `registerTestClasses` registers, so the two cannot
  // drift apart. The other entities of this model use literal names that are not registered there.
  auto text = Entity::make("TextRecord", std::string(TextRecord::className));
  for (const char* name : {"result", "text", "translated"})
    text->addAttribute(makeAttribute(name, T::stringAttributeType, false));
  auto website = Entity::make("WebsiteRecord", "Tests.WebsiteRecord");
  website->addAttribute(makeAttribute("icon", T::binaryDataAttributeType, true));
  website->addAttribute(makeAttribute("title", T::stringAttributeType, false));
  website->addAttribute(makeAttribute("url", T::stringAttributeType, false));
  record->setSubentities({text, website});
  auto model = std::make_shared<Model>();
  // The subentities are listed next to their parent as well as being attached to it through
  // `setSubentities`.
  model->entities = {record, text, website};
  return model;
}

std::shared_ptr<Model> transcriptModel() {
  using T = AttributeType;
  using D = DeleteRule;
  // All four entities are made before any relationship, since the graph is cyclic and each
  // relationship needs its destination.
  auto transcript = Entity::make("Transcript", std::string(Transcript::className));
  auto participant = Entity::make("TranscriptParticipant", "Tests.TranscriptParticipant");
  auto utterance = Entity::make("TranscriptUtterance", "Tests.TranscriptUtterance");
  auto translation =
      Entity::make("TranscriptUtteranceTranslation", "Tests.TranscriptUtteranceTranslation");

  transcript->addAttribute(makeAttribute("startDate", T::dateAttributeType, false));
  transcript->addAttribute(makeAttribute("endDate", T::dateAttributeType, true));
  transcript->addAttribute(makeAttribute("name", T::stringAttributeType, false));
  participant->addAttribute(makeAttribute("name", T::stringAttributeType, false));
  participant->addAttribute(makeAttribute("userID", T::stringAttributeType, false));
  utterance->addAttribute(makeAttribute("date", T::dateAttributeType, false));
  utterance->addAttribute(makeAttribute("dialectKey", T::stringAttributeType, false));
  utterance->addAttribute(makeAttribute("text", T::stringAttributeType, false));
  utterance->addAttribute(
      makeAttribute("transliteration", T::stringAttributeType, false, Value("")));
  translation->addAttribute(makeAttribute("dialectKey", T::stringAttributeType, false));
  translation->addAttribute(makeAttribute("text", T::stringAttributeType, false));
  translation->addAttribute(
      makeAttribute("transliteration", T::stringAttributeType, false, Value("")));

  // The delete rules form a chain: deleting a transcript cascades to its utterances and from them
  // to their translations, while participants are only unlinked.
  auto participants = makeRelationship(participant, "participants", 0, D::nullifyDeleteRule, true);
  auto utterances = makeRelationship(utterance, "utterances", 0, D::cascadeDeleteRule, true);
  auto transcripts = makeRelationship(transcript, "transcripts", 0, D::nullifyDeleteRule, true);
  // Shares the name "utterances" with the transcript's relationship but belongs to the participant
  // and nullifies instead of cascading.
  auto spoken = makeRelationship(utterance, "utterances", 0, D::nullifyDeleteRule, true);
  auto author = makeRelationship(participant, "author", 1, D::nullifyDeleteRule, false);
  auto owner = makeRelationship(transcript, "transcript", 1, D::nullifyDeleteRule, false);
  // The only relationship with a `maxCount` of 0 that is not optional.
  auto translations = makeRelationship(translation, "translations", 0, D::cascadeDeleteRule, false);
  auto source = makeRelationship(utterance, "utterance", 1, D::nullifyDeleteRule, false);
  // Many on both ends, unlike the three pairs below, which each join a 0 end to a 1 end.
  makeInverses(participants, transcripts);
  makeInverses(utterances, owner);
  makeInverses(spoken, author);
  makeInverses(translations, source);
  transcript->addRelationship(participants);
  transcript->addRelationship(utterances);
  participant->addRelationship(transcripts);
  participant->addRelationship(spoken);
  utterance->addRelationship(author);
  utterance->addRelationship(owner);
  utterance->addRelationship(translations);
  translation->addRelationship(source);

  auto model = std::make_shared<Model>();
  model->entities = {transcript, participant, utterance, translation};
  return model;
}

void registerTestClasses() {
  ClassRegistry::registerClass<TextRecord>();
  ClassRegistry::registerClass<Transcript>();
}

std::unique_ptr<Container> loadedContainer(const std::shared_ptr<Model>& model,
                                           const std::filesystem::path& file, bool inMemory) {
  auto container = std::make_unique<Container>("test", model);
  StoreDescription description;
  description.url = file;
  // The url stays set in both cases; only the type changes.
  if (inMemory) description.type = StoreDescription::StoreType::inMemory;
  container->persistentStoreDescriptions = {description};
  std::optional<Error> failure;
  // The handler writes to a local by reference, so the check below relies on it having run before
  // this call returns.
  container->loadPersistentStores(
      [&](const StoreDescription&, std::optional<Error> error) { failure = std::move(error); });
  // The message is evaluated only when the expectation fails, so an empty `failure` is never
  // dereferenced. The expectation is not fatal: the container is returned even if loading failed.
  EXPECT_FALSE(failure) << failure->message();
  return container;
}

// The SQL goes through a script file beside the store, so quotes inside it need no shell escaping.
// For "a.db" the script is "a.db.query.sql", and a file of that name is overwritten and then
// removed.
std::string sqlite3(const std::filesystem::path& file, const std::string& sql) {
  const std::filesystem::path script = file.string() + ".query.sql";
  {
    // The inner scope closes the stream, which flushes the SQL to disk before the shell reads it.
    std::ofstream out(script);
    out << sql << "\n";
  }
  // Error output is merged into the result, so a failing statement shows up as text in the
  // returned string. Output keeps its trailing newline, which comparisons must allow for.
  const std::string command =
      "sqlite3 -batch -noheader '" + file.string() + "' < '" + script.string() + "' 2>&1";
  std::string output;
  // If the pipe cannot be opened, the result is empty, just as for a query that prints nothing.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(script);
  return output;
}

std::string fileBytes(const std::filesystem::path& file) {
  // Binary mode keeps the bytes free of newline translation. A file that cannot be opened yields
  // an empty string, the same as an empty file.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace platform::objectstore::testing
