/*
 * Checks that an error keeps its domain, code and path, and that the path tests tell files, links
 * and missing names apart on a real temporary folder.
 */
#include "platform/files/FileError.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace platform::files {
namespace {

namespace fs = std::filesystem;

TEST(FileError, CarriesThePlatformCodeAndThePath) {
  const Error error = fileError(FileErrorCode::fileWriteFileExists, "/tmp/some file");
  EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
  EXPECT_EQ(error.code(), 516);
  ASSERT_NE(error.userInfoText("NSFilePath"), nullptr);
  EXPECT_EQ(*error.userInfoText("NSFilePath"), "/tmp/some file");
  ASSERT_NE(fileErrorCode(error), nullptr);
  EXPECT_EQ(*fileErrorCode(error), FileErrorCode::fileWriteFileExists);
  // An error of another kind must give null, not the default `fileNoSuchFile`.
  EXPECT_EQ(fileErrorCode(Error::text("other")), nullptr);
}

TEST(FileError, FileManagerTests) {
  // `mkdtemp` overwrites the six X's in place, so it needs a writable string, which afterwards
  // holds the folder's real name.
  std::string pattern = (fs::temp_directory_path() / "stilora-fileerror-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  std::ofstream(folder / "file") << "x";
  fs::create_symlink("file", folder / "link");
  // Link targets are relative and resolve from the link's own folder, whatever the current folder
  // is.
  fs::create_symlink("missing", folder / "dangling");

  EXPECT_TRUE(fileExists(folder / "file"));
  EXPECT_TRUE(fileExists(folder / "link"));
  EXPECT_FALSE(fileExists(folder / "dangling"));
  EXPECT_FALSE(fileExists(folder / "absent"));
  EXPECT_TRUE(isReadableFile(folder / "file"));
  EXPECT_TRUE(isWritableFile(folder / "file"));
  EXPECT_FALSE(isWritableFile(folder / "absent"));
  // Root passes these access checks despite mode 0, so they hold only for other users.
  if (::geteuid() != 0) {
    ::chmod((folder / "file").c_str(), 0);
    EXPECT_FALSE(isReadableFile(folder / "file"));
    EXPECT_FALSE(isWritableFile(folder / "file"));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace platform::files
