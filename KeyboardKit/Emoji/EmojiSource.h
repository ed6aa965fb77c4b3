#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KeyboardKit/Emoji/EmojiModel.h"

namespace keyboardkit {

// The emoji search's filter and the word-to-emoji predictions over the
// emoji the OS displays. Predictions may run on another queue: each works
// on the list it took at its start.
class EmojiSource {
 public:
  std::vector<EmojiModel> filteredEmojis;

  // Every available emoji whose description, alias or tag contains the
  // lower-cased text; all of them for no text or an empty one.
  void filterEmojis(const std::optional<std::string>& text);

  // The emoji with a tag, then those with an alias, equal to the word
  // ignoring case; nothing for words of fewer than 3 characters.
  std::vector<EmojiModel> predictedEmojis(const std::optional<std::string>& word) const;
  // The predictions of the first word that has any.
  std::vector<EmojiModel> predictedEmojis(
      const std::optional<std::vector<std::string>>& words) const;

  // The user's counts as last loaded (main thread only).
  static std::optional<EmojiUsages::Counts>& usedEmojis() { return EmojiUsages::usedEmojis(); }
};

// One section of the emoji grid.
struct EmojiCategory {
  std::string title;
  std::string imageName;
  std::vector<EmojiModel> emojis;

  // The nine sections, made at the first access and kept: the recents,
  // then the eight groups of the available emoji.
  static const std::vector<EmojiCategory>& allCategories();
  static void resetForTesting();
};

// The keyboard-layout module's texts, keyed by their English text.
inline constexpr const char* kEmojiStringKeys[] = {
    "Activity",     "Animals & Nature", "Back",    "Delete", "Flags",
    "Food & Drink", "Frequently used",  "Objects", "Search", "Smileys & People",
    "Symbols",      "Travel & Places"};

// A module text in the user's language from the strings table "Localizable"
// of the bundle that holds the code, the key itself when it has none;
// each looked up once per process.
const std::string& emojiString(const std::string& key);

}  // namespace keyboardkit
