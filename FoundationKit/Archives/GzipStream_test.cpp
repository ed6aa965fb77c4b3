#include "FoundationKit/Archives/GzipStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FoundationKit/Archives/testing/ArchiveFixtures.h"

namespace foundationkit {
namespace {

using testing::archiveFixture;
using testing::memfdWith;
using testing::readBytes;
using testing::runCommand;
using testing::shellQuote;

struct Drained {
  std::vector<uint8_t> bytes;
  ReadStreamStatus last;
};

// Reads until the stream stops giving bytes; `last` is what stopped it.
Drained drain(GzipStream& stream, size_t maxLength = 65536) {
  Drained result{{}, ReadStreamEndOfFile{}};
  std::vector<uint8_t> buffer(maxLength);
  for (;;) {
    ReadStreamStatus status = stream.read(buffer.data(), buffer.size());
    if (const auto* success = std::get_if<ReadStreamSuccess>(&status)) {
      result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + success->bytesRead);
      continue;
    }
    result.last = status;
    return result;
  }
}

const GzipStream::GzipError* gzipError(const ReadStreamStatus& status) {
  const auto* failure = std::get_if<ReadStreamError>(&status);
  return failure ? failure->error.as<GzipStream::GzipError>() : nullptr;
}

std::vector<uint8_t> gunzip(const std::string& fixture) {
  auto result = runCommand("gzip -dc " + shellQuote(archiveFixture(fixture)) + " 2>/dev/null");
  return result.output;
}

// The oracle's output for each input: `gzip -dc` of the input itself, of the
// member that an input starts with, or Python's zlib for a zlib wrapper.
TEST(GzipStreamTest, OutputEqualsTheOracles) {
  struct Case {
    std::string fixture;
    std::vector<uint8_t> expected;
  };
  const std::vector<Case> cases = {
      {"oracle/dir-and-file.tar.gz", gunzip("oracle/dir-and-file.tar.gz")},
      {"oracle/mixed.tar.gz", gunzip("oracle/mixed.tar.gz")},
      {"variants/long-fname.gz", gunzip("variants/long-fname.gz")},
      {"variants/long-fextra.gz", gunzip("variants/long-fextra.gz")},
      {"variants/multi-member.gz", gunzip("oracle/dir-and-file.tar.gz")},
      {"variants/trailing-zeros.gz", gunzip("oracle/dir-and-file.tar.gz")},
      {"variants/trailing-garbage.gz", gunzip("oracle/dir-and-file.tar.gz")},
      {"variants/zlib-wrapped.z",
       runCommand("python3 -c 'import sys, zlib; sys.stdout.buffer.write(zlib.decompress("
                  "open(sys.argv[1], \"rb\").read()))' " +
                  shellQuote(archiveFixture("variants/zlib-wrapped.z")))
           .output},
  };
  // The first member of multi-member.gz is the small archive, and the
  // second one must not leak into the output.
  ASSERT_NE(gunzip("variants/multi-member.gz").size(), gunzip("oracle/dir-and-file.tar.gz").size());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ASSERT_FALSE(c.expected.empty());
    for (size_t maxLength : {size_t{100}, size_t{65536}}) {
      GzipStream stream(archiveFixture(c.fixture));
      Drained drained = drain(stream, maxLength);
      EXPECT_TRUE(std::holds_alternative<ReadStreamEndOfFile>(drained.last));
      EXPECT_TRUE(drained.bytes == c.expected)
          << "sizes " << drained.bytes.size() << " and " << c.expected.size();
      EXPECT_TRUE(stream.endOfFileReached());
    }
  }
}

// A download that stopped early must never look complete.
TEST(GzipStreamTest, EveryTruncationAndTheEmptyFileAreErrors) {
  std::vector<std::filesystem::path> inputs = {archiveFixture("variants/empty.gz")};
  for (const auto& entry :
       std::filesystem::directory_iterator(archiveFixture("variants/truncated")))
    inputs.push_back(entry.path());
  ASSERT_GE(inputs.size(), 6u);

  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    GzipStream stream(input);
    Drained drained = drain(stream);
    const GzipStream::GzipError* error = gzipError(drained.last);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, GzipStream::GzipError::inflate(-5));
    // Asking again after the failure does not turn it into a clean end.
    uint8_t byte;
    EXPECT_NE(gzipError(stream.read(&byte, 1)), nullptr);
  }
}

TEST(GzipStreamTest, CorruptBodyIsAnInflateErrorWithTheZlibCode) {
  for (const char* fixture : {"variants/corrupt-body.gz", "variants/corrupt-small.gz"}) {
    SCOPED_TRACE(fixture);
    GzipStream stream(archiveFixture(fixture));
    Drained drained = drain(stream);
    const GzipStream::GzipError* error = gzipError(drained.last);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(*error, GzipStream::GzipError::inflate(-3));
    const auto& failure = std::get<ReadStreamError>(drained.last).error;
    EXPECT_EQ(failure.domain(), "GzipStream.GzipError");
    EXPECT_EQ(failure.code(), 0);
  }
}

// Bytes already inflated are served from the stream's buffer over several
// short reads; the file is not read again until they are used up.
TEST(GzipStreamTest, SmallReadsAreServedFromTheBuffer) {
  std::vector<uint8_t> compressed = readBytes(archiveFixture("oracle/dir-and-file.tar.gz"));
  std::vector<uint8_t> expected = gunzip("oracle/dir-and-file.tar.gz");
  int fd = memfdWith(compressed);
  GzipStream stream(fd);

  std::vector<uint8_t> got(7);
  ASSERT_EQ(stream.read(got.data(), 7), ReadStreamStatus(ReadStreamSuccess{7}));
  off_t position = lseek(fd, 0, SEEK_CUR);
  EXPECT_GT(position, 0);
  for (size_t i = 1; i * 7 + 7 <= GzipStream::chunkSize; ++i) {
    uint8_t chunk[7];
    ASSERT_EQ(stream.read(chunk, 7), ReadStreamStatus(ReadStreamSuccess{7}));
    got.insert(got.end(), chunk, chunk + 7);
  }
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), position);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));

  Drained rest = drain(stream, 7);
  got.insert(got.end(), rest.bytes.begin(), rest.bytes.end());
  EXPECT_TRUE(got == expected);
  EXPECT_TRUE(std::holds_alternative<ReadStreamEndOfFile>(rest.last));
}

TEST(GzipStreamTest, OpeningFailuresThrowTheFileSystemsError) {
  try {
    GzipStream stream(archiveFixture("variants/no-such-file.gz"));
    FAIL() << "opened a missing file";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.domain(), "NSPOSIXErrorDomain");
    EXPECT_EQ(error.code(), ENOENT);
  }
  // A folder opens but cannot be read: the first read says so.
  GzipStream folder(archiveFixture("variants"));
  uint8_t byte;
  ReadStreamStatus status = folder.read(&byte, 1);
  ASSERT_TRUE(std::holds_alternative<ReadStreamError>(status));
  EXPECT_EQ(std::get<ReadStreamError>(status).error.code(), EISDIR);
}

}  // namespace
}  // namespace foundationkit
