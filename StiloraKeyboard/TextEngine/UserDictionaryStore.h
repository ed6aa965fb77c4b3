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
// Every change re-reads both files, changes the lists and writes both files,
// holding an exclusive lock on "dictionary/.lock" throughout, so that changes
// made by the two processes at the same moment are all kept. Files are
// written to a temporary file in the folder, flushed to disk and renamed over
// the old one, readable by the owner only.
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
  virtual ~UserDictionaryStore() = default;
  UserDictionaryStore(const UserDictionaryStore&) = delete;
  UserDictionaryStore& operator=(const UserDictionaryStore&) = delete;

  const std::string& appGroupIdentifier() const { return appGroupIdentifier_; }
  const foundationkit::DeviceInfo& deviceInfo() const { return deviceInfo_; }

  virtual Snapshot userWords() const;
  virtual Snapshot lexiconWords() const;
  // The user words followed by the lexicon words, duplicates kept.
  virtual Snapshot dictionaryWords() const;

  // Each re-reads the files, changes the lists and saves both files.
  // Replaces the lexicon words with `words` as given.
  virtual void setLexiconWords(Words words);
  // Appends `word` unless it is empty (then nothing is read or written) or
  // already a user word (exact comparison; then nothing is written).
  virtual void addUserWord(const std::string& word);
  // Removes every user word equal to `word`.
  virtual void removeUserWord(const std::string& word);
  // Empties the user words; the lexicon words stay.
  virtual void removeAllWords();

  // Re-reads the files.
  virtual void updateFromFile();
  // Replaces both lists with the files' contents (a missing or unreadable
  // file counts as empty); changes nothing without a container.
  virtual void loadFromFile();
  // Writes both lists; a failed write is ignored and does not stop the other.
  virtual void saveToFile();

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
  Lists lists() const;
  void publish(Words user, Words lexicon);
  // Reads and writes without taking the file lock; the callers hold it.
  void loadUnlocked(const std::filesystem::path& folder);
  void saveUnlocked(const std::filesystem::path& folder, const Words& user, const Words& lexicon);
  // Re-reads, applies `change` to copies of the lists and, when it returns
  // true, saves; all under the exclusive file lock.
  template <typename Change>
  void mutate(Change&& change);

  const std::string appGroupIdentifier_;
  const foundationkit::DeviceInfo deviceInfo_;
  // Orders this process's changes; the file lock orders them against the
  // other process's.
  std::mutex changeMutex_;
  mutable std::mutex listsMutex_;
  Lists lists_;
};

// The environment's one store: made on first use with the environment's
// shared app group (or `defaultAppGroupIdentifier` without one) and its device
// information, and loaded from the files. Made exactly once, on whichever
// thread asks first; no thread ever waits for the main queue here, so asking
// from the predictions queue while the main thread waits on that queue is
// safe.
std::shared_ptr<UserDictionaryStore> userDictionaryStore(sharedappkit::Environment& environment);

}  // namespace stilora
