#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyboardkit {

// One emoji of the keyboard language's list. The lists are process-wide:
// `loadEmojies(for:)` replaces them whole, so a reader on another queue
// keeps working on the list it took.
class EmojiModel {
 public:
  using List = std::vector<EmojiModel>;
  using ListPtr = std::shared_ptr<const List>;

  std::string emoji;
  std::string description;
  std::string category;
  std::vector<std::string> aliases;
  std::vector<std::string> tags;
  float unicode_version = 0;
  float ios_version = 0;
  bool hasModifiers = false;

  // How often the user picked the emoji. Assigning a count above zero while
  // the counts are loaded stores it in the standard defaults under
  // "EmojiUsages" (the whole map); copies made with `withCount` store
  // nothing.
  int64_t usageCount() const { return usageCount_; }
  void setUsageCount(int64_t count);
  EmojiModel withCount(int64_t count) const;
  // One more pick: the stored count (0 when none) plus one, assigned.
  void recordUse();

  // Lower-cased (full case mapping, no locale) at load, for the search and
  // the predictions, which run on every keystroke.
  const std::string& lowercasedDescription() const { return lowerDescription_; }
  const std::vector<std::string>& lowercasedAliases() const { return lowerAliases_; }
  const std::vector<std::string>& lowercasedTags() const { return lowerTags_; }
  void computeLowercasedForms();

  // All nine fields.
  friend bool operator==(const EmojiModel& a, const EmojiModel& b);

  // Reloads the counts, reads "<language>/emoji.json" of the main bundle
  // ("en/emoji.json" when the language has none) and replaces both lists;
  // anything unreadable leaves them empty.
  static void loadEmojies(const std::string& language);
  static ListPtr allEmojis();
  static ListPtr availableEmojisForSystem();
  // At most 20: the used emoji by count, filled up from the list.
  static List recentEmojis();

  // The records of a list file; absent when it is not a JSON array of
  // objects. Malformed entries are skipped. Counts come from `counts`.
  static std::optional<List> parseList(std::string_view json,
                                       const std::map<std::string, int64_t>& counts);
  // A version string read as a 32-bit float: the whole string, nothing
  // around it.
  static std::optional<float> parseVersion(std::string_view text);
  // The records an OS of `systemVersion` ("17.4.1") displays; none when the
  // version does not read ("17" reads as 17.0).
  static List availableFor(const List& all, std::string_view systemVersion);

  // Empties the lists and forgets the counts and the stored suite (tests).
  static void resetForTesting();

 private:
  int64_t usageCount_ = 0;
  std::string lowerDescription_;
  std::vector<std::string> lowerAliases_;
  std::vector<std::string> lowerTags_;
};

// The user's counts by emoji, as last loaded from the standard defaults;
// absent until the first load. Main thread only.
class EmojiUsages {
 public:
  using Counts = std::map<std::string, int64_t>;
  static std::optional<Counts>& usedEmojis();
  // Reads "EmojiUsages": a dictionary of integers, anything else is no
  // counts.
  static void load();
  // Writes the whole map.
  static void store();
};

}  // namespace keyboardkit
