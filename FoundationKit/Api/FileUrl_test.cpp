/*
 * Checks cached file paths and file URL decoding against a real folder tree in a temporary home.
 * Besides the returned path, the tests look at the disk: good names make their folders but not the
 * file, and refused names must leave the tree as it was.
 */
#include "FoundationKit/Api/FileUrl.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/files/Files.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

namespace fs = std::filesystem;

// Every path under `root`, to see what a call made.
std::set<fs::path> everything(const fs::path& root) {
  std::set<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) out.insert(entry.path());
  return out;
}

TEST(CachedFileUrl, InTheCachesFolder) {
  platform::files::testing::TemporaryHome home;
  const fs::path caches = *platform::files::caches();

  EXPECT_EQ(cachedFileURL("voice.mp3", std::nullopt), caches / "voice.mp3");
  EXPECT_FALSE(fs::exists(caches / "voice.mp3"));  // the file is not made

  const auto nested = cachedFileURL("voice.mp3", std::vector<std::string>{"speech", "en-US"});
  EXPECT_EQ(nested, caches / "speech" / "en-US" / "voice.mp3");
  EXPECT_TRUE(fs::is_directory(caches / "speech" / "en-US"));
  EXPECT_FALSE(fs::exists(*nested));
  // Made already: the same answer again.
  EXPECT_EQ(cachedFileURL("other", std::vector<std::string>{"speech", "en-US"}),
            caches / "speech" / "en-US" / "other");
}

TEST(CachedFileUrl, UnsafeNamesGiveNoneAndMakeNothing) {
  platform::files::testing::TemporaryHome home;
  const fs::path caches = *platform::files::caches();
  // Taken after caches() has been called, so anything that call may create is not blamed on
  // cachedFileURL.
  const std::set<fs::path> before = everything(home.path());
  // The explicit length keeps the NUL and the "b"; without it the string would end after "a".
  const std::string nul("a\0b", 3);
  struct Case {
    std::string file;
    std::vector<std::string> folders;
  };
  // Several folder lists begin with a good name, so a version that made folders while still
  // checking would leave "fine" or "speech" behind and fail below.
  const std::vector<Case> cases = {
      {"", {}},
      {".", {}},
      {"..", {}},
      {"../../escape", {}},
      {"/etc/passwd", {}},
      {nul, {}},
      {"ok", {"..", "x"}},
      {"ok", {"speech", "../../x"}},
      {"ok", {"/tmp"}},
      {"ok", {"fine", ""}},
      {"ok", {"fine", "."}},
      {"ok", {nul}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(cachedFileURL(c.file, c.folders), std::nullopt);
  }
  // Comparing the whole home, not just the caches folder, also catches folders made beside it.
  EXPECT_EQ(everything(home.path()), before);
  EXPECT_FALSE(fs::exists(caches / "fine"));
}

TEST(FilePath, OnlyForFileUrls) {
  // "%20" comes back as a space, since the result is a file system path and not URL text.
  EXPECT_EQ(filePath(*platform::net::Url::parse("file:///tmp/a%20b.txt")), "/tmp/a b.txt");
  EXPECT_EQ(filePath(*platform::net::Url::parse("https://api.test/tmp/a")), std::nullopt);
}

}  // namespace
}  // namespace foundationkit
