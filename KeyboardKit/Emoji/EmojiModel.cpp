/*
 * Turns a language's JSON emoji list into records, picks out those the running OS can display, and
 * keeps the user's pick counts in the standard defaults. loadEmojies drives it: counts are read
 * first because parseList copies them into the records, then both lists are built and published
 * together under one mutex. Readers copy a shared pointer under that mutex and go on without it.
 * The counts and the suite have no lock, so calls that touch them belong on one thread. Recording
 * a use updates one record and the stored map, not the published lists; recentEmojis therefore
 * reads the counts again.
 */
#include "KeyboardKit/Emoji/EmojiModel.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/defaults/Suite.h"
#include "platform/files/Bundle.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/Context.h"

namespace keyboardkit {

namespace {

constexpr const char* kUsagesKey = "EmojiUsages";
// Both the size the recents are filled up to and the limit they are cut to.
constexpr size_t kRecentCount = 20;

// The mutex guards the two pointers; the vectors behind them are const and need no lock. Both
// start as empty lists, so a reader before the first load gets an empty list and not a null
// pointer.
struct Lists {
  std::mutex mutex;
  EmojiModel::ListPtr all = std::make_shared<const EmojiModel::List>();
  EmojiModel::ListPtr available = std::make_shared<const EmojiModel::List>();
};

Lists& lists() {
  static Lists shared;
  return shared;
}

// The standard defaults, opened on first use.
std::unique_ptr<platform::defaults::Suite>& standardSuite() {
  static std::unique_ptr<platform::defaults::Suite> suite;
  return suite;
}

// Null when the suite can't be opened. The failure is not remembered, so the next call tries
// again.
platform::defaults::Suite* defaults() {
  auto& suite = standardSuite();
  if (!suite) suite = platform::defaults::Suite::open();
  return suite.get();
}

std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

// One element that is not a string rejects the whole array. An empty array is an empty vector, not
// absent, so a record with no tags is still valid.
std::optional<std::vector<std::string>> strings(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

// Counts ---------------------------------------------------------------------

std::optional<EmojiUsages::Counts>& EmojiUsages::usedEmojis() {
  static std::optional<Counts> counts;
  return counts;
}

// Leaves the counts present whatever happens, if only as an empty map; loadEmojies and
// recentEmojis dereference them without a check.
void EmojiUsages::load() {
  Counts counts;
  if (auto* suite = defaults()) {
    if (auto stored = suite->dictionaryValue(kUsagesKey)) {
      for (const auto& [emoji, value] : *stored) {
        auto count = value.asInteger();
        if (!count) {
          // Drops the counts already read too: {e0: 1, e2: "x"} gives an empty map, not {e0: 1}.
          counts.clear();
          break;
        }
        counts[emoji] = *count;
      }
    }
  }
  usedEmojis() = std::move(counts);
}

// Does nothing before the first load, so absent counts can't replace the stored ones. Emoji
// missing from the current list keep their entries.
void EmojiUsages::store() {
  const auto& counts = usedEmojis();
  auto* suite = defaults();
  if (!counts || !suite) return;
  platform::defaults::Dictionary stored;
  for (const auto& [emoji, count] : *counts) stored[emoji] = platform::defaults::Value(count);
  suite->set(kUsagesKey, platform::defaults::Value(std::move(stored)));
}

// Records --------------------------------------------------------------------

bool operator==(const EmojiModel& a, const EmojiModel& b) {
  // The lower-cased forms are left out, being derived from fields compared here. The count is
  // included, so a withCount copy with another count is unequal.
  return a.emoji == b.emoji && a.description == b.description && a.category == b.category &&
         a.aliases == b.aliases && a.tags == b.tags && a.unicode_version == b.unicode_version &&
         a.ios_version == b.ios_version && a.hasModifiers == b.hasModifiers &&
         a.usageCount_ == b.usageCount_;
}

void EmojiModel::setUsageCount(int64_t count) {
  usageCount_ = count;
  auto& counts = EmojiUsages::usedEmojis();
  // Zero or less changes this record only: with 2 stored, setting 0 leaves 2 in the map, and the
  // next recordUse makes it 3.
  if (count <= 0 || !counts) return;
  (*counts)[emoji] = count;
  EmojiUsages::store();
}

EmojiModel EmojiModel::withCount(int64_t count) const {
  EmojiModel copy = *this;
  copy.usageCount_ = count;
  return copy;
}

// Counts on from the shared map and not from usageCount_, which may be stale in a copy taken from
// a list: with 2 in the map and 0 in the record, the result is 3.
void EmojiModel::recordUse() {
  int64_t count = 0;
  if (const auto& counts = EmojiUsages::usedEmojis()) {
    if (auto found = counts->find(emoji); found != counts->end()) count = found->second;
  }
  setUsageCount(count + 1);
}

void EmojiModel::computeLowercasedForms() {
  lowerDescription_ = platform::text::lowercased(description);
  lowerAliases_.clear();
  for (const auto& alias : aliases) lowerAliases_.push_back(platform::text::lowercased(alias));
  lowerTags_.clear();
  for (const auto& tag : tags) lowerTags_.push_back(platform::text::lowercased(tag));
}

std::optional<float> EmojiModel::parseVersion(std::string_view text) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    // from_chars takes no leading plus, hence the removal above, but it does take a minus; without
    // this check "+-1" would read as -1.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "1.2.3" stops at the second dot.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<EmojiModel::List> EmojiModel::parseList(
    std::string_view json, const std::map<std::string, int64_t>& counts) {
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_array()) return std::nullopt;
  // Checked before any record is built: a non-object element rejects the whole list, while an
  // object with bad fields is only skipped below.
  for (const auto& item : root)
    if (!item.is_object()) return std::nullopt;
  List out;
  out.reserve(root.size());
  for (const auto& item : root) {
    const auto text = [&](const char* key) -> std::optional<std::string> {
      auto found = item.find(key);
      if (found == item.end() || !found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    const auto list = [&](const char* key) -> std::optional<std::vector<std::string>> {
      auto found = item.find(key);
      if (found == item.end()) return std::nullopt;
      return strings(*found);
    };
    auto emoji = text("emoji"), description = text("description"), category = text("category");
    auto aliases = list("aliases"), tags = list("tags");
    auto unicodeText = text("unicode_version"), iosText = text("ios_version");
    if (!emoji || !description || !category || !aliases || !tags || !unicodeText || !iosText)
      continue;
    auto unicode = parseVersion(*unicodeText), ios = parseVersion(*iosText);
    if (!unicode || !ios) continue;
    EmojiModel model;
    model.emoji = std::move(*emoji);
    model.description = std::move(*description);
    model.category = std::move(*category);
    model.aliases = std::move(*aliases);
    model.tags = std::move(*tags);
    model.unicode_version = *unicode;
    model.ios_version = *ios;
    // Looked up by model.emoji because the local string has been moved from.
    if (auto count = counts.find(model.emoji); count != counts.end())
      model.usageCount_ = count->second;
    // Has to follow the assignments of description, aliases and tags, which it reads.
    model.computeLowercasedForms();
    out.push_back(std::move(model));
  }
  return out;
}

EmojiModel::List EmojiModel::availableFor(const List& all, std::string_view systemVersion) {
  // "17.4.1" → "17.4"; a version without a minor part reads as "<major>.0".
  std::string majorMinor(systemVersion.substr(0, systemVersion.find('.')));
  // For "17.4.1" the dots are at 2 and 4, so one character from index 3, "4", is the minor part.
  if (const auto dot = systemVersion.find('.'); dot != std::string_view::npos) {
    const auto next = systemVersion.find('.', dot + 1);
    majorMinor += "." + std::string(systemVersion.substr(dot + 1, next == std::string_view::npos
                                                                      ? std::string_view::npos
                                                                      : next - dot - 1));
  } else {
    majorMinor += ".0";
  }
  // Read by the same function as the records' versions, so equal text gives equal floats and a
  // record for exactly this version passes the <= below.
  const auto version = parseVersion(majorMinor);
  List out;
  if (!version) return out;
  for (const auto& model : all)
    if (model.ios_version <= *version) out.push_back(model);
  return out;
}

void EmojiModel::loadEmojies(const std::string& language) {
  EmojiUsages::load();
  const auto bundle = platform::files::Bundle::main();
  auto path = bundle.pathForResource(language + "/emoji", "json");
  if (!path) path = bundle.pathForResource("en/emoji", "json");
  List all;
  if (path) {
    if (auto text = readFile(*path)) {
      if (auto parsed = parseList(*text, *EmojiUsages::usedEmojis())) all = std::move(*parsed);
    }
  }
  // Filtered before the full list is moved from on the next statement.
  auto available = std::make_shared<const List>(
      availableFor(all, platform::ui::Device::current().systemVersion()));
  auto whole = std::make_shared<const List>(std::move(all));
  Lists& shared = lists();
  // Parsing and filtering are done by now, so readers wait only for the swap, and no reader finds
  // the lock free between the two assignments.
  std::lock_guard lock(shared.mutex);
  shared.all = std::move(whole);
  shared.available = std::move(available);
}

EmojiModel::ListPtr EmojiModel::allEmojis() {
  Lists& shared = lists();
  std::lock_guard lock(shared.mutex);
  return shared.all;
}

EmojiModel::ListPtr EmojiModel::availableEmojisForSystem() {
  Lists& shared = lists();
  std::lock_guard lock(shared.mutex);
  return shared.available;
}

EmojiModel::List EmojiModel::recentEmojis() {
  EmojiUsages::load();
  const ListPtr all = allEmojis();
  // The keys view strings inside the list, which the pointer above keeps alive. emplace ignores a
  // repeated emoji, so the first record wins.
  std::unordered_map<std::string_view, size_t> firstIndex;
  for (size_t i = 0; i < all->size(); ++i) firstIndex.emplace((*all)[i].emoji, i);

  // Used emoji in the order of their first record, so that equal counts
  // keep list order.
  std::vector<std::pair<size_t, int64_t>> used;
  for (const auto& [emoji, count] : *EmojiUsages::usedEmojis())
    if (auto found = firstIndex.find(emoji); found != firstIndex.end())
      used.emplace_back(found->second, count);
  std::sort(used.begin(), used.end());
  List result;
  std::unordered_map<std::string_view, bool> taken;
  // Adds every used record, even past the limit, since the cut must wait until they are ordered by
  // count.
  for (const auto& [index, count] : used) {
    result.push_back((*all)[index].withCount(count));
    taken[(*all)[index].emoji] = true;
  }
  for (const auto& model : *all) {
    if (result.size() >= kRecentCount) break;
    if (taken.count(model.emoji)) continue;
    taken[model.emoji] = true;
    result.push_back(model);
  }
  // Stability keeps the list order among equal counts that the sort by index set up.
  std::stable_sort(result.begin(), result.end(), [](const EmojiModel& a, const EmojiModel& b) {
    return a.usageCount() > b.usageCount();
  });
  if (result.size() > kRecentCount) result.resize(kRecentCount);
  return result;
}

void EmojiModel::resetForTesting() {
  {
    Lists& shared = lists();
    std::lock_guard lock(shared.mutex);
    shared.all = std::make_shared<const List>();
    shared.available = std::make_shared<const List>();
  }
  // Absent counts again, so setUsageCount stores nothing until the next load; dropping the suite
  // makes the next use open a new one.
  EmojiUsages::usedEmojis().reset();
  standardSuite().reset();
}

}  // namespace keyboardkit
