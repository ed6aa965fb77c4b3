#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/CoreData/ManagedObjectType.h"
#include "TranslationKit/Translation/TranslationDirection.h"
#include "TranslationKit/Translation/TranslationInputType.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObject.h"

namespace translationkit {

// A translation the user marked as a favourite.
class FavoriteRecord : public platform::objectstore::ManagedObject,
                       public foundationkit::ManagedObjectType {
 public:
  static constexpr std::string_view className = "TranslationKit.FavoriteRecord";
  struct Attributes {
    static constexpr std::string_view source = "source";
    static constexpr std::string_view target = "target";
    static constexpr std::string_view text = "text";
    static constexpr std::string_view translated = "translated";
    static constexpr std::string_view result = "result";
    static constexpr std::string_view createdAt = "createdAt";
  };
  static std::vector<platform::objectstore::SortDescriptor> defaultSortDescriptors();

  std::string source() const;
  std::string target() const;
  std::string text() const;
  std::string translated() const;
  std::string result() const;
  int16_t inputType() const;
  platform::objectstore::Date createdAt() const;
  std::optional<int16_t> index() const;
  std::optional<bool> isCached() const;

  // Leaves `index` and `isCached` alone.
  void update(std::string sourceDialect, std::string targetDialect, std::string sourceText,
              std::string targetText, std::string resultData, TranslationInputType input,
              std::chrono::system_clock::time_point timestamp);

  TranslationDirection direction() const;
  // A code that names no source gives `translationWidget`.
  TranslationInputType input() const;
  bool contains(std::string_view query) const;
  // An identity of the date and the four texts, valid within this run only.
  std::size_t uniqueID() const;
  // The five texts equal by canonical equivalence; input, index and the
  // cache flag play no part.
  bool equalIgnoringDates(const FavoriteRecord& other) const;
  bool equal(const FavoriteRecord& other) const;
};

}  // namespace translationkit
