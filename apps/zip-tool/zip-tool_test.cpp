/*
 * Runs the built tool as a shell command and judges it by exit status and printed text. One test
 * makes an archive, reads it back with both unzip and the tool, then unpacks a ready archive with
 * each and compares the two trees. The other gives the tool broken input and an unknown command.
 * The unzip program has to be installed for the first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/testing/Command.h"

namespace {

namespace fs = std::filesystem;
using platform::files::testing::runCommand;
using sharedappkit::testing::shellQuote;

std::string tool(const std::string& arguments) {
  return std::string(ZIP_TOOL_PATH) + " " + arguments;
}

TEST(ZipTool, ZipsForInfoZipAndUnzipsWhatInfoZipMade) {
  sharedappkit::testing::TempFolder folder;
  fs::create_directories(folder / "src" / "sub");
  sharedappkit::testing::writeFile(folder / "src" / "sub" / "a.txt",
                                   sharedappkit::testing::bytesOf("a\n"));
  const std::string archive = (folder / "out.zip").string();
  ASSERT_EQ(runCommand(tool("zip --keep-parent --deflate " + shellQuote((folder / "src").string()) +
                            " " + shellQuote(archive)))
                .status,
            0);
  // The src/ prefix comes from --keep-parent, and src itself gets no entry of its own. The size
  // listed below for a.txt is 2, the letter and its newline.
  EXPECT_EQ(runCommand("unzip -Z1 " + shellQuote(archive)).output, "src/sub/\nsrc/sub/a.txt\n");
  EXPECT_EQ(runCommand(tool("list " + shellQuote(archive))).output,
            "d 0 src/sub/\nf 2 src/sub/a.txt\n");
  EXPECT_EQ(runCommand(tool("test " + shellQuote(archive))).status, 0);

  const std::string theirs = (sharedappkit::testing::fixtures() / "infozip" / "links.zip").string();
  ASSERT_EQ(
      runCommand(tool("unzip " + shellQuote(theirs) + " " + shellQuote((folder / "ours").string())))
          .status,
      0);
  // The classic zip timestamp carries no zone, so TZ=UTC keeps the times unzip sets independent of
  // the machine's zone.
  ASSERT_EQ(runCommand("TZ=UTC unzip -q " + shellQuote(theirs) + " -d " +
                       shellQuote((folder / "infozip").string()))
                .status,
            0);
  EXPECT_EQ(sharedappkit::testing::compareTrees(folder / "infozip", folder / "ours"), "");
}

TEST(ZipTool, FailuresAndUsage) {
  const fs::path hostile = sharedappkit::testing::fixtures() / "hostile";
  // Status 1 shows that the arguments were accepted and the operation failed; wrong usage would
  // give 2.
  EXPECT_EQ(
      runCommand(tool("test " + shellQuote((hostile / "bad-crc.zip").string()) + " 2>/dev/null"))
          .status,
      1);
  EXPECT_EQ(
      runCommand(tool("test " + shellQuote((hostile / "encrypted.zip").string()) + " 2>/dev/null"))
          .status,
      1);
  EXPECT_EQ(runCommand(tool("list /nonexistent.zip 2>/dev/null")).status, 1);
  EXPECT_EQ(runCommand(tool("frobnicate 2>/dev/null")).status, 2);
}

}  // namespace
