#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/ManagedObjectType.h"
#include "TranslationKit/Translation/TextTranslationResult.h"
#include "TranslationKit/Translation/TranslationDirection.h"
#include "TranslationKit/Translation/TranslationInputType.h"
#include "TranslationKit/Translation/TranslationStore.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"

namespace translationkit {

// One entry of the translation history (abstract in the model: text and
// website records derive from it).
class TranslationRecord : public platform::objectstore::ManagedObject,
                          public foundationkit::ManagedObjectType {
 public:
  static constexpr std::string_view className = "TranslationKit.TranslationRecord";
  static std::vector<platform::objectstore::SortDescriptor> defaultSortDescriptors() {
    return {{"createdAt", false}};
  }

  platform::objectstore::Date createdAt() const;
  std::string source() const;
  std::string target() const;
  int16_t inputType() const;
  int16_t translationType() const;

  // Codes 1 and 2 name conversation and website; every other code is text.
  virtual TranslationStoreType type() const;
  // A code that names no source gives `translationWidget`.
  virtual TranslationInputType input() const;
  virtual TranslationDirection direction() const;
};

// One translated text with the service's whole answer.
class TextRecord : public TranslationRecord {
 public:
  static constexpr std::string_view className = "TranslationKit.TextRecord";
  struct Attributes {
    static constexpr std::string_view text = "text";
    static constexpr std::string_view translated = "translated";
    static constexpr std::string_view result = "result";
  };

  std::string text() const;
  std::string translated() const;
  // Absent when the answer could not be written as JSON text.
  std::optional<std::string> result() const;

  // Fills a new record from a finished translation. `result` becomes the
  // answer as compact JSON; the answer's keys are kept sorted, so equal
  // answers give equal texts. An answer that cannot be written (invalid
  // UTF-8 inside) leaves `result` unset, which the save then refuses.
  void update(const TextTranslationResult& translation, TextTranslationInputType input,
              TranslationStoreType type, std::chrono::system_clock::time_point timestamp);

  // Equal in everything but `createdAt`; texts compare by canonical
  // equivalence, without case folding.
  bool equalIgnoringDate(const TextRecord& other) const;
  bool equal(const TextRecord& other) const;
  // An identity of content and date, valid within this run only.
  std::size_t uniqueID() const;
  bool contains(std::string_view query) const;
};

}  // namespace translationkit
