#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/Bundle.h"

namespace keyboardkit {

// Whether `name` may name a language folder or a layout: letters, digits,
// "_" and "-" only, so that no name reaches outside its folder.
bool isSafeLayoutName(std::string_view name);

// The catalogue of the letter layouts in the keyboard resources: per
// language folder under "KeyLayouts", the layouts in its "layouts" folder.
class CharKeyLayoutDataSource {
 public:
  // The catalogue of `keyboardResources()`, made on first use.
  static CharKeyLayoutDataSource& shared();

  // Scans `bundle` once. Folders and files whose names are not safe layout
  // names are left out.
  explicit CharKeyLayoutDataSource(platform::files::Bundle bundle);

  // Language folder -> layout names, sorted so that "the first layout" is
  // the same on every machine. A language folder without a "layouts" folder
  // has no entry; one with an empty "layouts" folder an empty list.
  const std::map<std::string, std::vector<std::string>>& availableLanguages() const {
    return availableLanguages_;
  }

  // True when the catalogue knows more than one layout for the language.
  bool hasMultipleLayoutsForDialect(std::string_view language) const;
  // The language's first layout; "qwerty" when it has none.
  std::string getLayout(std::string_view language) const;
  // The file of `layout` for `language`: the numbers and symbols layouts
  // from the language folder, a known letter layout from its "layouts"
  // folder, any other name the language's first layout. Absent for unsafe
  // names and when the file is missing.
  std::optional<std::filesystem::path> getLayoutURL(std::string_view language,
                                                    std::string_view layout) const;

 private:
  platform::files::Bundle bundle_;
  std::map<std::string, std::vector<std::string>> availableLanguages_;
  static constexpr std::string_view additionalLayouts_[] = {"numbers", "symbols"};
};

}  // namespace keyboardkit
