#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files/Bundle.h"

namespace stilora {

inline constexpr std::size_t kL10nEntryCount = 86;

// One user-visible text of the keyboard's own screens: its key in the
// strings table "Localizable" and the English text used when the table of
// the user's language lacks it. Keys are English sentences; where the
// English text differs it carries the mark-up its screen interprets.
struct L10nEntry {
  std::string_view key;
  std::string_view english;
};

// The keyboard's localized texts. Screens name an entry by its key; each
// entry is looked up once per process, at first use (from any thread), so a
// change of the device language shows at the next start of the keyboard.
class L10n {
 public:
  static const std::array<L10nEntry, kL10nEntryCount>& entries();
  // The entry with exactly this key; none for a key the table lacks.
  static const L10nEntry* entry(std::string_view key);

  // The entry's text for the user's language from the bundle of the
  // keyboard's code. A key that is not an entry is a programming error and
  // stops the process.
  static const std::string& text(std::string_view key);

  // The lookup itself, uncached: the translation in `bundle`'s table of its
  // first preferred localization, else the English text; "%%" reads as "%"
  // (no entry takes arguments).
  static std::string localized(const platform::files::Bundle& bundle, const L10nEntry& entry);
};

}  // namespace stilora
