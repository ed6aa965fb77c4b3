/*
 * Drives the deflate routine with a provider and a consumer that record their calls, so a test can
 * check requests and passes as well as bytes. A `DeflateRun` holds both recorders and the result,
 * and `run` fills it in. The cases round-trip data, cut streams short, return errors from the
 * callbacks, and exchange streams with Python in both directions. Generated inputs use fixed
 * seeds, so they are the same on each run.
 */
#include "SharedAppKit/Zip/DeflateStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/testing/ZipTesting.h"
#include "platform/files/testing/Command.h"

namespace sharedappkit {
namespace {

using platform::Error;
using platform::Result;
using testing::isError;

// Serves a buffer and records every request.
struct RecordingProvider {
  Bytes source;
  std::vector<std::pair<std::int64_t, std::int64_t>> requests;
  std::optional<Error> failure;

  // The callback captures `this`, so the recorder must stay in place while the callback is in use.
  ChunkProvider provider() {
    return [this](std::int64_t position, std::int64_t size) -> Result<Bytes> {
      requests.emplace_back(position, size);
      // Checked after recording, so the failing request is counted too.
      if (failure) return Result<Bytes>::failure(*failure);
      // Both ends are clamped: with 2100 bytes, a request at 2048 for 1024 yields 52, and one past
      // the end yields none.
      const auto begin = std::min<std::int64_t>(position, static_cast<std::int64_t>(source.size()));
      const auto end =
          std::min<std::int64_t>(begin + size, static_cast<std::int64_t>(source.size()));
      return Result<Bytes>::success(Bytes(source.begin() + begin, source.begin() + end));
    };
  }
};

// Keeps what it is handed and counts the calls (one per pass).
struct RecordingConsumer {
  Bytes output;
  int calls = 0;
  std::optional<Error> failure;

  ChunkConsumer consumer() {
    return [this](std::span<const std::uint8_t> bytes) -> Result<void> {
      ++calls;
      if (failure) return Result<void>::failure(*failure);
      output.insert(output.end(), bytes.begin(), bytes.end());
      return Result<void>::success();
    };
  }
};

Bytes textBytes(size_t size, unsigned seed = 1) {
  static const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet\n", "keyboard "};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) text += words[rng() % 6];
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

// Bytes with no pattern, which deflate can't shrink, so the output outgrows a buffer the size of
// the input chunk.
Bytes randomBytes(size_t size, unsigned seed = 2) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

struct DeflateRun {
  Result<std::uint32_t> result = Result<std::uint32_t>::success(0);
  RecordingProvider in;
  RecordingConsumer out;
};

// Takes the run by reference because the callbacks point into it, and what they record must reach
// the caller.
void run(DeflateRun& r, DeflateOperation operation, std::int64_t bufferSize) {
  r.result = runDeflateStream(operation, static_cast<std::int64_t>(r.in.source.size()), bufferSize,
                              r.in.provider(), r.out.consumer());
}

// Supplies valid streams to other tests. `EXPECT_TRUE` doesn't stop, so a failed encode is
// reported but still returns what was output.
Bytes deflated(const Bytes& input) {
  DeflateRun r;
  r.in.source = input;
  run(r, DeflateOperation::encode, 16384);
  EXPECT_TRUE(r.result.isSuccess());
  return r.out.output;
}

TEST(DeflateStream, EncodingEdgeCases) {
  struct Case {
    std::string name;
    Bytes input;
    std::int64_t bufferSize;
    std::vector<std::pair<std::int64_t, std::int64_t>> requests;  // empty: not checked
    int fedAgain;                                                 // -1: not checked
  };
  // 3072 bytes are three full chunks of 1024, so a fourth, empty request must end the input; 2100
  // end with a chunk of 52, which is short and finishes without another. Random bytes at a buffer
  // of 512 expand, so some chunk needs a second pass.
  const Case cases[] = {
      {"empty input", {}, 16384, {{0, 0}}, 0},
      {"exact multiple",
       textBytes(3072),
       1024,
       {{0, 1024}, {1024, 1024}, {2048, 1024}, {3072, 0}},
       0},
      {"short last chunk", textBytes(2100), 1024, {{0, 1024}, {1024, 1024}, {2048, 52}}, 0},
      {"incompressible beyond the buffer", randomBytes(40000), 512, {}, 1},
      {"one-byte buffer", textBytes(300), 1, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeflateRun r;
    r.in.source = c.input;
    run(r, DeflateOperation::encode, c.bufferSize);
    ASSERT_TRUE(r.result.isSuccess()) << r.result.failureError().message();
    EXPECT_EQ(r.result.successValue(), crc32(c.input));
    if (!c.requests.empty()) {
      EXPECT_EQ(r.in.requests, c.requests);
    }
    // More passes than chunks means some chunk went through again.
    if (c.fedAgain >= 0) {
      EXPECT_EQ(r.out.calls > static_cast<int>(r.in.requests.size()), c.fedAgain == 1);
    }

    DeflateRun back;
    back.in.source = r.out.output;
    run(back, DeflateOperation::decode, c.bufferSize);
    ASSERT_TRUE(back.result.isSuccess()) << back.result.failureError().message();
    EXPECT_EQ(back.out.output, c.input);
    EXPECT_EQ(back.result.successValue(), crc32(c.input));
  }
}

TEST(DeflateStream, EmptyInputIsTheTwoByteEmptyStream) {
  DeflateRun r;
  run(r, DeflateOperation::encode, 16384);
  ASSERT_TRUE(r.result.isSuccess());
  EXPECT_EQ(r.result.successValue(), 0u);
  // One final block with fixed codes: 3 header bits and a 7-bit end code make 10 bits, padded to
  // two bytes.
  EXPECT_EQ(r.out.output, (Bytes{0x03, 0x00}));
}

TEST(DeflateStream, DecodingFailures) {
  const Bytes whole = deflated(textBytes(40000));
  struct Case {
    std::string name;
    Bytes input;
    std::int64_t bufferSize;
  };
  // 0xFF opens with a final block of the reserved type 3, which zlib rejects outright. The other
  // inputs are valid as far as they go: they run out, the provider returns empty chunks, and a
  // pass that neither reads nor writes ends the run.
  const Case cases[] = {
      {"not deflate", Bytes(64, 0xFF), 16384},
      {"cut in half", Bytes(whole.begin(), whole.begin() + whole.size() / 2), 16384},
      {"last byte missing", Bytes(whole.begin(), whole.end() - 1), 16384},
      {"cut, one-byte buffer", Bytes(whole.begin(), whole.begin() + 100), 1},
      {"nothing at all", Bytes{}, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeflateRun r;
    r.in.source = c.input;
    run(r, DeflateOperation::decode, c.bufferSize);
    ASSERT_TRUE(r.result.isFailure());
    EXPECT_TRUE(isError(r.result.failureError(), CompressionError{CompressionError::corruptedData}))
        << r.result.failureError().message();
  }
}

TEST(DeflateStream, CallbackFailuresArePassedOnUnchanged) {
  // Unlike the routine's own errors, so a match shows that the callback's error came through.
  Error ownError("Test.Consumer", 42, "disk full", {{"key", std::string("value")}});
  for (DeflateOperation operation : {DeflateOperation::encode, DeflateOperation::decode}) {
    DeflateRun consumerFails;
    consumerFails.in.source =
        operation == DeflateOperation::encode ? textBytes(100000) : deflated(textBytes(100000));
    consumerFails.out.failure = ownError;
    run(consumerFails, operation, 1024);
    ASSERT_TRUE(consumerFails.result.isFailure());
    EXPECT_EQ(consumerFails.result.failureError(), ownError);
    // The consumer is called even after a pass with no output, so the first chunk already brings
    // the failure and no second is requested.
    EXPECT_EQ(consumerFails.out.calls, 1);
    EXPECT_EQ(consumerFails.in.requests.size(), 1u);

    DeflateRun providerFails;
    providerFails.in.source = consumerFails.in.source;
    providerFails.in.failure = ownError;
    run(providerFails, operation, 1024);
    ASSERT_TRUE(providerFails.result.isFailure());
    EXPECT_EQ(providerFails.result.failureError(), ownError);
    EXPECT_EQ(providerFails.out.calls, 0);
  }
}

TEST(DeflateStream, BufferSizeZeroIsRefusedBeforeAsking) {
  // The size check comes before zlib or the provider is touched, so the request log stays empty.
  for (std::int64_t bufferSize : {std::int64_t{0}, std::int64_t{-5}}) {
    DeflateRun r;
    r.in.source = textBytes(10);
    run(r, DeflateOperation::encode, bufferSize);
    ASSERT_TRUE(r.result.isFailure());
    EXPECT_TRUE(
        isError(r.result.failureError(), CompressionError{CompressionError::invalidStream}));
    EXPECT_TRUE(r.in.requests.empty());
  }
}

TEST(DeflateStream, OurStreamsInflateInPython) {
  testing::TempFolder folder;
  // `deflated` works in chunks of 16384, so the sizes cover no input, one short chunk, exact
  // multiples, and a short chunk after full ones.
  const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"0", {}},
      {"1", textBytes(1)},
      {"16384", textBytes(16384)},
      {"40000", textBytes(40000)},
      {"text-1MiB", textBytes(1 << 20)},
      {"random-1MiB", randomBytes(1 << 20)},
  };
  for (const auto& [name, input] : inputs) {
    testing::writeFile(folder / (name + ".in"), input);
    testing::writeFile(folder / (name + ".raw"), deflated(input));
  }
  // -15 tells Python's zlib to expect raw deflate. `sorted` fixes the line order, in which
  // "random" precedes "text" as the expected output has it.
  const std::string script =
      "import sys, zlib, pathlib\n"
      "folder = pathlib.Path(sys.argv[1])\n"
      "for raw in sorted(folder.glob('*.raw')):\n"
      "    same = zlib.decompress(raw.read_bytes(), -15) == raw.with_suffix('.in').read_bytes()\n"
      "    print(raw.stem, 'equal' if same else 'DIFFERENT')\n";
  const auto result = platform::files::testing::runCommand(
      "/usr/bin/python3 -c " + testing::shellQuote(script) + " " + folder.path().string());
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(result.output,
            "0 equal\n1 equal\n16384 equal\n40000 equal\nrandom-1MiB equal\ntext-1MiB equal\n");
}

TEST(DeflateStream, PythonStreamsInflateHereAtAnyBufferSize) {
  const Bytes source = testing::readFile(testing::fixtures() / "deflate" / "source.bin");
  for (int level : {0, 1, 6, 9}) {
    const Bytes raw = testing::readFile(testing::fixtures() / "deflate" /
                                        ("level" + std::to_string(level) + ".raw"));
    // With 1 or 7 bytes a chunk, codes are split across calls, so zlib must carry its state from
    // one pass to the next.
    for (std::int64_t bufferSize : {1, 7, 16384}) {
      SCOPED_TRACE("level " + std::to_string(level) + ", buffer " + std::to_string(bufferSize));
      DeflateRun r;
      r.in.source = raw;
      run(r, DeflateOperation::decode, bufferSize);
      ASSERT_TRUE(r.result.isSuccess());
      EXPECT_EQ(r.out.output, source);
      EXPECT_EQ(r.result.successValue(), crc32(source));
    }
  }
}

}  // namespace
}  // namespace sharedappkit
