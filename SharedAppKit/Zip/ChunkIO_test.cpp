/*
 * Checks the chunk reader and writer on real streams. The cases cover a read that runs off the
 * end, an error indicator that outlives the call that set it, and a device that refuses its write.
 */
#include "SharedAppKit/Zip/ChunkIO.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "SharedAppKit/Zip/testing/ZipTesting.h"

namespace sharedappkit {
namespace {

using testing::isError;

// `unique_ptr` calls its deleter only for a non-null pointer, so a failed `fopen` never reaches
// `fclose`.
struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

TEST(ChunkIO, ShortReadAtTheEndIsNoFailure) {
  testing::TempFolder folder;
  Bytes content(200);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i);
  testing::writeFile(folder / "f", content);
  File file(std::fopen((folder / "f").c_str(), "rb"));
  // Leaves 40 of the 200 bytes, so the request for 100 comes back short.
  ASSERT_EQ(std::fseek(file.get(), 160, SEEK_SET), 0);

  auto tail = readBytes(100, file.get());
  ASSERT_TRUE(tail.isSuccess());
  EXPECT_EQ(tail.successValue(), Bytes(content.begin() + 160, content.end()));
  auto past = readBytes(100, file.get());
  ASSERT_TRUE(past.isSuccess());
  EXPECT_TRUE(past.successValue().empty());
  auto none = readBytes(0, file.get());
  ASSERT_TRUE(none.isSuccess());
  EXPECT_TRUE(none.successValue().empty());
}

TEST(ChunkIO, AFailedReadFailsEveryLaterCallOnTheStream) {
  testing::TempFolder folder;
  // A stream opened only for writing makes `fread` fail and set the indicator.
  File file(std::fopen((folder / "w").c_str(), "wb"));
  ASSERT_NE(file, nullptr);
  const DataError unreadable{DataError::unreadableFile};
  const DataError unwritable{DataError::unwritableFile};

  auto first = readBytes(10, file.get());
  ASSERT_TRUE(first.isFailure());
  EXPECT_TRUE(isError(first.failureError(), unreadable));
  EXPECT_NE(std::ferror(file.get()), 0);
  // A count of 0 skips `fread`, so this failure can come only from the indicator the first read
  // left set.
  auto second = readBytes(0, file.get());
  ASSERT_TRUE(second.isFailure());
  EXPECT_TRUE(isError(second.failureError(), unreadable));
  // The stream can write, yet its indicator stays set.
  auto write = writeBytes(testing::bytesOf("abc"), file.get());
  ASSERT_TRUE(write.isFailure());
  EXPECT_TRUE(isError(write.failureError(), unwritable));
}

TEST(ChunkIO, WritesReportTheirCountOrTheDeviceFailure) {
  testing::TempFolder folder;
  File file(std::fopen((folder / "out").c_str(), "wb+"));
  auto empty = writeBytes(Bytes{}, file.get());
  ASSERT_TRUE(empty.isSuccess());
  EXPECT_EQ(empty.successValue(), 0u);
  auto three = writeBytes(testing::bytesOf("abc"), file.get());
  ASSERT_TRUE(three.isSuccess());
  EXPECT_EQ(three.successValue(), 3u);
  // The three bytes may still sit in the stream's buffer, where a read by path would miss them.
  std::fflush(file.get());
  EXPECT_EQ(testing::readFile(folder / "out"), testing::bytesOf("abc"));

  File full(std::fopen("/dev/full", "w"));
  ASSERT_NE(full, nullptr);
  // Unbuffered, so the byte reaches the device inside `fwrite`; buffered, the error would show
  // only at a later flush.
  std::setvbuf(full.get(), nullptr, _IONBF, 0);
  auto failed = writeBytes(testing::bytesOf("x"), full.get());
  ASSERT_TRUE(failed.isFailure());
  EXPECT_TRUE(isError(failed.failureError(), DataError{DataError::unwritableFile}));
}

}  // namespace
}  // namespace sharedappkit
