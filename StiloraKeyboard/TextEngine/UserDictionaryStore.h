#pragma once
// The user's own words and the system lexicon's shortcut words, kept in two
// text files in the shared app-group container so that the keyboard and its
// container app see the same dictionary:
//
//   dictionary/userWords.txt     the words the user added, in order
//   dictionary/lexiconWords.txt  the lexicon entries' typed texts
//   dictionary/.lock             the lock both processes take around changes
//
// File format: UTF-8, one word per line, lines joined with single line feeds
// and none after the last word. Inside a word a backslash is written "\\", a
// line feed "\n", a carriage return "\r", and U+000B, U+000C, U+0085, U+2028
// and U+2029 as "\u" with four hex digits, so that every word reads back
// unchanged. Reading splits at every newline character, turns those escapes
// back, leaves a backslash before anything else as written, and drops empty
// lines.
//
// A change is made to the lists in memory at once and written to the files
// by the store's own serial queue, so the caller (the main thread, at a
// keystroke) never waits for the disk or for the other process's lock.
// Changes made while a write is pending are written together. Each write
// re-reads both files, replays the pending changes on them and writes both
// files, holding an exclusive lock on "dictionary/.lock" throughout, so that
// changes made by the two processes at the same moment are all kept. Files
// are written to a temporary file in the folder, flushed to disk and renamed
// over the old one, readable by the owner only; a temporary file left by a
// process that died mid-write is removed at the next load. Pending changes
// are written before the store goes away and when the process exits.
//
// Readers on any thread get immutable snapshots of the lists; a change
// publishes new ones, and a snapshot already handed out never changes.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Identity/DeviceInfo.h"

namespace platform::dispatch {
class SerialQueue;
}

namespace sharedappkit {
class Environment;
}

namespace stilora {

class UserDictionaryStore {
 public:
  using Words = std::vector<std::string>;
  using Snapshot = std::shared_ptr<const Words>;

  // The app group used when the environment names no shared one.
  static constexpr std::string_view defaultAppGroupIdentifier = "group.com.quorvex.stilora.ios";

  // Empty lists; the files are not read.
  UserDictionaryStore(std::string appGroupIdentifier, foundationkit::DeviceInfo deviceInfo);
  // Writes the pending changes first.
  virtual ~UserDictionaryStore();
  UserDictionaryStore(const UserDictionaryStore&) = delete;
  UserDictionaryStore& operator=(const UserDictionaryStore&) = delete;

  const std::string& appGroupIdentifier() const { return appGroupIdentifier_; }
  const foundationkit::DeviceInfo& deviceInfo() const { return deviceInfo_; }

  virtual Snapshot userWords() const;
  virtual Snapshot lexiconWords() const;
  // The user words followed by the lexicon words, duplicates kept.
  virtual Snapshot dictionaryWords() const;

  // Each changes the lists at once and has the files re-read, changed the
  // same way and saved on the store's queue.
  // Replaces the lexicon words with `words` as given.
  virtual void setLexiconWords(Words words);
  // Appends `word` unless it is empty or already a user word (exact
  // comparison); then nothing is written.
  virtual void addUserWord(const std::string& word);
  // Removes every user word equal to `word`.
  virtual void removeUserWord(const std::string& word);
  // Empties the user words; the lexicon words stay.
  virtual void removeAllWords();

  // Re-reads the files.
  virtual void updateFromFile();
  // Replaces both lists with the files' contents (a missing or unreadable
  // file counts as empty) with the changes not yet written made on them, and
  // removes temporary files that a crashed write left; changes nothing
  // without a container.
  virtual void loadFromFile();
  // Writes both lists; a failed write is ignored and does not stop the other.
  virtual void saveToFile();
  // Writes the pending changes now, on the calling thread; returns once they
  // are on disk (or failed to be written).
  void flush();
  // Stops the store's queue and writes what is pending; later changes are
  // written on the caller's thread. For the end of the store and of the
  // process.
  void stopWriter();

  // "dictionary/" in the app group's container, made when missing; absent
  // when there is no container.
  virtual std::optional<std::filesystem::path> dictionaryFolderURL() const;

  // The file format.
  static std::string encodeWords(const Words& words);
  static Words decodeWords(std::string_view contents);

 private:
  struct Lists {
    Snapshot user;
    Snapshot lexicon;
    Snapshot dictionary;
  };
  // One change, replayed on whatever the files hold when it is written.
  struct Change {
    enum class Kind { addUser, removeUser, removeAllUser, setLexicon };
    Kind kind;
    std::string word;
    Words words;
    void applyTo(Words& user, Words& lexicon) const;
  };
  Lists lists() const;
  void publish(Words user, Words lexicon);
  // Publishes `user` and `lexicon` with the pending changes made on them;
  // pendingMutex_ held.
  void publishWithPending(Words user, Words lexicon);
  // Makes `change` in memory and queues its write.
  void change(Change change);
  // Writes the queued changes, if any; on the store's queue or in `flush`.
  void writePending();
  // Reads and writes without taking the file lock; the callers hold it.
  void loadUnlocked(const std::filesystem::path& folder);
  void saveUnlocked(const std::filesystem::path& folder, const Words& user, const Words& lexicon);

  const std::string appGroupIdentifier_;
  const foundationkit::DeviceInfo deviceInfo_;
  // Orders this process's reads and writes of the files; the file lock
  // orders them against the other process's.
  std::mutex fileMutex_;
  // Guards the changes not yet written and whether a write is queued; the
  // lists in memory change under it too, so that they and the queue agree.
  std::mutex pendingMutex_;
  std::vector<Change> pending_;
  bool writeQueued_ = false;
  mutable std::mutex listsMutex_;
  Lists lists_;
  // Null once stopped; guarded by pendingMutex_.
  std::unique_ptr<platform::dispatch::SerialQueue> writer_;
};

// The environment's one store: made on first use with the environment's
// shared app group (or `defaultAppGroupIdentifier` without one) and its device
// information, and loaded from the files. Made exactly once, on whichever
// thread asks first; no thread ever waits for the main queue here, so asking
// from the predictions queue while the main thread waits on that queue is
// safe.
std::shared_ptr<UserDictionaryStore> userDictionaryStore(sharedappkit::Environment& environment);

}  // namespace stilora
