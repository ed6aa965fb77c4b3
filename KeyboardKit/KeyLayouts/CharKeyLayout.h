#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardKit/KeyLayouts/CharKeyLayoutConfiguration.h"
#include "KeyboardKit/KeyLayouts/KeyLayout.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/KeyLayouts/ShiftCondition.h"
#include "platform/files/Bundle.h"
#include "platform/host/TextInputTraits.h"

namespace keyboardkit {

// The keys of the bottom row in its three groups, each left to right.
struct BottomRowKeys {
  std::vector<std::string> leftKeys;
  std::vector<std::string> centerKeys;
  std::vector<std::string> rightKeys;

  friend bool operator==(const BottomRowKeys&, const BottomRowKeys&) = default;
};

// A character layout of one language, read from the keyboard resources:
// its key identifiers, long-press options, the bottom row for the host
// field's keyboard type and how each key looks in the current shift state.
// It places no keys itself (`keyRects` is empty); `PhoneCharLayouter` does.
class CharKeyLayout : public KeyLayout {
 public:
  using KeyboardType = platform::host::KeyboardType;
  using ReturnKeyType = platform::host::ReturnKeyType;
  using Path = std::filesystem::path;

  // The rows are taken as given (the loaders below prepend the number row
  // themselves). The return-key type starts at `defaultType`, the shift
  // condition at `regular`.
  CharKeyLayout(CharKeyLayoutConfiguration configuration,
                std::optional<CharKeyLayoutTitles> keyTitles, KeyboardType type, bool hasSwitchKey,
                bool hasNumberRow, bool hasAdditionalFullStopKey, std::string layout,
                std::string language);

  // The layout `layout` of the language folder `language` in `resources`:
  // "KeyLayouts/<language>/<layout>.json" for "numbers", "symbols" and
  // "bottomKeys", "KeyLayouts/<language>/layouts/<layout>.json" otherwise,
  // with the language's "titles.json" when there is one. Absent when the
  // file is missing or does not load (see `loadFromFiles`), and for a
  // language or layout name that is not a safe layout name.
  template <class Layout = CharKeyLayout>
  static std::shared_ptr<Layout> load(
      std::string_view language, std::string_view layout, KeyboardType type, bool hasSwitchKey,
      bool hasNumberRow, bool hasAdditionalFullStopKey,
      const platform::files::Bundle& resources = keyboardResources()) {
    const std::optional<Files> files = findFiles(resources, language, layout);
    if (!files) return nullptr;
    return loadFromFiles<Layout>(files->layout, files->titles, type, hasSwitchKey,
                                 std::string(layout), std::string(language), hasNumberRow,
                                 hasAdditionalFullStopKey);
  }

  // The layout in the file at `layoutURL`, with the titles at `titlesURL`.
  // Absent when the layout file does not read or decode, or has no key in
  // its first three rows (the letter rows); titles that do not read or
  // decode leave the built-in words.
  template <class Layout = CharKeyLayout>
  static std::shared_ptr<Layout> loadFromFiles(const Path& layoutURL,
                                               const std::optional<Path>& titlesURL,
                                               KeyboardType type, bool hasSwitchKey,
                                               std::string layout, std::string language,
                                               bool hasNumberRow, bool hasAdditionalFullStopKey) {
    std::optional<Contents> contents = readFiles(layoutURL, titlesURL, hasNumberRow);
    if (!contents) return nullptr;
    return std::make_shared<Layout>(std::move(contents->configuration), std::move(contents->titles),
                                    type, hasSwitchKey, hasNumberRow, hasAdditionalFullStopKey,
                                    std::move(layout), std::move(language));
  }

  // The rows as decoded, the number row first when `hasNumberRow`.
  const CharKeyLayoutConfiguration& configuration() const { return configuration_; }
  bool hasSwitchKey() const { return hasSwitchKey_; }
  bool hasNumberRow() const { return hasNumberRow_; }
  bool hasAdditionalFullStopKey() const { return hasAdditionalFullStopKey_; }
  // The language folder, also the locale of the letters' case.
  const std::string& language() const { return language_; }

  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  ShiftCondition shiftCondition() const { return shiftCondition_; }
  void setShiftCondition(ShiftCondition condition) { shiftCondition_ = condition; }
  const std::string& layout() const { return layout_; }
  void setLayout(std::string layout) { layout_ = std::move(layout); }

  // Whether the bottom row carries the extra full stop: decided at the
  // first use and kept, so that the row does not change under the user's
  // fingers. Layouts first asked while the numbers or symbols show never
  // carry it.
  virtual bool shouldShowAdditionalFullStopKey() const;
  // The bottom row for the keyboard type, switch key, extra full stop and
  // (on the social-network type) the shift condition. Keyboard types of
  // number pads and unknown ones have no bottom row.
  virtual BottomRowKeys bottomRowKeys() const;
  // The return key's word for the return-key type, from the titles or the
  // built-in words; empty for an unknown type.
  virtual std::string returnKeyTitle() const;

  // Every identifier of the rows, then of the bottom row's groups, then
  // "shift" and "backspace".
  std::vector<std::string> requiredKeyIdentifiers() const override;
  KeyRects keyRects(platform::ui::Size size, const platform::ui::Window* window) const override;
  // Fixed for "fullstop"; the layout's own entry for every other key.
  std::optional<std::vector<std::string>> options(const std::string& identifier) const override;
  bool showKeyHighlight(const std::string& identifier) const override;
  KeyAppearance keyAppearance(const std::string& identifier) const override;

 private:
  struct Files {
    Path layout;
    std::optional<Path> titles;
  };
  struct Contents {
    CharKeyLayoutConfiguration configuration;
    std::optional<CharKeyLayoutTitles> titles;
  };
  static std::optional<Files> findFiles(const platform::files::Bundle& resources,
                                        std::string_view language, std::string_view layout);
  static std::optional<Contents> readFiles(const Path& layoutURL,
                                           const std::optional<Path>& titlesURL, bool hasNumberRow);

  CharKeyLayoutConfiguration configuration_;
  std::optional<CharKeyLayoutTitles> keyTitles_;
  bool hasSwitchKey_;
  bool hasNumberRow_;
  bool hasAdditionalFullStopKey_;
  KeyboardType keyboardType_;
  ReturnKeyType returnKeyType_ = ReturnKeyType::defaultType;
  ShiftCondition shiftCondition_ = ShiftCondition::regular;
  std::string layout_;
  std::string language_;
  mutable std::optional<bool> showsAdditionalFullStopKey_;
};

}  // namespace keyboardkit
