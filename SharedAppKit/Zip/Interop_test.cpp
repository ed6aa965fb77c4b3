// Archives written here, read by Info-ZIP, Python's zipfile and zipdetails;
// archives they wrote, read here. Times are UTC on both sides (TZ=UTC).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/FileManagerZip.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::Result;
using platform::files::testing::runCommand;
using testing::bytesOf;
using testing::shellQuote;

// Stamps access and modification time alike. AT_SYMLINK_NOFOLLOW makes a link take the time
// itself; without it the link's target would be stamped instead.
void setTime(const fs::path& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Appends random words until the text is long enough, then cuts it to exactly `size` bytes, so the
// last word may be broken off. The small vocabulary makes the result compress well, and a seeded
// `rng` makes it repeatable.
Bytes textBytes(size_t size, std::mt19937& rng) {
  static const char* words[] = {"speaker ", "said ", "the ", "transcript ", "line\n", "word "};
  std::string text;
  while (text.size() < size) text += words[rng() % 6];
  text.resize(size);
  return bytesOf(text);
}

// Keeps the low byte of one draw per byte, which gives data that deflate can hardly shrink.
Bytes noise(size_t size, std::mt19937& rng) {
  Bytes b(size);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Directories' times last, since making their contents changes them.
void fixTimes(const fs::path& root, time_t seconds) {
  std::vector<fs::path> folders;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    // A link to a folder counts as a leaf here: it is stamped itself, at once, and the walk does
    // not descend through it.
    if (it->is_directory() && !it->is_symlink()) {
      folders.push_back(it->path());
    } else {
      setTime(it->path(), seconds);
    }
  }
  // More path components sort first, so `nested/deeper` is stamped before `nested`. The root is
  // not part of its own walk and keeps the time it has.
  std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
    return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
  });
  for (const fs::path& folder : folders) setTime(folder, seconds);
}

// Builds the same tree on every run, as the generator's seed is fixed. It covers empty files and
// folders, several permission sets, a link, names outside ASCII, and both compressible and random
// data.
void makeTree(const fs::path& root) {
  std::mt19937 rng(11);
  fs::create_directories(root / "nested" / "deeper" / "deepest");
  fs::create_directories(root / "empty folder");
  testing::writeFile(root / "empty.txt", Bytes{});
  // Besides a single byte, these sizes lie one below, at and one above 16384, the buffer size
  // passed to `addEntry` further down, where an error at a chunk's edge would show.
  for (size_t size : {1, 16383, 16384, 16385}) {
    testing::writeFile(root / "nested" / ("size " + std::to_string(size)), textBytes(size, rng));
  }
  testing::writeFile(root / "nested" / "deeper" / "text-1MiB.txt", textBytes(1 << 20, rng));
  testing::writeFile(root / "nested" / "deeper" / "deepest" / "random-1MiB.bin",
                     noise(1 << 20, rng));
  // The first name holds the accented letter as one code point, the second as a plain e followed
  // by a combining accent. A tool that normalised names would no longer match the names on disk.
  testing::writeFile(root / "caf\u00e9 nfc.txt", bytesOf("nfc\n"));
  testing::writeFile(root / "cafe\u0301 nfd.txt", bytesOf("nfd\n"));
  testing::writeFile(root / "tool.sh", bytesOf("#!/bin/sh\n"));
  ::chmod((root / "tool.sh").c_str(), 0755);
  ::chmod((root / "empty.txt").c_str(), 0600);
  ::chmod((root / "nested" / "deeper").c_str(), 0700);
  fs::create_symlink("nested/size 1", root / "link to file");
  // Runs after everything has been created, since each new item changes its folder's time.
  // 1614834368 is 2021-03-04 05:06:08 UTC, an even second that DOS time holds exactly.
  fixTimes(root, 1614834368);
  setTime(root / "tool.sh", 1614834369);  // an odd second, stored one lower
}

// Returns one JSON object as text. `testzip` is null when each member's CRC matches and otherwise
// names the first bad member; `entries` holds a five-element array per member, which the caller
// reads by position.
std::string pythonCheck(const fs::path& archive) {
  const std::string script =
      "import sys, zipfile, json\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(json.dumps({'testzip': z.testzip(), 'entries': [[i.filename, i.create_system,\n"
      "    i.flag_bits, i.external_attr, i.date_time] for i in z.infolist()]}))\n";
  return runCommand("/usr/bin/python3 -c " + shellQuote(script) + " " +
                    shellQuote(archive.string()))
      .output;
}

// `tree` must hold just what the archive should contain, and `work` must not yet have output
// folders for this archive's stem. A failed ASSERT leaves only this helper, so the calling test
// goes on.
void checkWithRealTools(const fs::path& archive, const fs::path& tree, const fs::path& work) {
  SCOPED_TRACE(archive.filename().string());
  EXPECT_EQ(runCommand("unzip -tq " + shellQuote(archive.string()) + " >/dev/null").status, 0);
  const nlohmann::json python = nlohmann::json::parse(pythonCheck(archive));
  EXPECT_TRUE(python["testzip"].is_null());
  for (const auto& entry : python["entries"]) {
    const std::string name = entry[0].get<std::string>();
    SCOPED_TRACE(name);
    // Host system 3 is Unix, which tells readers to take the upper half of the external attributes
    // as a file mode.
    EXPECT_EQ(entry[1].get<int>(), 3);
    // Equality, not a bit test: the UTF-8 name flag has to be set and every other flag clear,
    // including those for encryption and data descriptors.
    EXPECT_EQ(entry[2].get<int>(), 0x800);
    struct stat info;
    ASSERT_EQ(::lstat((tree / name).c_str(), &info), 0);
    // The whole `st_mode`, type bits included, sits in the upper 16 bits and the lower 16 are
    // zero. A regular file with mode 0644 has 0100644, or 0x81A4, and so gives 0x81A40000.
    EXPECT_EQ(entry[3].get<std::uint32_t>(), std::uint32_t{info.st_mode} << 16);
  }
  // zipdetails prints the version in hexadecimal: 15 is 21, meaning 2.1, while 14 would be 20,
  // meaning 2.0. The two string searches before that rule out extra fields and data descriptors
  // anywhere in the archive.
  const std::string details = runCommand("zipdetails " + shellQuote(archive.string())).output;
  EXPECT_EQ(details.find("Extra ID"), std::string::npos);
  EXPECT_EQ(details.find("DATA DESCRIPTOR"), std::string::npos);
  EXPECT_NE(details.find("Created Zip Spec      15 '2.1'"), std::string::npos);
  EXPECT_EQ(details.find("Created Zip Spec      14"), std::string::npos);

  // Output folders carry the archive's stem, so the stored and deflated archives of one test can
  // share `work`.
  const fs::path infoZip = work / ("infozip-" + archive.stem().string());
  ASSERT_EQ(runCommand("TZ=UTC unzip -q " + shellQuote(archive.string()) + " -d " +
                       shellQuote(infoZip.string()))
                .status,
            0);
  // `tool.sh` has an odd second that the archive cannot hold, hence the option.
  // RandomTreesRoundTrip stamps even seconds and compares without it.
  EXPECT_EQ(testing::compareTrees(tree, infoZip, "--dos-time"), "");
  const fs::path ours = work / ("ours-" + archive.stem().string());
  ASSERT_TRUE(unzipItem(archive, ours).isSuccess());
  EXPECT_EQ(testing::compareTrees(tree, ours, "--dos-time"), "");
}

TEST(Interop, OurArchivesInRealTools) {
  testing::TempFolder folder;
  const fs::path tree = folder / "tree";
  makeTree(tree);
  for (auto method : {CompressionMethod::none, CompressionMethod::deflate}) {
    const fs::path archive =
        folder / (method == CompressionMethod::none ? "stored.zip" : "deflated.zip");
    ASSERT_TRUE(zipItem(tree, archive, false, method).isSuccess());
    checkWithRealTools(archive, tree, folder.path());
  }
  // 1614834369 falls at 05:06 UTC, so a writer that used local time in another zone would show a
  // different hour here.
  const std::string info =
      runCommand("TZ=UTC zipinfo " + shellQuote((folder / "stored.zip").string()) + " tool.sh")
          .output;
  EXPECT_NE(info.find("21-Mar-04 05:06 tool.sh"), std::string::npos) << info;
}

TEST(Interop, AfterRemovalsAndACancelledAddition) {
  testing::TempFolder folder;
  const fs::path tree = folder / "tree";
  makeTree(tree);
  const fs::path path = folder / "changed.zip";
  ASSERT_TRUE(zipItem(tree, path, false, CompressionMethod::deflate).isSuccess());
  auto archive = Archive::open(path, Archive::AccessMode::update);
  // Each entry goes from the archive and its file from the tree, so the tree stays a valid
  // reference for the comparison at the end.
  for (const char* name : {"nested/size 16384", "tool.sh"}) {
    ASSERT_TRUE(archive->remove(*(*archive)[name]).isSuccess());
    fs::remove(tree / name);
  }
  // Cancelled before the addition starts, so `addEntry` has to fail. The snapshot is taken after
  // the removals, and the file must equal it byte for byte afterwards.
  platform::Progress cancelled;
  cancelled.cancel();
  const Bytes before = testing::readFile(path);
  testing::writeFile(folder / "extra.bin", Bytes(100000, 'e'));
  EXPECT_TRUE(
      archive->addEntry("extra.bin", folder.path(), CompressionMethod::deflate, 16384, &cancelled)
          .isFailure());
  EXPECT_EQ(testing::readFile(path), before);
  // Lets go of the archive object before other programs read the file.
  archive.reset();
  // Deleting files gave their folders a new modification time, while the archive still holds the
  // old one.
  fixTimes(tree, 1614834368);
  setTime(tree / "nested", 1614834368);
  // The folders' times changed with the removals; compare files only.
  checkWithRealTools(path, tree, folder.path());
}

TEST(Interop, RealToolArchivesReadHereAsInfoZipReadsThem) {
  nlohmann::json manifest;
  std::ifstream(testing::fixtures() / "manifest.json") >> manifest;
  testing::TempFolder folder;
  for (const auto& [name, described] : manifest["archives"].items()) {
    if (!name.starts_with("infozip/") && !name.starts_with("python/")) continue;
    SCOPED_TRACE(name);
    const fs::path archive = testing::fixtures() / name;
    // The producer's folder becomes a suffix, for example `infozip/a.zip` gives `a-infozip`, so
    // archives of the same name from both producers do not unpack into one place.
    const std::string stem =
        fs::path(name).stem().string() + "-" + fs::path(name).parent_path().string();
    const fs::path ours = folder / ("ours-" + stem);
    Result<void> result = unzipItem(archive, ours);
    ASSERT_TRUE(result.isSuccess()) << result.failureError().message();
    if (name.find("cp437") != std::string::npos) {
      // Info-ZIP keeps such names as raw bytes; Python and we read them
      // as code page 437.
      for (const auto& member : described["members"]) {
        EXPECT_TRUE(fs::exists(ours / member["filename"].get<std::string>()));
      }
      continue;
    }
    const fs::path theirs = folder / ("infozip-" + stem);
    ASSERT_EQ(runCommand("TZ=UTC unzip -q " + shellQuote(archive.string()) + " -d " +
                         shellQuote(theirs.string()) + " >/dev/null 2>&1")
                  .status,
              0);
    // There is no source tree for these archives, so what Info-ZIP unpacked serves as the expected
    // result.
    EXPECT_EQ(testing::compareTrees(theirs, ours), "");
  }
}

// Seeded random trees, each zipped with a random method, come back equal
// through our unzip and through Info-ZIP's.
TEST(Interop, RandomTreesRoundTrip) {
  std::mt19937 rng(200);
  testing::TempFolder folder;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const fs::path tree = folder / ("tree" + std::to_string(round));
    fs::create_directories(tree);
    // Starts with the root and gains each new folder, so a parent can always be drawn and nesting
    // can grow with every item.
    std::vector<fs::path> folders = {tree};
    const int items = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < items; ++i) {
      const fs::path parent = folders[rng() % folders.size()];
      const std::string name = "item " + std::to_string(i);
      // Cases 2 to 5 fall to the default, so about two thirds of the items are files, and folders
      // and links a sixth each.
      switch (rng() % 6) {
        case 0:
          fs::create_directory(parent / name);
          ::chmod((parent / name).c_str(), rng() % 2 ? 0755 : 0700);
          folders.push_back(parent / name);
          break;
        case 1:
          // Both targets exist wherever the link is placed, so no link dangles.
          fs::create_symlink(rng() % 2 ? "." : "..", parent / name);
          break;
        default: {
          // Roughly a third of the files may reach 69999 bytes, several buffers long; the others
          // stay under 300 and can be empty.
          const size_t size = rng() % 3 == 0 ? rng() % 70000 : rng() % 300;
          testing::writeFile(parent / name, rng() % 2 ? textBytes(size, rng) : noise(size, rng));
          const mode_t modes[] = {0644, 0600, 0755, 0444};
          ::chmod((parent / name).c_str(), modes[rng() % 4]);
        }
      }
    }
    // 315532800 is 1980-01-01 UTC, the earliest DOS date, and the largest sum falls in 2075.
    // Dividing and multiplying by 2 drops an odd second (7 becomes 6), so times survive exactly.
    fixTimes(tree, 315532800 + static_cast<time_t>(rng() % 3000000000u) / 2 * 2);
    const fs::path archive = folder / ("round" + std::to_string(round) + ".zip");
    const auto method = rng() % 2 ? CompressionMethod::deflate : CompressionMethod::none;
    ASSERT_TRUE(zipItem(tree, archive, false, method).isSuccess());
    const fs::path ours = folder / ("ours" + std::to_string(round));
    ASSERT_TRUE(unzipItem(archive, ours).isSuccess());
    EXPECT_EQ(testing::compareTrees(tree, ours), "");
    const fs::path theirs = folder / ("theirs" + std::to_string(round));
    ASSERT_EQ(runCommand("TZ=UTC unzip -q " + shellQuote(archive.string()) + " -d " +
                         shellQuote(theirs.string()) + " >/dev/null 2>&1")
                  .status,
              0);
    EXPECT_EQ(testing::compareTrees(tree, theirs), "");
    // Clears the three trees each round so that 200 rounds do not pile up; the archives stay until
    // the temporary folder goes.
    fs::remove_all(tree);
    fs::remove_all(ours);
    fs::remove_all(theirs);
  }
}

}  // namespace
}  // namespace sharedappkit
