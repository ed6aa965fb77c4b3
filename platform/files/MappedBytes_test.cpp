#include "platform/files/MappedBytes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/testing/ResidentPages.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::files {
namespace {

using testing::residentKiBOfMappingAt;

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  return bytes;
}

TEST(MappedBytes, ReleasedPagesLeaveTheResidentSetAndReadTheSameAfter) {
  const std::string expected = pattern(256 * 1024);
  testing::TemporaryHome home;
  const auto path = home.path() / "pages.bin";
  std::ofstream(path, std::ios::binary) << expected;

  MappedBytes file;
  ASSERT_TRUE(file.map(path));
  ASSERT_EQ(file.bytes(), expected);  // reads every page
  const char* start = file.bytes().data();
  EXPECT_EQ(residentKiBOfMappingAt(start), 256u);
  file.releaseResidentPages();
  EXPECT_EQ(residentKiBOfMappingAt(start), 0u);
  // Views taken before stay valid and read the file's bytes.
  EXPECT_EQ(file.bytes(), expected);
  EXPECT_EQ(residentKiBOfMappingAt(start), 256u);

  // Bytes held in memory are the process's own: nothing to release.
  MappedBytes held;
  held.hold(expected);
  held.releaseResidentPages();
  EXPECT_EQ(held.bytes(), expected);
}

}  // namespace
}  // namespace platform::files
