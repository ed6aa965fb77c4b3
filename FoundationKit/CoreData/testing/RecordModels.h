#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/ManagedObjectType.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/Model.h"

// A small model shaped like the translation history, built with the model
// builders, and its record classes.
namespace foundationkit::testing {

// An abstract "TranslationRecord" (createdAt, required; inputType = 0;
// source; target; translationType = 0; four fetch indexes) with the
// sub-entities "TextRecord" (result, required; text = "") and "WebsiteRecord"
// (title; url).
std::shared_ptr<platform::objectstore::Model> historyModel();

class TranslationRecord : public platform::objectstore::ManagedObject, public ManagedObjectType {
 public:
  static constexpr std::string_view className = "FoundationKitTests.TranslationRecord";
  static std::vector<platform::objectstore::SortDescriptor> defaultSortDescriptors() {
    return {{"createdAt", false}};
  }
  std::string source() const { return stringValue("source").value_or(""); }
};

class TextRecord : public TranslationRecord {
 public:
  static constexpr std::string_view className = "FoundationKitTests.TextRecord";
  std::string text() const { return stringValue("text").value_or(""); }
};

class WebsiteRecord : public TranslationRecord {
 public:
  static constexpr std::string_view className = "FoundationKitTests.WebsiteRecord";
};

// A class that no model has an entity for.
class Unmodelled : public platform::objectstore::ManagedObject {
 public:
  static constexpr std::string_view className = "FoundationKitTests.Unmodelled";
};

// Registers the record classes (idempotent).
void registerRecordClasses();

// Runs `sql` with the sqlite3 program on `file`; its standard output without
// the trailing line break.
std::string sqlite3(const std::filesystem::path& file, const std::string& sql);

}  // namespace foundationkit::testing
