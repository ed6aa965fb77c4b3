#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/TextEngine/WordList.h"
#include "platform/files/Files.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUserWordsFile = "userWords.txt";
constexpr const char* kLexiconWordsFile = "lexiconWords.txt";
constexpr const char* kLockFile = ".lock";

// An flock held for its lifetime. When the lock file cannot be opened the
// work goes on unlocked, as it would without a container app.
class FileLock {
 public:
  FileLock(const fs::path& path, bool exclusive) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Written to a temporary file beside the target, flushed to disk, then
// renamed over it: a reader sees the old file or the new one, never a part.
void writeFileAtomically(const fs::path& path, std::string_view contents) {
  std::string pattern = path.string() + ".XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return;
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(pattern.c_str(), path.c_str()) != 0) ::unlink(pattern.c_str());
}

void syncFolder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The characters written as "\u" and four hex digits, as UTF-8.
struct UnicodeEscape {
  std::string_view bytes;
  std::string_view hex;
};
constexpr std::array<UnicodeEscape, 5> kUnicodeEscapes{{
    {"\x0B", "000B"},
    {"\x0C", "000C"},
    {"\xC2\x85", "0085"},
    {"\xE2\x80\xA8", "2028"},
    {"\xE2\x80\xA9", "2029"},
}};

bool hexEquals(std::string_view text, std::string_view hex) {
  if (text.size() != hex.size()) return false;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (c != hex[i]) return false;
  }
  return true;
}

std::string unescapeWord(std::string_view line) {
  std::string word;
  word.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      word += line[i];
      continue;
    }
    const char next = line[i + 1];
    if (next == '\\' || next == 'n' || next == 'r') {
      word += next == '\\' ? '\\' : next == 'n' ? '\n' : '\r';
      ++i;
      continue;
    }
    if (next == 'u') {
      std::string_view digits = line.substr(i + 2, 4);
      auto escape = std::find_if(kUnicodeEscapes.begin(), kUnicodeEscapes.end(),
                                 [&](const UnicodeEscape& e) { return hexEquals(digits, e.hex); });
      if (escape != kUnicodeEscapes.end()) {
        word += escape->bytes;
        i += 5;
        continue;
      }
    }
    // Any other backslash is kept as written, so that files written before
    // backslashes were escaped read as they always did.
    word += '\\';
  }
  return word;
}

}  // namespace

UserDictionaryStore::UserDictionaryStore(std::string appGroupIdentifier,
                                         foundationkit::DeviceInfo deviceInfo)
    : appGroupIdentifier_(std::move(appGroupIdentifier)), deviceInfo_(std::move(deviceInfo)) {
  publish({}, {});
}

std::string UserDictionaryStore::encodeWords(const Words& words) {
  std::string out;
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w > 0) out += '\n';
    const std::string& word = words[w];
    for (std::size_t i = 0; i < word.size();) {
      // The same byte-wise test as the reader's, so that whatever the reader
      // would split at is escaped, even in text that is not UTF-8.
      const std::size_t newline = newlineLength(word, i);
      const char c = word[i];
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (newline > 0) {
        std::string_view bytes(word.data() + i, newline);
        for (const auto& escape : kUnicodeEscapes) {
          if (escape.bytes == bytes) {
            out += "\\u";
            out += escape.hex;
          }
        }
        i += newline;
        continue;
      } else {
        out += c;
      }
      ++i;
    }
  }
  return out;
}

UserDictionaryStore::Words UserDictionaryStore::decodeWords(std::string_view contents) {
  Words words;
  for (std::string_view line : splitLines(contents)) words.push_back(unescapeWord(line));
  return words;
}

UserDictionaryStore::Lists UserDictionaryStore::lists() const {
  std::lock_guard lock(listsMutex_);
  return lists_;
}

void UserDictionaryStore::publish(Words user, Words lexicon) {
  auto dictionary = std::make_shared<Words>(user);
  dictionary->insert(dictionary->end(), lexicon.begin(), lexicon.end());
  Lists next{std::make_shared<const Words>(std::move(user)),
             std::make_shared<const Words>(std::move(lexicon)), std::move(dictionary)};
  std::lock_guard lock(listsMutex_);
  lists_ = std::move(next);
}

UserDictionaryStore::Snapshot UserDictionaryStore::userWords() const { return lists().user; }

UserDictionaryStore::Snapshot UserDictionaryStore::lexiconWords() const { return lists().lexicon; }

UserDictionaryStore::Snapshot UserDictionaryStore::dictionaryWords() const {
  return lists().dictionary;
}

std::optional<fs::path> UserDictionaryStore::dictionaryFolderURL() const {
  auto container = platform::files::appGroupContainer(appGroupIdentifier_);
  if (!container) return std::nullopt;
  fs::path folder = *container / "dictionary";
  std::error_code ec;
  // A folder that cannot be made is not reported: reads then find nothing
  // and writes fail quietly.
  if (!fs::exists(folder, ec)) platform::files::makeFolder(folder);
  return folder;
}

void UserDictionaryStore::loadUnlocked(const fs::path& folder) {
  auto read = [&](const char* name) {
    auto contents = readFileContents(folder / name);
    return contents ? decodeWords(*contents) : Words{};
  };
  publish(read(kUserWordsFile), read(kLexiconWordsFile));
}

void UserDictionaryStore::saveUnlocked(const fs::path& folder, const Words& user,
                                       const Words& lexicon) {
  writeFileAtomically(folder / kUserWordsFile, encodeWords(user));
  writeFileAtomically(folder / kLexiconWordsFile, encodeWords(lexicon));
  syncFolder(folder);
}

template <typename Change>
void UserDictionaryStore::mutate(Change&& change) {
  std::lock_guard guard(changeMutex_);
  auto folder = dictionaryFolderURL();
  std::optional<FileLock> lock;
  if (folder) {
    lock.emplace(*folder / kLockFile, /*exclusive=*/true);
    loadUnlocked(*folder);
  }
  Lists current = lists();
  Words user(*current.user);
  Words lexicon(*current.lexicon);
  if (!change(user, lexicon)) return;
  publish(user, lexicon);
  if (folder) saveUnlocked(*folder, user, lexicon);
}

void UserDictionaryStore::setLexiconWords(Words words) {
  mutate([&](Words&, Words& lexicon) {
    lexicon = std::move(words);
    return true;
  });
}

void UserDictionaryStore::addUserWord(const std::string& word) {
  if (word.empty()) return;
  mutate([&](Words& user, Words&) {
    if (std::find(user.begin(), user.end(), word) != user.end()) return false;
    user.push_back(word);
    return true;
  });
}

void UserDictionaryStore::removeUserWord(const std::string& word) {
  mutate([&](Words& user, Words&) {
    std::erase(user, word);
    return true;
  });
}

void UserDictionaryStore::removeAllWords() {
  mutate([](Words& user, Words&) {
    user.clear();
    return true;
  });
}

void UserDictionaryStore::updateFromFile() { loadFromFile(); }

void UserDictionaryStore::loadFromFile() {
  auto folder = dictionaryFolderURL();
  if (!folder) return;
  FileLock lock(*folder / kLockFile, /*exclusive=*/false);
  loadUnlocked(*folder);
}

void UserDictionaryStore::saveToFile() {
  auto folder = dictionaryFolderURL();
  if (!folder) return;
  std::lock_guard guard(changeMutex_);
  FileLock lock(*folder / kLockFile, /*exclusive=*/true);
  Lists current = lists();
  saveUnlocked(*folder, *current.user, *current.lexicon);
}

std::shared_ptr<UserDictionaryStore> userDictionaryStore(sharedappkit::Environment& environment) {
  return environment.appExtensions().getOrCreate<std::shared_ptr<UserDictionaryStore>>(
      "userDictionaryStore", [&] {
        auto store = std::make_shared<UserDictionaryStore>(
            environment.sharedAppGroupIdentifier().value_or(
                std::string(UserDictionaryStore::defaultAppGroupIdentifier)),
            environment.deviceInfo());
        store->loadFromFile();
        return store;
      });
}

}  // namespace stilora
