// The key tables and registered defaults in the code must match the lists
// kept as test data, name for name, string for string, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "FoundationKit/Settings/LocalSettings.h"
#include "FoundationKit/Settings/SharedSettings.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

// Reads a kept list, dropping blank lines. The folder is found from STILORA_SOURCE_DIR, or from
// the working directory when that is unset. A file that can't be opened records a failure and
// yields an empty list, so the caller's comparison still runs.
std::vector<std::string> lines(const std::string& name) {
  const char* root = std::getenv("STILORA_SOURCE_DIR");
  std::filesystem::path path =
      std::filesystem::path(root ? root : ".") / "FoundationKit/Settings/testdata" / name;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// "`name` "storage"" per line.
template <DefaultsKey K>
void expectKeysMatch(const std::string& file) {
  std::vector<std::string> expected = lines(file);
  std::vector<std::string> actual;
  for (K key : allCases<K>()) {
    // The first row, for example, becomes `offlineTranslation` "settings.offlinetranslation". The
    // name is looked up by the key's number and the string through toString, so a table out of
    // step with the enum shows up here.
    actual.push_back("`" + std::string(DefaultsKeyTable<K>::caseNames[static_cast<size_t>(key)]) +
                     "` \"" + std::string(toString(key)) + "\"");
  }
  EXPECT_EQ(actual, expected);
}

// Reverse lookup by exact enumerator name; the index found is also the enumerator's value. An
// unknown name gives no value.
template <DefaultsKey K>
std::optional<K> keyNamed(std::string_view name) {
  const auto& names = DefaultsKeyTable<K>::caseNames;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<K>(i);
  return std::nullopt;
}

// "| `name` | default | type |" per line; the install date is the wall time
// of the registration.
template <DefaultsKey K>
std::vector<std::pair<K, DefaultsValue>> expectedDefaults(const std::string& file,
                                                          double registrationTime) {
  std::vector<std::pair<K, DefaultsValue>> out;
  for (const std::string& line : lines(file)) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, '|');) {
      auto begin = cell.find_first_not_of(' ');
      auto end = cell.find_last_not_of(' ');
      // Splitting "| `speechVolume` | 1.0 | double |" yields a blank piece before the first bar,
      // which is skipped, leaving three trimmed cells. A blank default would vanish the same way,
      // so the lists spell it as "empty text".
      if (begin != std::string::npos) cells.push_back(cell.substr(begin, end - begin + 1));
    }
    EXPECT_EQ(cells.size(), 3u) << line;
    if (cells.size() != 3) continue;
    // Cuts the backtick at either end of the name.
    auto key = keyNamed<K>(cells[0].substr(1, cells[0].size() - 2));
    EXPECT_TRUE(key) << line;
    if (!key) continue;
    const std::string& text = cells[1];
    const std::string& type = cells[2];
    DefaultsValue value;
    if (type == "Boolean") {
      value = text.starts_with("true");
    } else if (type == "integer") {
      value = std::stoll(text);
    } else if (type == "double") {
      // The install date can't be a fixed number in the list, so its row holds words and takes the
      // time passed in.
      value = text.starts_with("the current time") ? registrationTime : std::stod(text);
    } else if (type == "text") {
      value = text == "empty text" ? std::string() : text.substr(1, text.size() - 2);
    } else {
      ADD_FAILURE() << "unknown type in " << line;
    }
    out.emplace_back(*key, value);
  }
  return out;
}

// Lists the registered defaults as written into an empty suite.
template <typename Store>
std::vector<std::pair<typename Store::Key, DefaultsValue>> storedDefaults(const Store& store) {
  std::vector<std::pair<typename Store::Key, DefaultsValue>> out;
  // Follows enumerator order and leaves out keys with nothing stored, so an unexpected default
  // adds an entry and a missing one removes it.
  for (auto key : allCases<typename Store::Key>())
    if (auto value = store.objectForKey(key)) out.emplace_back(key, *value);
  return out;
}

class SettingsKeys : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  platform::files::testing::TemporaryHome home{"org.stilora.key-tests"};
};

TEST_F(SettingsKeys, TablesMatchTheKeptLists) {
  expectKeysMatch<LocalSettingsKey>("local_keys.txt");
  expectKeysMatch<SharedSettingsKey>("shared_keys.txt");

  std::vector<std::string> all;
  // Qualified because the local vector named all hides the function.
  for (SharedSettingsKey key : foundationkit::all<SharedSettingsKey>())
    all.push_back(
        "`" +
        std::string(DefaultsKeyTable<SharedSettingsKey>::caseNames[static_cast<size_t>(key)]) +
        "`");
  EXPECT_EQ(all, lines("shared_all_keys.txt"));
  EXPECT_EQ(allCases<SharedSettingsKey>().size(), 50u);
  EXPECT_EQ(foundationkit::all<LocalSettingsKey>().size(), 106u);
}

TEST_F(SettingsKeys, RegisteredDefaultsMatchTheKeptLists) {
  // Read before the stores are built; virtual time stands still in between, so the install date
  // matches exactly.
  double now = std::chrono::duration<double>(
                   platform::dispatch::Clock::current().wallNow().time_since_epoch())
                   .count();
  // The kept defaults may be listed in another order than the enum, so they are sorted by key to
  // line up with storedDefaults.
  auto sorted = [](auto list) {
    std::sort(list.begin(), list.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return list;
  };
  LocalSettings local("group.local.defaults");
  SharedSettings shared("group.shared.defaults");
  EXPECT_EQ(storedDefaults(local),
            sorted(expectedDefaults<LocalSettingsKey>("local_defaults.txt", now)));
  // The 0 would be used only by a row whose default is the current time.
  EXPECT_EQ(storedDefaults(shared),
            sorted(expectedDefaults<SharedSettingsKey>("shared_defaults.txt", 0)));
}

}  // namespace
}  // namespace foundationkit
