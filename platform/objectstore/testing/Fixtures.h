#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/objectstore/Container.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"

// Small models shaped like the stores that stand on the object store, and
// helpers that look at store files from outside with the sqlite3 program.
namespace platform::objectstore::testing {

// An abstract "TranslationRecord" (createdAt, inputType = 0, source, target,
// translationType = 0; four fetch indexes) with the sub-entities "TextRecord"
// (result, text, translated) and "WebsiteRecord" (icon, title, url).
std::shared_ptr<Model> historyModel();

// "Transcript", "TranscriptParticipant", "TranscriptUtterance" and
// "TranscriptUtteranceTranslation" with their inverses and delete rules:
// transcript -> utterances cascade, utterance -> translations cascade,
// participants <-> transcripts many-to-many nullify, "transliteration"
// defaulting to "".
std::shared_ptr<Model> transcriptModel();

class TextRecord : public ManagedObject {
 public:
  static constexpr std::string_view className = "Tests.TextRecord";
  std::string text() const { return stringValue("text").value_or(""); }
};

class Transcript : public ManagedObject {
 public:
  static constexpr std::string_view className = "Tests.Transcript";
};

// Registers the classes above (idempotent).
void registerTestClasses();

std::shared_ptr<Attribute> makeAttribute(std::string name, AttributeType type, bool optional,
                                         Value defaultValue = {});
std::shared_ptr<Relationship> makeRelationship(const std::shared_ptr<Entity>& destination,
                                               std::string name, int64_t maxCount, DeleteRule rule,
                                               bool optional);
void makeInverses(const std::shared_ptr<Relationship>& a, const std::shared_ptr<Relationship>& b);

// A container over an SQLite file (or in memory), loaded synchronously;
// fails the current test when the load fails.
std::unique_ptr<Container> loadedContainer(const std::shared_ptr<Model>& model,
                                           const std::filesystem::path& file,
                                           bool inMemory = false);

// Runs `sql` with the sqlite3 program on `file`; its standard output.
std::string sqlite3(const std::filesystem::path& file, const std::string& sql);
std::string fileBytes(const std::filesystem::path& file);

}  // namespace platform::objectstore::testing
