/*
 * Checks the text and chunk writers of the stream base class against a recording socket that logs
 * each call and can be told to fail at a given one. The tests compare the exact bytes, the
 * returned counts and the number of writes, which also fixes the order in which a chunk is
 * written: size, CR LF, payload, CR LF.
 */
#include "SpeechKit/Online/StreamConnection.h"

#include <gtest/gtest.h>

#include "SpeechKit/testing/RecordingStreamConnection.h"

#include <optional>
#include <string>
#include <vector>

namespace speechkit {
namespace {

using Code = StreamConnectionError::Code;

using RecordingConnection = testing::RecordingStreamConnection;

std::vector<uint8_t> bytes(size_t count) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>('a' + i % 26);
  return out;
}

TEST(StreamConnectionWriters, ChunksOfEverySize) {
  const struct {
    size_t size;
    std::string sizeLine;
  } cases[] = {{5, " 5"}, {0, " 0"}, {15, " F"}, {26, "1A"}, {300, "12C"}, {3200, "C80"}};
  for (const auto& c : cases) {
    RecordingConnection connection;
    const std::vector<uint8_t> data = bytes(c.size);
    const int64_t count = connection.writeChunk(data);
    const std::string payload(data.begin(), data.end());
    EXPECT_EQ(connection.written(), c.sizeLine + "\r\n" + payload + "\r\n") << c.size;
    // Size line, two CR LFs and payload: 300 bytes give 3 + 4 + 300 = 307.
    EXPECT_EQ(count, static_cast<int64_t>(c.sizeLine.size() + 4 + c.size)) << c.size;
    // An empty payload is still passed to `write`, so the count is four for size 0 too.
    EXPECT_EQ(connection.calls().size(), 4u);
  }
  RecordingConnection five;
  EXPECT_EQ(five.writeChunk(std::span<const uint8_t>(bytes(5))), 11);
  RecordingConnection none;
  EXPECT_EQ(none.writeChunk(std::span<const uint8_t>()), 6);
}

TEST(StreamConnectionWriters, TextIsWrittenAsItsUtf8Bytes) {
  RecordingConnection connection;
  EXPECT_EQ(connection.write(std::string_view("Grüße")), 7);
  EXPECT_EQ(connection.writeChunk(std::string_view("日本")), 2 + 2 + 6 + 2);
  // "Grüße" is 7 bytes, as ü and ß take two each. The space after it belongs to the padded size
  // line " 6".
  EXPECT_EQ(connection.written(), "Grüße 6\r\n日本\r\n");
}

TEST(StreamConnectionWriters, InvalidUtf8WritesNothing) {
  // A byte that UTF-8 never uses, a lead byte with nothing after it, and the encoded surrogate
  // U+D800.
  for (const std::string& text :
       {std::string("\xff"), std::string("ab\xc3"), std::string("\xed\xa0\x80")}) {
    for (bool chunk : {false, true}) {
      RecordingConnection connection;
      try {
        chunk ? connection.writeChunk(std::string_view(text))
              : connection.write(std::string_view(text));
        ADD_FAILURE() << "wrote invalid UTF-8";
      } catch (const platform::Error& error) {
        ASSERT_NE(asStreamConnectionError(error), nullptr);
        EXPECT_EQ(asStreamConnectionError(error)->code, Code::invalidUTF8Data);
        EXPECT_EQ(error.domain(), "SpeechKit.StreamConnectionError");
        EXPECT_EQ(error.code(), 0);
      }
      EXPECT_TRUE(connection.written().empty());
    }
  }
}

TEST(StreamConnectionWriters, FirstFailingWriteEndsTheChunk) {
  const struct {
    // Counts calls from 0, so 2 is the payload. The failing call is logged but leaves no bytes,
    // hence `failAt + 1` calls.
    size_t failAt;
    std::string written;
  } cases[] = {{0, ""}, {1, " 5"}, {2, " 5\r\n"}, {3, " 5\r\nabcde"}};
  for (const auto& c : cases) {
    RecordingConnection connection;
    connection.failAtCall(c.failAt);
    try {
      connection.writeChunk(std::span<const uint8_t>(bytes(5)));
      ADD_FAILURE() << "no error at call " << c.failAt;
    } catch (const platform::Error& error) {
      ASSERT_NE(asStreamConnectionError(error), nullptr);
      EXPECT_EQ(asStreamConnectionError(error)->code, Code::socketError);
    }
    EXPECT_EQ(connection.written(), c.written) << c.failAt;
    EXPECT_EQ(connection.calls().size(), c.failAt + 1) << "nothing is written after the failure";
  }
}

}  // namespace
}  // namespace speechkit
