#include "SharedAppKit/Zip/FileManagerZip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/FileError.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::Progress;
using platform::Result;
using platform::files::FileError;
using platform::files::FileErrorCode;
using platform::files::testing::runCommand;
using testing::bytesOf;
using testing::isError;
using testing::shellQuote;
using ArchiveError = Archive::ArchiveError;

std::vector<std::string> entryNames(const fs::path& archive) {
  auto opened = Archive::open(archive, Archive::AccessMode::read);
  std::vector<std::string> names;
  if (!opened) return names;
  for (const Entry& entry : *opened) names.push_back(entry.path());
  return names;
}

std::string infoZipNames(const fs::path& archive) {
  return runCommand("unzip -Z1 " + shellQuote(archive.string())).output;
}

bool fileErrorIs(const Result<void>& result, FileErrorCode code) {
  return result.isFailure() && isError(result.failureError(), FileError{code});
}

bool archiveErrorIs(const Result<void>& result, ArchiveError::Code code) {
  return result.isFailure() && isError(result.failureError(), ArchiveError{code});
}

TEST(ZipItem, SingleFileWhateverTheParentFlag) {
  testing::TempFolder folder;
  fs::create_directories(folder / "some" / "where");
  testing::writeFile(folder / "some" / "where" / "notes.json", bytesOf("{}"));
  for (bool keepParent : {false, true}) {
    const fs::path out = folder / (keepParent ? "kept.zip" : "plain.zip");
    ASSERT_TRUE(zipItem(folder / "some" / "where" / "notes.json", out, keepParent).isSuccess());
    EXPECT_EQ(entryNames(out), std::vector<std::string>{"notes.json"});
    EXPECT_EQ(infoZipNames(out), "notes.json\n");
  }
}

TEST(ZipItem, FolderWithAndWithoutItsName) {
  testing::TempFolder folder;
  fs::create_directories(folder / "docs" / "img");
  testing::writeFile(folder / "docs" / "a.txt", bytesOf("a"));
  testing::writeFile(folder / "docs" / "img" / "b.png", bytesOf("png"));
  ASSERT_TRUE(zipItem(folder / "docs", folder / "kept.zip", true).isSuccess());
  ASSERT_TRUE(zipItem(folder / "docs", folder / "plain.zip", false).isSuccess());
  auto asSet = [](const std::vector<std::string>& v) {
    return std::set<std::string>(v.begin(), v.end());
  };
  EXPECT_EQ(asSet(entryNames(folder / "kept.zip")),
            (std::set<std::string>{"docs/a.txt", "docs/img/", "docs/img/b.png"}));
  EXPECT_EQ(asSet(entryNames(folder / "plain.zip")),
            (std::set<std::string>{"a.txt", "img/", "img/b.png"}));
  // Each folder before what it holds.
  const auto plain = entryNames(folder / "plain.zip");
  EXPECT_LT(std::find(plain.begin(), plain.end(), "img/"),
            std::find(plain.begin(), plain.end(), "img/b.png"));
  std::string listed;
  for (const auto& name : plain) listed += name + "\n";
  EXPECT_EQ(infoZipNames(folder / "plain.zip"), listed);
}

TEST(ZipItem, RefusalsAndPartialArchives) {
  testing::TempFolder folder;
  testing::writeFile(folder / "existing.zip", bytesOf("keep"));
  fs::create_directory(folder / "src");
  testing::writeFile(folder / "src" / "f", bytesOf("f"));
  EXPECT_TRUE(fileErrorIs(zipItem(folder / "src", folder / "existing.zip"),
                          FileErrorCode::fileWriteFileExists));
  EXPECT_EQ(testing::readFile(folder / "existing.zip"), bytesOf("keep"));
  EXPECT_TRUE(fileErrorIs(zipItem(folder / "missing", folder / "new.zip"),
                          FileErrorCode::fileReadNoSuchFile));
  EXPECT_FALSE(fs::exists(folder / "new.zip"));

  fs::create_symlink("nowhere", folder / "src" / "dangling");
  testing::writeFile(folder / "src" / "g", bytesOf("g"));
  Result<void> failed = zipItem(folder / "src", folder / "partial.zip");
  ASSERT_TRUE(fileErrorIs(failed, FileErrorCode::fileReadNoSuchFile));
  EXPECT_EQ(*failed.failureError().userInfoText("NSFilePath"),
            (folder / "src" / "dangling").string());
  // The entries listed before the link are in, and the archive is whole.
  const std::vector<std::string> listing =
      subpathsOfDirectory(folder / "src").value().value_or(std::vector<std::string>{});
  std::vector<std::string> before(listing.begin(),
                                  std::find(listing.begin(), listing.end(), "dangling"));
  EXPECT_EQ(entryNames(folder / "partial.zip"), before);
  EXPECT_EQ(
      runCommand("unzip -tq " + shellQuote((folder / "partial.zip").string()) + " >/dev/null 2>&1")
              .status == 0,
      !before.empty());
}

TEST(ZipItem, AnArchiveInsideTheTreeDoesNotPackItself) {
  testing::TempFolder folder;
  fs::create_directory(folder / "tree");
  testing::writeFile(folder / "tree" / "a", bytesOf("a"));
  ASSERT_TRUE(zipItem(folder / "tree", folder / "tree" / "self.zip").isSuccess());
  EXPECT_EQ(entryNames(folder / "tree" / "self.zip"), std::vector<std::string>{"a"});
}

// zipItem writes the directory once; the file must be what one addEntry
// after another leaves, also when it stops half-way.
TEST(ZipItem, BytesEqualSingleAdditions) {
  testing::TempFolder folder;
  const fs::path src = folder / "src";
  fs::create_directories(src / "sub" / "deeper");
  for (int i = 0; i < 20; ++i) {
    testing::writeFile(src / ("f" + std::to_string(i)),
                       Bytes(static_cast<size_t>(i) * 700, 'a' + i % 26));
  }
  testing::writeFile(src / "sub" / "deeper" / "x", bytesOf("x"));
  fs::create_symlink("../f3", src / "sub" / "link");
  auto singles = [&](const fs::path& out, CompressionMethod method) {
    auto archive = Archive::open(out, Archive::AccessMode::create);
    const std::vector<std::string> listing =
        subpathsOfDirectory(src).value().value_or(std::vector<std::string>{});
    for (const std::string& subpath : listing) {
      if (archive->addEntry("src/" + subpath, folder.path(), method).isFailure()) return;
    }
  };
  for (auto method : {CompressionMethod::none, CompressionMethod::deflate}) {
    const std::string tag = method == CompressionMethod::none ? "stored" : "deflated";
    SCOPED_TRACE(tag);
    ASSERT_TRUE(zipItem(src, folder / (tag + "-batch.zip"), true, method).isSuccess());
    singles(folder / (tag + "-single.zip"), method);
    EXPECT_EQ(testing::readFile(folder / (tag + "-batch.zip")),
              testing::readFile(folder / (tag + "-single.zip")));
  }
  // An unreadable item half-way: both stop at it with the same bytes.
  fs::create_symlink("missing", src / "sub" / "broken");
  ASSERT_TRUE(zipItem(src, folder / "failed-batch.zip", true).isFailure());
  singles(folder / "failed-single.zip", CompressionMethod::none);
  EXPECT_EQ(testing::readFile(folder / "failed-batch.zip"),
            testing::readFile(folder / "failed-single.zip"));
}

TEST(UnzipItem, OrderExistingFilesAndProgress) {
  testing::TempFolder folder;
  const fs::path src = folder / "src";
  fs::create_directories(src / "d");
  testing::writeFile(src / "d" / "file", Bytes(1000, 'x'));
  ASSERT_TRUE(zipItem(src, folder / "a.zip").isSuccess());

  Progress progress;
  ASSERT_TRUE(unzipItem(folder / "a.zip", folder / "out", &progress).isSuccess());
  EXPECT_EQ(progress.totalUnitCount(), 1001);
  EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 1.0);
  EXPECT_EQ(testing::readFile(folder / "out" / "d" / "file"), Bytes(1000, 'x'));

  // Again into the same place: the file is there.
  Result<void> again = unzipItem(folder / "a.zip", folder / "out");
  EXPECT_TRUE(fileErrorIs(again, FileErrorCode::fileWriteFileExists));
  EXPECT_EQ(*again.failureError().userInfoText("NSFilePath"), (folder / "out" / "d/file").string());

  EXPECT_TRUE(fileErrorIs(unzipItem(folder / "none.zip", folder / "out"),
                          FileErrorCode::fileReadNoSuchFile));
  testing::writeFile(folder / "not.zip", bytesOf("not an archive"));
  EXPECT_TRUE(archiveErrorIs(unzipItem(folder / "not.zip", folder / "out"),
                             ArchiveError::unreadableArchive));
}

TEST(UnzipItem, LinksComeLastAndReadOnlyFoldersGetTheirModeAtTheEnd) {
  testing::TempFolder folder;
  auto archive = Archive::open(folder / "a.zip", Archive::AccessMode::create);
  const platform::text::Date date{std::chrono::seconds(1614834368)};
  auto add = [&](const std::string& name, EntryType type, const std::string& data,
                 std::uint16_t mode) {
    ASSERT_TRUE(archive
                    ->addEntry(name, type, static_cast<std::uint32_t>(data.size()), date, mode,
                               CompressionMethod::none, 16384, nullptr,
                               [data](std::int64_t, std::int64_t) {
                                 return Result<Bytes>::success(bytesOf(data));
                               })
                    .isSuccess());
  };
  // Listed link first, then the file it names inside a read-only folder,
  // then that folder.
  add("ro/link", EntryType::symlink, "file", 0777);
  add("ro/file", EntryType::file, "content", 0644);
  add("ro/", EntryType::directory, "", 0555);
  archive.reset();
  ASSERT_TRUE(unzipItem(folder / "a.zip", folder / "out").isSuccess());
  EXPECT_EQ(testing::readFile(folder / "out" / "ro" / "link"), bytesOf("content"));
  struct stat info;
  ::lstat((folder / "out" / "ro").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0555u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1614834368);
}

TEST(IsContained, LexicalPrefixOfTheFolderWithItsSlash) {
  struct Case {
    std::string url;
    std::string directory;
    bool contained;
  };
  const Case cases[] = {
      {"/base/dest/", "/base/dest", true},
      {"/base/dest", "/base/dest", false},
      {"/base/dest/a/b", "/base/dest/", true},
      {"/base/data/x", "/base/dat", false},
      {"/base/dest/../evil.txt", "/base/dest", false},
      {"/base/dest/a/../../dest/x", "/base/dest", true},
      {"/base/dest/./x", "/base/dest/.", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isContained(c.url, c.directory), c.contained) << c.url << " in " << c.directory;
  }
}

// A folder with victims beside the target, and what must not change.
struct Sandbox {
  testing::TempFolder folder;
  fs::path dest() const { return folder / "dest"; }
  Sandbox() {
    testing::writeFile(folder / "victim.txt", bytesOf("victim\n"));
    ::chmod((folder / "victim.txt").c_str(), 0600);
    fs::create_directory(folder / "victim-dir");
    testing::writeFile(folder / "victim-dir" / "inner", bytesOf("inner\n"));
    fs::create_directory(dest());
  }
  // Every item outside dest with its kind, mode, size, time and bytes.
  std::string outside() const {
    return runCommand("cd " + shellQuote(folder.path().string()) +
                      " && find . -path ./dest -prune -o -printf '%y %m %s %T@ %p\\n' | sort"
                      " && sha256sum victim.txt victim-dir/inner")
        .output;
  }
  std::string setIdItems() const {
    return runCommand("find " + shellQuote(folder.path().string()) + " -perm /7000").output;
  }
};

TEST(UnzipItem, HostileArchives) {
  nlohmann::json manifest;
  std::ifstream(testing::fixtures() / "manifest.json") >> manifest;
  const auto& table = manifest["hostile"];
  ASSERT_FALSE(table.empty());
  std::set<std::string> second;
  for (const auto& [name, row] : table.items()) {
    if (row.contains("then")) second.insert(row["then"].get<std::string>());
  }
  const std::map<std::string, std::function<bool(const Result<void>&)>> expectations = {
      {"success", [](const Result<void>& r) { return r.isSuccess(); }},
      {"error", [](const Result<void>& r) { return r.isFailure(); }},
      {"fileReadInvalidFileName",
       [](const Result<void>& r) {
         return fileErrorIs(r, FileErrorCode::fileReadInvalidFileName);
       }},
      {"fileWriteFileExists",
       [](const Result<void>& r) { return fileErrorIs(r, FileErrorCode::fileWriteFileExists); }},
      {"invalidEntrySize",
       [](const Result<void>& r) { return archiveErrorIs(r, ArchiveError::invalidEntrySize); }},
      {"overlappingEntries",
       [](const Result<void>& r) { return archiveErrorIs(r, ArchiveError::overlappingEntries); }},
      {"invalidCRC32",
       [](const Result<void>& r) { return archiveErrorIs(r, ArchiveError::invalidCRC32); }},
      {"unsupportedEntry",
       [](const Result<void>& r) { return archiveErrorIs(r, ArchiveError::unsupportedEntry); }},
      {"invalidCompressionMethod",
       [](const Result<void>& r) {
         return archiveErrorIs(r, ArchiveError::invalidCompressionMethod);
       }},
  };
  for (const auto& [name, row] : table.items()) {
    if (second.count(name)) continue;
    SCOPED_TRACE(name);
    Sandbox box;
    const std::string before = box.outside();
    std::vector<std::pair<std::string, nlohmann::json>> chain = {{name, row}};
    if (row.contains("then")) {
      const std::string next = row["then"].get<std::string>();
      chain.emplace_back(next, table[next]);
    }
    for (const auto& [step, expected] : chain) {
      SCOPED_TRACE(step);
      Result<void> result =
          unzipItem(testing::fixtures() / "hostile" / (step + ".zip"), box.dest());
      const std::string expect = expected["expect"].get<std::string>();
      ASSERT_TRUE(expectations.count(expect)) << expect;
      EXPECT_TRUE(expectations.at(expect)(result))
          << (result.isFailure() ? result.failureError().message() : std::string("success"));
      if (expected.contains("creates")) {
        EXPECT_TRUE(
            fs::exists(fs::symlink_status(box.dest() / expected["creates"].get<std::string>())));
      }
    }
    EXPECT_EQ(box.outside(), before);
    EXPECT_EQ(box.setIdItems(), "");
  }
}

TEST(UnzipItem, DamagedArchivesLeaveNoPartialItem) {
  for (const char* name : {"bad-crc", "bomb"}) {
    SCOPED_TRACE(name);
    Sandbox box;
    ASSERT_TRUE(
        unzipItem(testing::fixtures() / "hostile" / (std::string(name) + ".zip"), box.dest())
            .isFailure());
    for (const char* file : {"a.txt", "bomb.bin"}) EXPECT_FALSE(fs::exists(box.dest() / file));
    // Info-ZIP agrees that these are broken.
    EXPECT_NE(
        runCommand(
            "unzip -tq " +
            shellQuote((testing::fixtures() / "hostile" / (std::string(name) + ".zip")).string()) +
            " >/dev/null 2>&1")
            .status,
        0);
  }
  for (const char* name : {"overlap-bomb", "truncated-05", "truncated-09"}) {
    EXPECT_NE(
        runCommand(
            "unzip -tq " +
            shellQuote((testing::fixtures() / "hostile" / (std::string(name) + ".zip")).string()) +
            " >/dev/null 2>&1")
            .status,
        0)
        << name;
  }
}

}  // namespace
}  // namespace sharedappkit
