/*
 * Picks emoji out of the list the system can display: by substring for the search, by whole word
 * for the predictions and by category for the sections of the grid. Filtering stores its outcome
 * in filteredEmojis, while the predictions return theirs and leave the object unchanged. The
 * sections and the looked-up texts are kept in statics shared by the whole process.
 */
#include "KeyboardKit/Emoji/EmojiSource.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/text/Graphemes.h"

namespace keyboardkit {

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool anyEquals(const std::vector<std::string>& texts, const std::string& word) {
  for (const auto& text : texts)
    if (text == word) return true;
  return false;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const auto& text : texts)
    if (contains(text, part)) return true;
  return false;
}

std::unique_ptr<std::vector<EmojiCategory>>& categories() {
  static std::unique_ptr<std::vector<EmojiCategory>> made;
  return made;
}

}  // namespace

void EmojiSource::filterEmojis(const std::optional<std::string>& text) {
  const EmojiModel::ListPtr available = EmojiModel::availableEmojisForSystem();
  const std::string lower = text ? platform::text::lowercased(*text) : std::string();
  if (lower.empty()) {
    filteredEmojis = *available;
    return;
  }
  filteredEmojis.clear();
  // Both sides are lower-cased because contains compares bytes: "CAT" finds a description such as
  // "cat face". The matches keep the order of the available list.
  for (const auto& model : *available) {
    if (contains(model.lowercasedDescription(), lower) ||
        anyContains(model.lowercasedAliases(), lower) || anyContains(model.lowercasedTags(), lower))
      filteredEmojis.push_back(model);
  }
}

std::vector<EmojiModel> EmojiSource::predictedEmojis(const std::optional<std::string>& word) const {
  std::vector<EmojiModel> out;
  if (!word) return out;
  const std::string lower = platform::text::lowercased(*word);
  // Characters are counted, not bytes: "né" takes 3 bytes in UTF-8 but is 2 characters, so it
  // predicts nothing.
  if (platform::text::characterCount(lower) < 3) return out;
  const EmojiModel::ListPtr available = EmojiModel::availableEmojisForSystem();
  for (const auto& model : *available)
    if (anyEquals(model.lowercasedTags(), lower)) out.push_back(model);
  for (const auto& model : *available)
    if (anyEquals(model.lowercasedAliases(), lower)) out.push_back(model);
  // The first occurrence stays.
  std::vector<EmojiModel> unique;
  // Tags giving A, B and aliases giving B, C make A, B, B, C, which ends as A, B, C. Comparing
  // against unique means no moved-from model is read.
  for (auto& model : out)
    if (std::find(unique.begin(), unique.end(), model) == unique.end())
      unique.push_back(std::move(model));
  return unique;
}

std::vector<EmojiModel> EmojiSource::predictedEmojis(
    const std::optional<std::vector<std::string>>& words) const {
  if (!words) return {};
  // The first word with a match ends the loop, so the caller's order of words sets their priority.
  for (const auto& word : *words) {
    auto found = predictedEmojis(std::optional<std::string>(word));
    if (!found.empty()) return found;
  }
  return {};
}

const std::vector<EmojiCategory>& EmojiCategory::allCategories() {
  auto& made = categories();
  if (made) return *made;
  struct Group {
    const char* title;
    const char* image;
    std::vector<std::string> categories;
  };
  const Group groups[] = {
      {"Smileys & People",
       "icon_emoji_category_smileys_people",
       {"Smileys & Emotion", "People & Body"}},
      {"Animals & Nature", "icon_emoji_category_animals_nature", {"Animals & Nature"}},
      {"Food & Drink", "icon_emoji_category_food_drink", {"Food & Drink"}},
      {"Travel & Places", "icon_emoji_category_travel_places", {"Travel & Places"}},
      {"Activity", "icon_emoji_category_activity", {"Activities"}},
      {"Objects", "icon_emoji_category_objects", {"Objects"}},
      {"Symbols", "icon_emoji_category_symbols", {"Symbols"}},
      {"Flags", "icon_emoji_category_flags", {"Flags"}},
  };
  auto out = std::make_unique<std::vector<EmojiCategory>>();
  out->push_back(
      {emojiString("Frequently used"), "icon_emoji_category_recents", EmojiModel::recentEmojis()});
  const EmojiModel::ListPtr available = EmojiModel::availableEmojisForSystem();
  for (const Group& group : groups) {
    EmojiCategory category{emojiString(group.title), group.image, {}};
    // Category names must match exactly, and a model whose category no group lists lands in none
    // of these sections. Title and category may differ: "Activity" gathers "Activities".
    for (const auto& model : *available)
      if (anyEquals(group.categories, model.category)) category.emojis.push_back(model);
    out->push_back(std::move(category));
  }
  // Stored only when complete, so an exception on the way leaves no half-built list for the next
  // call.
  made = std::move(out);
  return *made;
}

// Destroys the list, so references handed out earlier by allCategories must not be used
// afterwards.
void EmojiCategory::resetForTesting() { categories().reset(); }

const std::string& emojiString(const std::string& key) {
  static std::mutex mutex;
  static std::map<std::string, std::string> looked;
  std::lock_guard lock(mutex);
  auto found = looked.find(key);
  // Entries of a std::map do not move when others are added, so the returned reference stays valid
  // after the lock is released.
  if (found == looked.end())
    found = looked.emplace(key, platform::files::Bundle::main().localizedString(key, key)).first;
  return found->second;
}

}  // namespace keyboardkit
