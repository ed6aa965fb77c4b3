/*
 * Checks which names are accepted, which root wins, where the folders land and with what mode, and
 * when a folder is reported absent. The tests change process-wide state, namely environment
 * variables, the umask, the bundle identifier and the Application Support switch, so they cannot
 * share a process in parallel. Scoped helpers set most of it up, and expected paths are built from
 * the temporary home.
 */
#include "platform/files/Files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/files/testing/NoApplicationSupport.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::files {
namespace {

namespace fs = std::filesystem;

mode_t modeOf(const Path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky, so
  // a stray special bit would fail the comparison with 0700 too.
  return info.st_mode & 07777;
}

using ScopedEnv = testing::ScopedEnvironment;

TEST(Files, SafeNames) {
  struct Case {
    std::string name;
    bool safe;
  };
  // The lengths 200 and 201 sit on either side of the limit. The last name gives its length, 3,
  // because a plain literal would end at the NUL and be tested as the safe name "a".
  const std::vector<Case> cases = {
      {"group.com.quorvex.stilora", true},
      {"A-z_0.9", true},
      {std::string(200, 'a'), true},
      {std::string(201, 'a'), false},
      {"", false},
      {".hidden", false},
      {".", false},
      {"..", false},
      {"../x", false},
      {"a/b", false},
      {"a b", false},
      {"caf\xc3\xa9", false},
      {std::string("a\0b", 3), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeName(c.name), c.safe) << c.name;
}

TEST(Files, FoldersAreMadeUnderTheRootWithPrivateMode) {
  testing::TemporaryHome home("com.example.app");
  // Everything must land under <home>/root even though the XDG variables and
  // HOME point elsewhere inside the same temp folder.
  Path root = home.path() / "root";
  ScopedEnv stilora("STILORA_HOME", root.string());
  ScopedEnv data("XDG_DATA_HOME", (home.path() / "xdg-data").string());
  ScopedEnv cache("XDG_CACHE_HOME", (home.path() / "xdg-cache").string());
  ScopedEnv userHome("HOME", (home.path() / "user").string());
  ::umask(022);

  auto group = appGroupContainer("group.com.quorvex.stilora");
  auto prefs = preferences();
  auto cacheFolder = caches();
  auto support = applicationSupport();
  auto temp = temporary();
  auto docs = documents();
  // An assertion, not an expectation: the lines below dereference these optionals, so the test
  // must stop if one is absent.
  ASSERT_TRUE(group && prefs && cacheFolder && support && temp && docs);
  EXPECT_EQ(*group, root / "app-groups" / "group.com.quorvex.stilora");
  EXPECT_EQ(*prefs, root / "apps" / "com.example.app" / "Library" / "Preferences");
  EXPECT_EQ(*cacheFolder, root / "caches" / "com.example.app");
  EXPECT_EQ(*support, root / "apps" / "com.example.app" / "Library" / "Application Support");
  EXPECT_EQ(*temp, root / "apps" / "com.example.app" / "tmp");
  EXPECT_EQ(*docs, root / "apps" / "com.example.app" / "Documents");

  // These are refused before a folder is made, so they add nothing to the count at the end.
  for (const char* bad : {"../x", "a/b", "", ".hidden"})
    EXPECT_FALSE(appGroupContainer(bad)) << bad;

  // The walk also sees the parents made along the way: the root is 1, app-groups with its group 2,
  // apps down to its leaves 7, and caches with its bundle 2, which makes 12.
  std::vector<Path> created;
  for (const auto& entry : fs::recursive_directory_iterator(home.path())) {
    created.push_back(entry.path());
    auto relative = entry.path().lexically_relative(root);
    // A folder at `<home>/xdg-data` would be `../xdg-data` relative to the root and fail on its
    // first part, while the root itself gives "." and passes.
    EXPECT_FALSE(relative.empty() || *relative.begin() == "..")
        << entry.path() << " was made outside the root";
    EXPECT_TRUE(entry.is_directory()) << entry.path();
    EXPECT_EQ(modeOf(entry.path()), 0700u) << entry.path();
  }
  // root, app-groups/<g>, apps/<b>/Library/{Preferences,Application Support}, apps/<b>/tmp,
  // apps/<b>/Documents, caches/<b>
  EXPECT_EQ(created.size(), 12u);
}

TEST(Files, RootsFollowXdgWithoutStiloraHome) {
  testing::TemporaryHome home;
  ::unsetenv("STILORA_HOME");
  {
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv cache("XDG_CACHE_HOME", "/xdg/cache");
    // The roots are only computed, so `/xdg/data` need not exist on the machine.
    EXPECT_EQ(dataRoot(), Path("/xdg/data/stilora"));
    EXPECT_EQ(cacheRoot(), Path("/xdg/cache/stilora"));
  }
  ScopedEnv userHome("HOME", "/home/someone");
  // Both ways into the fallback are covered: the data variable is set but relative, the cache
  // variable is missing.
  ScopedEnv relativeData("XDG_DATA_HOME", "relative/data");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(dataRoot(), Path("/home/someone/.local/share/stilora"));
  EXPECT_EQ(cacheRoot(), Path("/home/someone/.cache/stilora"));
}

TEST(Files, BundleIdentifierRefusesUnsafeNames) {
  testing::TemporaryHome home("first.app");
  EXPECT_FALSE(setBundleIdentifier("../escape"));
  EXPECT_EQ(bundleIdentifier(), "first.app");
  EXPECT_TRUE(setBundleIdentifier("second.app"));
  // The folder follows the identifier in force at the time of the call; no earlier path is
  // remembered.
  EXPECT_EQ(preferences(), home.path() / "apps" / "second.app" / "Library" / "Preferences");
}

TEST(Files, FolderBlockedByAFileIsAbsent) {
  testing::TemporaryHome home;
  fs::create_directories(home.path() / "app-groups");
  // `mkdir` meets this file with EEXIST, which `makeFolder` passes over, so it is the closing
  // directory check that makes the result absent.
  std::ofstream(home.path() / "app-groups" / "group.taken") << "not a folder";
  EXPECT_FALSE(appGroupContainer("group.taken"));
}

TEST(Files, ApplicationSupportCanBeSwitchedOffForTests) {
  testing::TemporaryHome home("com.example.app");
  {
    testing::NoApplicationSupport off;
    EXPECT_FALSE(applicationSupport());
    // While off, the call must return before making anything, so not even the parent Library may
    // appear.
    EXPECT_FALSE(fs::exists(home.path() / "apps" / "com.example.app" / "Library"));
    EXPECT_EQ(temporary(), home.path() / "apps" / "com.example.app" / "tmp");
  }
  EXPECT_TRUE(applicationSupport());
}

}  // namespace
}  // namespace platform::files
