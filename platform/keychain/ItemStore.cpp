/*
 * Keeps keychain items as files in one private folder, each holding a JSON header line and the
 * value's bytes. The store itself holds only the folder's path: each operation opens and checks
 * the folder anew and holds a file lock until it returns, shared for reading and exclusive for
 * changes. File names are digests of what identifies an item, so adding detects a duplicate by
 * name alone, while the other operations search by name where they can and then decode and compare
 * the contents. Replacing a file goes through a temporary one and a rename.
 */
#include "platform/keychain/ItemStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>

#include "platform/crypto/Digest.h"
#include "platform/files/Files.h"

namespace platform::keychain {
namespace {

using nlohmann::json;

// The leading dot keeps the lock file and the temporary files from passing isItemFileName, so a
// listing of items leaves them out.
constexpr std::string_view lockFileName = ".lock";
constexpr std::string_view temporaryPrefix = ".tmp-";
// SHA-256 gives 32 bytes, at two hex digits each.
constexpr size_t digestHexLength = 64;

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor number twice, the second time perhaps after it was
  // given to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::string hex(const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    // High half first: the byte 0x2f becomes "2f".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  return out;
}

std::string sha256Hex(std::string_view text) {
  auto digest = crypto::digest(crypto::DigestAlgorithm::sha256, text);
  return digest ? hex(*digest) : std::string();
}

// Accepts lower case only, as hex() writes it; a name in capitals is not one of the store's.
bool isHexDigest(std::string_view text) {
  return text.size() == digestHexLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// An item file's name is two digests, of the item's identity without its
// group and of its group, so that a lookup that leaves the group open finds
// its candidates by name without reading anybody else's items. No user text
// appears in a name.
std::string identityDigest(ItemClass itemClass, const std::string& service,
                           const std::string& account, bool synchronizable) {
  // A JSON array rather than joined text keeps the fields apart: service "ab" with account "c" and
  // service "a" with account "bc" give different keys. Changing the fields or their order would
  // change the name of every stored item.
  json key = json::array({toString(itemClass), service, account, synchronizable});
  return sha256Hex(key.dump());
}

std::string fileNameFor(const std::string& identity, const std::string& group) {
  return identity + "-" + sha256Hex(group);
}

// A name has 64 + 1 + 64 = 129 characters, with the dash at index 64.
bool isItemFileName(std::string_view name) {
  return name.size() == 2 * digestHexLength + 1 && name[digestHexLength] == '-' &&
         isHexDigest(name.substr(0, digestHexLength)) &&
         isHexDigest(name.substr(digestHexLength + 1));
}

// Seconds since the Unix epoch, with a fraction. The system clock can be set back, so a later item
// may carry an earlier date.
double wallNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Item {
  ItemClass itemClass = ItemClass::genericPassword;
  std::string service;
  std::string account;
  std::string accessGroup;
  bool synchronizable = false;
  Accessibility accessible = Accessibility::whenUnlocked;
  double creationDate = 0;
  double modificationDate = 0;
  Bytes value;
  // Set by decode() only; an item that is being added leaves it empty and gets its name from
  // fileNameOf().
  std::string fileName;
};

std::string fileNameOf(const Item& item) {
  return fileNameFor(
      identityDigest(item.itemClass, item.service, item.account, item.synchronizable),
      item.accessGroup);
}

// The file: one line of JSON with the attributes, then the value's bytes as
// they are. An attribute text that is not UTF-8 cannot be written.
std::optional<std::string> encode(const Item& item) {
  json header = {
      {std::string(attribute::itemClass), toString(item.itemClass)},
      {std::string(attribute::service), item.service},
      {std::string(attribute::account), item.account},
      {std::string(attribute::accessGroup), item.accessGroup},
      {std::string(attribute::synchronizable), item.synchronizable},
      {std::string(attribute::accessible), toString(item.accessible)},
      {std::string(attribute::creationDate), item.creationDate},
      {std::string(attribute::modificationDate), item.modificationDate},
      {"valueLength", item.value.size()},
  };
  std::string out;
  try {
    // dump() throws on text that is not UTF-8. It escapes line feeds inside texts, so the first
    // raw line feed in a file is the end of the header.
    out = header.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
  out.push_back('\n');
  out.append(item.value.begin(), item.value.end());
  return out;
}

// Accepts a file only when every attribute is present with the right type, the value has its full
// length and the name fits the contents; anything else gives an absent item, with no partial
// result.
std::optional<Item> decode(std::string_view bytes, const std::string& fileName) {
  const size_t newline = bytes.find('\n');
  if (newline == std::string_view::npos) return std::nullopt;
  // With exceptions off, malformed JSON gives a discarded value, which the object check below
  // refuses.
  json header = json::parse(bytes.substr(0, newline), nullptr, /*allow_exceptions=*/false);
  if (!header.is_object()) return std::nullopt;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    auto it = header.find(key);
    if (it == header.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto number = [&](std::string_view key) -> std::optional<double> {
    auto it = header.find(key);
    if (it == header.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  auto classText = text(attribute::itemClass);
  auto accessibleText = text(attribute::accessible);
  auto itemClass = classText ? itemClassFromString(*classText) : std::nullopt;
  auto accessible = accessibleText ? accessibilityFromString(*accessibleText) : std::nullopt;
  auto service = text(attribute::service);
  auto account = text(attribute::account);
  auto group = text(attribute::accessGroup);
  auto created = number(attribute::creationDate);
  auto modified = number(attribute::modificationDate);
  auto sync = header.find(attribute::synchronizable);
  auto length = header.find("valueLength");
  // The tests for end() come before the iterators are used. The length exposes a file that was cut
  // or extended: with the line feed at offset 200 and a file of 233 bytes, the header must say 233
  // - 200 - 1 = 32.
  if (!itemClass || !accessible || !service || !account || !group || !created || !modified ||
      sync == header.end() || !sync->is_boolean() || length == header.end() ||
      !length->is_number_unsigned() || length->get<uint64_t>() != bytes.size() - newline - 1)
    return std::nullopt;
  Item item;
  item.itemClass = *itemClass;
  item.service = std::move(*service);
  item.account = std::move(*account);
  item.accessGroup = std::move(*group);
  item.synchronizable = sync->get<bool>();
  item.accessible = *accessible;
  item.creationDate = *created;
  item.modificationDate = *modified;
  // Everything after the first line feed belongs to the value, further line feeds included.
  item.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(newline) + 1, bytes.end());
  item.fileName = fileName;
  // A file moved or copied under another item's name is not that item.
  if (fileNameOf(item) != fileName) return std::nullopt;
  return item;
}

// An unset service, account, group or accessibility matches any item. Class and synchronizable are
// always compared, so a query for items that are not synchronizable does not find the
// synchronizable ones.
bool matches(const Query& query, const Item& item) {
  return item.itemClass == query.itemClass && (!query.service || *query.service == item.service) &&
         (!query.account || *query.account == item.account) &&
         (!query.accessGroup || *query.accessGroup == item.accessGroup) &&
         item.synchronizable == query.synchronizable &&
         (!query.accessible || *query.accessible == item.accessible);
}

Attributes attributesOf(const Item& item) {
  return {
      {std::string(attribute::itemClass), std::string(toString(item.itemClass))},
      {std::string(attribute::service), item.service},
      {std::string(attribute::account), item.account},
      {std::string(attribute::accessGroup), item.accessGroup},
      {std::string(attribute::synchronizable), item.synchronizable},
      {std::string(attribute::accessible), std::string(toString(item.accessible))},
      {std::string(attribute::creationDate), item.creationDate},
      {std::string(attribute::modificationDate), item.modificationDate},
  };
}

// One write may take only part of the bytes: if 4096 of 10000 go out, the view moves on and the
// next turn offers the remaining 5904. An interrupted call is repeated.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reading takes shared, changes take exclusive, and both wait for the lock; exclusiveIfFree gives
// up at once when another holder is in the way.
enum class Lock { shared, exclusive, exclusiveIfFree };

// The folder, opened and checked, with the store's lock held for the
// lifetime of the object.
//
// Writers make their temporary files only while they hold the lock
// exclusively, so whoever holds it exclusively sees only temporary files of
// writers that died between write and rename. Those hold whole items, value
// and account included, and are removed at once: a secret must not outlive
// the process that was writing it, nor its item's delete.
class OpenFolder {
 public:
  // A constructor cannot return a status, so each failure is kept in status_ and ends the work
  // early. Callers must see success there before they use any other member: after an early failure
  // dir_ is still null.
  OpenFolder(const std::filesystem::path& folder, Lock lock) {
    std::error_code ignored;
    if (folder.has_parent_path()) files::makeFolder(folder.parent_path());
    // The umask may only take bits away; the chmod below restores them.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      status_ = status::notAvailable;
      return;
    }
    // O_NOFOLLOW: a symlink in the folder's place is refused, not followed.
    dir_ = std::make_unique<Descriptor>(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // The checks ask the open descriptor, not the path, so they hold for the very folder that is
    // used afterwards. A folder of another user is refused, as its owner could change its mode at
    // will.
    if (!dir_->valid() || ::fstat(dir_->get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      status_ = status::notAvailable;
      return;
    }
    // Corrects a folder that exists with other bits, such as 0755, and one whose bits the umask
    // reduced.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(dir_->get(), 0700) != 0) {
      status_ = status::notAvailable;
      return;
    }
    // The lock file stays in the folder for good. If it were deleted while someone held it, the
    // next process would create and lock a new file, and both would believe they were alone.
    lock_ = std::make_unique<Descriptor>(::openat(dir_->get(), std::string(lockFileName).c_str(),
                                                  O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_->valid()) {
      status_ = status::ioError;
      return;
    }
    ::fchmod(lock_->get(), 0600);
    const int operation = lock == Lock::shared      ? LOCK_SH
                          : lock == Lock::exclusive ? LOCK_EX
                                                    : LOCK_EX | LOCK_NB;
    int rc;
    // A signal can interrupt the wait for the lock; that is no failure, so the call is repeated.
    do {
      rc = ::flock(lock_->get(), operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      // EWOULDBLOCK comes only from the attempt that does not wait, and means that the lock is
      // held elsewhere.
      status_ = errno == EWOULDBLOCK ? status::notAvailable : status::ioError;
      return;
    }
    if (lock != Lock::shared) removeOrphans();
  }

  Status status() const { return status_; }
  int fd() const { return dir_->get(); }

  std::vector<std::string> itemNames() const {
    // A folder listing has no fixed order; sorted names give the later sort by date a repeatable
    // order for items with equal dates.
    std::vector<std::string> names = namesWhere(isItemFileName);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Looks at the entry itself without following a symlink or reading it, so a damaged file counts
  // as existing too.
  bool exists(const std::string& name) const {
    struct stat info {};
    return ::fstatat(fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // Absent when the file cannot be read as a regular file.
  std::optional<std::string> read(const std::string& name) const {
    Descriptor file(::openat(fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
      return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (;;) {
      ssize_t n = ::read(file.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

  // Writes a whole file beside its final name, flushes it and renames it
  // into place, so that a reader sees the old item or the new one, never
  // part of one.
  Status write(const std::string& name, const std::string& bytes) const {
    std::random_device random;
    // O_EXCL below makes a clash with an existing name an error instead of writing into that file;
    // the process id and random numbers make a clash unlikely.
    const std::string temporary = std::string(temporaryPrefix) + std::to_string(::getpid()) + "-" +
                                  std::to_string(random()) + std::to_string(random());
    {
      // The enclosing block closes the file before the rename.
      Descriptor file(::openat(fd(), temporary.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!file.valid()) return status::ioError;
      // The flush must come before the rename: otherwise a power loss could leave the final name
      // on a file whose bytes had not reached the disk.
      if (::fchmod(file.get(), 0600) != 0 || !writeAll(file.get(), bytes) ||
          ::fsync(file.get()) != 0) {
        ::unlinkat(fd(), temporary.c_str(), 0);
        return status::ioError;
      }
    }
    // Renaming replaces an existing item in one step, and when it fails the old item is untouched.
    // The new name is an entry of the folder, so the folder is flushed afterwards.
    if (::renameat(fd(), temporary.c_str(), fd(), name.c_str()) != 0) {
      ::unlinkat(fd(), temporary.c_str(), 0);
      return status::ioError;
    }
    ::fsync(fd());
    return status::success;
  }

  Status remove(const std::string& name) const {
    // A file that is already gone counts as removed. The folder is not flushed here; the caller
    // does that once with sync() after the last file.
    if (::unlinkat(fd(), name.c_str(), 0) != 0 && errno != ENOENT) return status::ioError;
    return status::success;
  }

  void sync() const { ::fsync(fd()); }

 private:
  std::vector<std::string> namesWhere(bool (*keep)(std::string_view)) const {
    std::vector<std::string> names;
    // closedir() also closes the descriptor it works on, so the listing gets a duplicate and dir_
    // stays open for later calls.
    int copy = ::dup(fd());
    if (copy < 0) return names;
    // A duplicate shares its read position with the original, hence the rewind below. Without it,
    // the listing in itemNames() after the one in removeOrphans() would start at the end and find
    // nothing.
    DIR* listing = ::fdopendir(copy);
    // fdopendir() takes over the descriptor only when it succeeds, so here it must be closed by
    // hand.
    if (!listing) {
      ::close(copy);
      return names;
    }
    ::rewinddir(listing);
    while (dirent* entry = ::readdir(listing)) {
      if (keep(entry->d_name)) names.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    return names;
  }

  void removeOrphans() const {
    // The names are collected before the first deletion, so the folder does not change while it is
    // being listed.
    const std::vector<std::string> orphans =
        namesWhere([](std::string_view name) { return name.starts_with(temporaryPrefix); });
    for (const auto& name : orphans) ::unlinkat(fd(), name.c_str(), 0);
    if (!orphans.empty()) ::fsync(fd());
  }

  Status status_ = status::success;
  std::unique_ptr<Descriptor> dir_;
  // Closing this descriptor releases the lock, so an operation must keep its OpenFolder alive
  // until its last step on the files.
  std::unique_ptr<Descriptor> lock_;
};

struct Found {
  std::vector<Item> items;
  // An unreadable file that could be one of the items asked for.
  bool undecodable = false;
};

// Reads the items that `query` selects, oldest first.
Found find(const OpenFolder& folder, const Query& query) {
  Found found;
  std::vector<std::string> names;
  // With service and account known, the names narrow the search; an
  // unreadable file among those names is an item of this very account.
  const bool narrowed = query.service && query.account;
  if (narrowed) {
    const std::string identity =
        identityDigest(query.itemClass, *query.service, *query.account, query.synchronizable);
    if (query.accessGroup) {
      const std::string name = fileNameFor(identity, *query.accessGroup);
      // Without this check a file that is simply absent would fail to read, be counted as
      // undecodable and turn "not found" into a decode error.
      if (folder.exists(name)) names.push_back(name);
    } else {
      // The identity is the first 64 characters of a name, so this prefix selects the account's
      // items in every group.
      for (auto& name : folder.itemNames())
        if (name.compare(0, identity.size(), identity) == 0) names.push_back(std::move(name));
    }
  } else {
    names = folder.itemNames();
  }
  for (const auto& name : names) {
    auto bytes = folder.read(name);
    auto item = bytes ? decode(*bytes, name) : std::nullopt;
    if (!item) {
      // In a wide search an unreadable file may belong to any account, so it is passed over
      // without a trace in the result.
      found.undecodable = found.undecodable || narrowed;
      continue;
    }
    // Still needed after narrowing by name, because the accessibility stands only in the header.
    if (matches(query, *item)) found.items.push_back(std::move(*item));
  }
  std::stable_sort(found.items.begin(), found.items.end(),
                   [](const Item& a, const Item& b) { return a.creationDate < b.creationDate; });
  return found;
}

// Tells an account that has no item from one whose file is there but cannot be read.
Status notFound(const Found& found) {
  return found.undecodable ? status::decodeError : status::itemNotFound;
}

}  // namespace

// This text is stored in each header and enters the digest that names the file, so a changed
// spelling would make existing items impossible to find.
std::string_view toString(ItemClass itemClass) {
  switch (itemClass) {
    case ItemClass::genericPassword:
      return "genericPassword";
  }
  return "genericPassword";
}

std::optional<ItemClass> itemClassFromString(std::string_view text) {
  if (text == "genericPassword") return ItemClass::genericPassword;
  return std::nullopt;
}

// Stored in the header only, not in the name; a file with a spelling unknown to
// accessibilityFromString() does not decode.
std::string_view toString(Accessibility accessibility) {
  switch (accessibility) {
    case Accessibility::whenUnlocked:
      return "whenUnlocked";
    case Accessibility::afterFirstUnlock:
      return "afterFirstUnlock";
  }
  return "whenUnlocked";
}

// Compares with toString(), so the spellings exist once. A new case must be added to this list, or
// its items could be written but not read back.
std::optional<Accessibility> accessibilityFromString(std::string_view text) {
  for (auto a : {Accessibility::whenUnlocked, Accessibility::afterFirstUnlock})
    if (toString(a) == text) return a;
  return std::nullopt;
}

ItemStore::ItemStore(std::filesystem::path folder) : folder_(std::move(folder)) {
  // Clears what a crashed writer left, unless a writer is at work right
  // now (its own next exclusive lock clears it then). A store never used
  // is not made here.
  struct stat info {};
  // The sweep is the constructor's side effect, and the object ends with the statement, which
  // frees the lock again. Its status is not asked for: a store can be created even when its folder
  // is busy or refused.
  if (::lstat(folder_.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    OpenFolder sweep(folder_, Lock::exclusiveIfFree);
}

ItemStore ItemStore::standard() { return ItemStore(files::dataRoot() / "keychain"); }

Status ItemStore::add(const Query& query, const Bytes& value) {
  Item item;
  item.itemClass = query.itemClass;
  item.service = query.service.value_or("");
  item.account = query.account.value_or("");
  item.accessGroup = query.accessGroup.value_or("");
  item.synchronizable = query.synchronizable;
  item.accessible = query.accessible.value_or(Accessibility::whenUnlocked);
  // One clock reading serves both dates, so they are equal until the first update.
  item.creationDate = item.modificationDate = wallNow();
  item.value = value;
  // Encoding comes first, so text that is not UTF-8 is refused before a folder is made or locked,
  // and before fileNameOf() would dump the same text and throw.
  auto bytes = encode(item);
  if (!bytes) return status::parameterError;

  OpenFolder folder(folder_, Lock::exclusive);
  if (folder.status() != status::success) return folder.status();
  // Under the exclusive lock, so two writers cannot both see no item.
  const std::string name = fileNameOf(item);
  // The accessibility is not part of the name, so the same item with a different one is a
  // duplicate as well.
  if (folder.exists(name)) return status::duplicateItem;
  return folder.write(name, *bytes);
}

// Gives the new value to every item that matches, so a query without a group changes the account's
// items in all groups. The files are replaced one by one: if the second of three fails, the first
// keeps its new value and the third its old one.
Status ItemStore::update(const Query& query, const Bytes& value) {
  OpenFolder folder(folder_, Lock::exclusive);
  if (folder.status() != status::success) return folder.status();
  Found found = find(folder, query);
  if (found.items.empty()) return notFound(found);
  const double now = wallNow();
  for (auto& item : found.items) {
    item.value = value;
    item.modificationDate = now;
    auto bytes = encode(item);
    if (!bytes) return status::parameterError;
    // Neither the value nor the modification date enters the name, so this replaces the item's own
    // file. The creation date stays, and with it the item's place in the order.
    if (Status written = folder.write(item.fileName, *bytes); written != status::success)
      return written;
  }
  return status::success;
}

Status ItemStore::copyMatching(const Query& query, const CopyRequest& request,
                               std::vector<Match>& out) {
  // Cleared before anything can fail, so the caller does not take matches of an earlier call for
  // this one's.
  out.clear();
  OpenFolder folder(folder_, Lock::shared);
  if (folder.status() != status::success) return folder.status();
  Found found = find(folder, query);
  if (found.items.empty()) return notFound(found);
  // find() sorts by creation date, so the one that is left is the oldest; the list is known not to
  // be empty here.
  if (request.matchLimit == MatchLimit::one) found.items.resize(1);
  for (const auto& item : found.items) {
    // With neither data nor attributes requested, each item still adds a Match, so the caller can
    // count them.
    Match match;
    if (request.returnData) match.data = item.value;
    if (request.returnAttributes) match.attributes = attributesOf(item);
    out.push_back(std::move(match));
  }
  return status::success;
}

Status ItemStore::remove(const Query& query) {
  OpenFolder folder(folder_, Lock::exclusive);
  if (folder.status() != status::success) return folder.status();
  Found found = find(folder, query);
  if (found.items.empty()) return notFound(found);
  for (const auto& item : found.items)
    if (Status removed = folder.remove(item.fileName); removed != status::success) return removed;
  // One flush of the folder makes all the deletions above durable.
  folder.sync();
  return status::success;
}

}  // namespace platform::keychain
