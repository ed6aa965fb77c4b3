/*
 * Runs moves and swaps on real temporary folders and compares snapshots of the trees taken before
 * and after. One scratch folder in the system's temporary directory receives the moves; a second
 * one in /dev/shm acts as a source that can lie on another file system, so one test body covers
 * both the rename and the copy. Trees are compared as maps of relative path to kind, mode and
 * content, and failures by the file error code inside the thrown error.
 */
#include "platform/files/Move.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "platform/files/FileError.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

// A private folder under `base`, removed afterwards.
class Scratch {
 public:
  // mkdtemp overwrites the X's in place, so it needs a mutable string. When it fails path_ stays
  // empty, which a test can assert on.
  explicit Scratch(const fs::path& base) {
    std::string pattern = (base / "stilora-move-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void writeFile(const fs::path& path, const std::string& text, mode_t mode = 0644) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the content is written before
  // chmod. The mode is set afterwards because the umask would cut bits from a mode given at
  // creation.
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every item below `root` as kind, mode and content (link target for a
// link), links never followed.
std::map<std::string, std::string> treeOf(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // The iterator's default options list a link to a folder without descending into it.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat info {};
    ::lstat(it->path().c_str(), &info);
    // The permission bits are printed in decimal: a 0755 script becomes "f 493 " followed by its
    // text.
    const std::string mode = std::to_string(info.st_mode & 0777);
    std::string what;
    if (S_ISLNK(info.st_mode)) {
      what = "l " + fs::read_symlink(it->path()).string();
    } else if (S_ISDIR(info.st_mode)) {
      what = "d " + mode;
    } else {
      what = "f " + mode + " " + readFile(it->path());
    }
    // Paths relative to the root make trees in different places compare equal.
    tree[it->path().lexically_relative(root).string()] = what;
  }
  return tree;
}

// A pack-like tree with a nested folder, modes and a link that points out.
void makeTree(const fs::path& root) {
  writeFile(root / "en_de.pb", std::string(200'000, 'g'));
  writeFile(root / "vocab" / "en_de_en.vocab", "hello\nworld\n", 0600);
  writeFile(root / "run.sh", "#!/bin/sh\n", 0755);
  fs::create_directories(root / "empty");
  // The target need not exist. A copy that followed the link would show up as an "f" entry or
  // fail, where the snapshot expects "l".
  fs::create_symlink("/etc/hostname", root / "outside-link");
}

// A failed stat also gives false, so callers should first make sure that both folders exist.
bool sameFileSystem(const fs::path& a, const fs::path& b) {
  struct stat x {
  }, y{};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev;
}

const FileErrorCode* codeOf(const Error& error) { return fileErrorCode(error); }

// The destinations a move must refuse, on one file system and across two.
TEST(MoveItem, RefusesAnyExistingDestinationAndLeavesBothSidesAlone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  // The last case links to the scratch folder that holds the destination itself. Snapshots stay
  // finite because links are not followed.
  const Case cases[] = {
      {"empty folder", [](const fs::path& to) { fs::create_directories(to); }},
      {"folder with a file", [](const fs::path& to) { writeFile(to / "old.pb", "old"); }},
      {"file", [](const fs::path& to) { writeFile(to, "a file"); }},
      {"dangling link", [](const fs::path& to) { fs::create_symlink("/nonexistent/x", to); }},
      {"link to a folder outside",
       [](const fs::path& to) { fs::create_symlink(to.parent_path().parent_path(), to); }},
  };
  Scratch disk(fs::temp_directory_path());
  Scratch shm("/dev/shm");
  for (const fs::path& sourceBase : {disk.path(), shm.path()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " from " + sourceBase.string());
      const fs::path from = sourceBase / "from";
      const fs::path to = disk.path() / "dest" / "pack";
      // Names are reused by each case, so leftovers go first. remove_all deletes a planted link
      // and not its target, which matters for the link to the scratch folder.
      fs::remove_all(from);
      fs::remove_all(disk.path() / "dest");
      fs::create_directories(to.parent_path());
      makeTree(from);
      c.plant(to);
      const auto sourceBefore = treeOf(from);
      // The snapshot starts at the parent, so it records the planted item and would also reveal a
      // hidden folder left beside it.
      const auto destinationBefore = treeOf(to.parent_path());
      try {
        moveItem(from, to);
        ADD_FAILURE() << "the move replaced the destination";
      } catch (const Error& error) {
        // The code is a pointer that is null for other kinds of error, so it is checked before it
        // is dereferenced.
        ASSERT_NE(codeOf(error), nullptr) << error.message();
        EXPECT_EQ(*codeOf(error), FileErrorCode::fileWriteFileExists);
      }
      EXPECT_EQ(treeOf(from), sourceBefore);
      // No staging folder stays beside the destination either.
      EXPECT_EQ(treeOf(to.parent_path()), destinationBefore);
    }
  }
}

TEST(MoveItem, MovesATreeOnOneFileSystemAndAcrossTwo) {
  Scratch disk(fs::temp_directory_path());
  Scratch shm("/dev/shm");
  // Must come before the file system check: an empty path makes stat fail, which would look like
  // two different file systems.
  ASSERT_FALSE(shm.path().empty());
  if (sameFileSystem(disk.path(), shm.path())) GTEST_SKIP() << "/dev/shm is on the same disk";
  for (const fs::path& sourceBase : {disk.path(), shm.path()}) {
    SCOPED_TRACE(sourceBase);
    const fs::path from = sourceBase / "tree";
    const fs::path to = disk.path() / "packs" / "en-de-v5";
    // The second pass uses the same destination, and the pack left by the first would make the
    // move refuse.
    fs::remove_all(disk.path() / "packs");
    fs::create_directories(to.parent_path());
    makeTree(from);
    const auto before = treeOf(from);
    moveItem(from, to);
    // symlink_status looks at the item itself, so a dangling link left at the source would still
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
    EXPECT_EQ(treeOf(to), before);
    // The link was copied as a link, not as the file it names.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(to / "outside-link")));
    // Only the pack itself is beside it: the staging folder is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(to.parent_path()), fs::directory_iterator()), 1);
  }
}

// Here the item moved is a regular file with no folder around it. The expectations hold on a
// shared file system too, so nothing is skipped.
TEST(MoveItem, MovesASingleFileAcrossFileSystems) {
  Scratch disk(fs::temp_directory_path());
  Scratch shm("/dev/shm");
  ASSERT_FALSE(shm.path().empty());
  writeFile(shm.path() / "archive.bin", "bytes", 0640);
  moveItem(shm.path() / "archive.bin", disk.path() / "archive.bin");
  EXPECT_EQ(readFile(disk.path() / "archive.bin"), "bytes");
  EXPECT_FALSE(fs::exists(shm.path() / "archive.bin"));
}

TEST(MoveItem, AMissingSourceIsAMissingItem) {
  Scratch disk(fs::temp_directory_path());
  // The error has to be the same wherever the destination lies. The second path belongs to no
  // Scratch, since a correct move creates nothing there.
  for (const fs::path& to : {disk.path() / "to", fs::path("/dev/shm") / "stilora-move-unused"}) {
    try {
      moveItem(disk.path() / "missing", to);
      ADD_FAILURE();
    } catch (const Error& error) {
      ASSERT_NE(codeOf(error), nullptr);
      EXPECT_EQ(*codeOf(error), FileErrorCode::fileNoSuchFile);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
  }
}

TEST(ExchangeItems, SwapsTwoFoldersAndNeedsBoth) {
  Scratch disk(fs::temp_directory_path());
  const fs::path a = disk.path() / "a";
  const fs::path b = disk.path() / "b";
  writeFile(a / "2.pv", "old");
  writeFile(b / "3.pv", "new");
  writeFile(b / "en_pl.pb", "graph");
  // The folders differ in file names and in number of files, so a swap that did nothing or merged
  // them would be noticed.
  const auto treeA = treeOf(a);
  const auto treeB = treeOf(b);
  exchangeItems(a, b);
  EXPECT_EQ(treeOf(a), treeB);
  EXPECT_EQ(treeOf(b), treeA);

  EXPECT_THROW(exchangeItems(a, disk.path() / "missing"), Error);
  // The failed swap must leave the first folder as the successful one made it, with the tree that
  // came from b.
  EXPECT_EQ(treeOf(a), treeB);
}

}  // namespace
}  // namespace platform::files
