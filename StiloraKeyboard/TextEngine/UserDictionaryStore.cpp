#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/TextEngine/WordList.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/SerialQueue.h"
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

// What `writeFileAtomically` names its temporary file for `name`: the name, a
// dot and six characters.
bool isTemporaryFileOf(std::string_view file, std::string_view name) {
  return file.size() == name.size() + 7 && file.substr(0, name.size()) == name &&
         file[name.size()] == '.';
}

// Temporary files of the store's files; only a write that died before its
// rename leaves one, as every writer holds the exclusive lock while its
// temporary file exists. The caller holds it too.
void removeStaleTemporaryFiles(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (isTemporaryFileOf(file, kUserWordsFile) || isTemporaryFileOf(file, kLexiconWordsFile)) {
      fs::remove(it->path(), ec);
    }
  }
}

// Every store alive in the process, so that pending writes reach the disk
// when the process exits.
struct LiveStores {
  std::mutex mutex;
  std::set<UserDictionaryStore*> stores;
};

LiveStores& liveStores() {
  static LiveStores* instance = new LiveStores();  // never destroyed: used at exit
  return *instance;
}

void flushLiveStores() {
  LiveStores& live = liveStores();
  std::lock_guard lock(live.mutex);
  for (UserDictionaryStore* store : live.stores) store->stopWriter();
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
    : appGroupIdentifier_(std::move(appGroupIdentifier)),
      deviceInfo_(std::move(deviceInfo)),
      writer_(std::make_unique<platform::dispatch::SerialQueue>(
          "com.quorvex.stilora.user-dictionary")) {
  publish({}, {});
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    // Made first, so that the exit handler runs before the clock the queue's
    // worker reads is destroyed.
    platform::dispatch::RealClock::instance();
    std::atexit(flushLiveStores);
  });
  LiveStores& live = liveStores();
  std::lock_guard lock(live.mutex);
  live.stores.insert(this);
}

UserDictionaryStore::~UserDictionaryStore() {
  {
    LiveStores& live = liveStores();
    std::lock_guard lock(live.mutex);
    live.stores.erase(this);
  }
  stopWriter();
}

void UserDictionaryStore::stopWriter() {
  std::unique_ptr<platform::dispatch::SerialQueue> writer;
  {
    std::lock_guard lock(pendingMutex_);
    writer = std::move(writer_);
  }
  writer.reset();  // lets a write in progress finish
  writePending();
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
  Words user = read(kUserWordsFile);
  Words lexicon = read(kLexiconWordsFile);
  std::lock_guard pending(pendingMutex_);
  publishWithPending(std::move(user), std::move(lexicon));
}

void UserDictionaryStore::saveUnlocked(const fs::path& folder, const Words& user,
                                       const Words& lexicon) {
  writeFileAtomically(folder / kUserWordsFile, encodeWords(user));
  writeFileAtomically(folder / kLexiconWordsFile, encodeWords(lexicon));
  syncFolder(folder);
}

void UserDictionaryStore::Change::applyTo(Words& user, Words& lexicon) const {
  switch (kind) {
    case Kind::addUser:
      if (std::find(user.begin(), user.end(), word) == user.end()) user.push_back(word);
      return;
    case Kind::removeUser:
      std::erase(user, word);
      return;
    case Kind::removeAllUser:
      user.clear();
      return;
    case Kind::setLexicon:
      lexicon = words;
      return;
  }
}

void UserDictionaryStore::publishWithPending(Words user, Words lexicon) {
  for (const Change& change : pending_) change.applyTo(user, lexicon);
  publish(std::move(user), std::move(lexicon));
}

void UserDictionaryStore::change(Change change) {
  {
    std::lock_guard lock(pendingMutex_);
    Lists current = lists();
    Words user(*current.user);
    Words lexicon(*current.lexicon);
    change.applyTo(user, lexicon);
    publish(std::move(user), std::move(lexicon));
    pending_.push_back(std::move(change));
    if (writeQueued_) return;  // the queued write takes this change along
    if (writer_) {
      writeQueued_ = true;
      writer_->async([this] { writePending(); });
      return;
    }
  }
  // The process is exiting and the queue has stopped: written here.
  writePending();
}

void UserDictionaryStore::writePending() {
  std::lock_guard files(fileMutex_);
  std::vector<Change> batch;
  {
    std::lock_guard lock(pendingMutex_);
    writeQueued_ = false;
    if (pending_.empty()) return;
    // Kept in pending_ until written: a load meanwhile must still see them.
    batch = pending_;
  }
  auto folder = dictionaryFolderURL();
  std::optional<FileLock> lock;
  Words user;
  Words lexicon;
  if (folder) {
    lock.emplace(*folder / kLockFile, /*exclusive=*/true);
    auto read = [&](const char* name) {
      auto contents = readFileContents(*folder / name);
      return contents ? decodeWords(*contents) : Words{};
    };
    user = read(kUserWordsFile);
    lexicon = read(kLexiconWordsFile);
  } else {
    // No container: the lists live in memory only.
    std::lock_guard pending(pendingMutex_);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
    return;
  }
  for (const Change& change : batch) change.applyTo(user, lexicon);
  saveUnlocked(*folder, user, lexicon);
  std::lock_guard pending(pendingMutex_);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(batch.size()));
  // What the other process wrote shows too, with what is still pending here.
  publishWithPending(std::move(user), std::move(lexicon));
}

void UserDictionaryStore::flush() { writePending(); }

void UserDictionaryStore::setLexiconWords(Words words) {
  change(Change{Change::Kind::setLexicon, {}, std::move(words)});
}

void UserDictionaryStore::addUserWord(const std::string& word) {
  if (word.empty()) return;
  const Snapshot user = userWords();
  if (std::find(user->begin(), user->end(), word) != user->end()) return;
  change(Change{Change::Kind::addUser, word, {}});
}

void UserDictionaryStore::removeUserWord(const std::string& word) {
  change(Change{Change::Kind::removeUser, word, {}});
}

void UserDictionaryStore::removeAllWords() { change(Change{Change::Kind::removeAllUser, {}, {}}); }

void UserDictionaryStore::updateFromFile() { loadFromFile(); }

void UserDictionaryStore::loadFromFile() {
  auto folder = dictionaryFolderURL();
  if (!folder) return;
  std::lock_guard files(fileMutex_);
  // Exclusive, so that no writer's temporary file is in the folder while the
  // stale ones are removed.
  FileLock lock(*folder / kLockFile, /*exclusive=*/true);
  removeStaleTemporaryFiles(*folder);
  loadUnlocked(*folder);
}

void UserDictionaryStore::saveToFile() {
  auto folder = dictionaryFolderURL();
  if (!folder) return;
  flush();
  std::lock_guard files(fileMutex_);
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
