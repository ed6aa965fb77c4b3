/*
 * Compares the digests with those of an independent implementation, the coreutils command line
 * tools. Each sample text is written to a temporary file, a tool is run on that file, and the
 * digest it prints must equal the function's result. A second test feeds malformed UTF-8 to all
 * four functions and expects no digest.
 */
#include "FoundationKit/Utilities/Digests.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include "FoundationKit/Archives/testing/ArchiveFixtures.h"
#include "platform/files/testing/Command.h"

namespace foundationkit {
namespace {

// What coreutils' <tool> prints for the bytes of `text`.
std::string coreutilsDigest(const std::string& tool, const std::string& text) {
  // The process id keeps test processes that run side by side from sharing a file. Within one
  // process every call uses the same path, so calls must not overlap.
  const auto path = std::filesystem::temp_directory_path() /
                    ("digest-input-" + std::to_string(::getpid()) + ".txt");
  // The stream is a temporary destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(path, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  const std::string output =
      platform::files::testing::commandOutput(tool + " " + testing::shellQuote(path.string()));
  std::filesystem::remove(path);
  // The tools print the digest, then a space and the file name, so the digest ends at the first
  // space.
  return output.substr(0, output.find(' '));
}

TEST(Digests, MatchCoreutils) {
  // 1 MiB of non-ASCII text, padded with ASCII so that no sequence is cut.
  const std::string line = "Schöne Grüße 😀 ";
  std::string mebibyte;
  while (mebibyte.size() + line.size() <= (1u << 20)) mebibyte += line;
  // The line is 21 bytes long, so 49,932 copies make 1,048,572 bytes and four x's fill the rest.
  mebibyte.resize(1u << 20, 'x');

  struct Algorithm {
    const char* tool;
    std::function<std::optional<std::string>(std::string_view)> digest;
    size_t length;
  };
  const Algorithm algorithms[] = {{"md5sum", md5, 32},
                                  {"sha1sum", sha1, 40},
                                  {"sha256sum", sha256, 64},
                                  {"sha512sum", sha512, 128}};
  const std::string texts[] = {"", "abc", "Grüße aus Köln, 你好 🇩🇪", mebibyte};
  for (const auto& algorithm : algorithms) {
    for (const auto& text : texts) {
      SCOPED_TRACE(std::string(algorithm.tool) + " of " + std::to_string(text.size()) + " bytes");
      const auto digest = algorithm.digest(text);
      // Stops the test here when there is no digest, because the checks below dereference it.
      ASSERT_TRUE(digest.has_value());
      EXPECT_EQ(digest->size(), algorithm.length);
      EXPECT_TRUE(std::all_of(digest->begin(), digest->end(),
                              [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }));
      EXPECT_EQ(*digest, coreutilsDigest(algorithm.tool, text));
    }
  }
  // The published digest of zero bytes.
  EXPECT_EQ(md5(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Digests, AbsentOnlyForBytesThatAreNoText) {
  // In turn: a byte that never occurs in UTF-8, a two-byte sequence cut after its lead byte, and
  // an encoded surrogate (U+D800).
  for (const std::string& bytes :
       {std::string("\xFF"), std::string("ab\xC3"), std::string("\xED\xA0\x80")}) {
    EXPECT_EQ(md5(bytes), std::nullopt);
    EXPECT_EQ(sha1(bytes), std::nullopt);
    EXPECT_EQ(sha256(bytes), std::nullopt);
    EXPECT_EQ(sha512(bytes), std::nullopt);
  }
  // The explicit length keeps the NUL and the "b" in the string; a zero byte is valid UTF-8.
  EXPECT_TRUE(sha256(std::string("a\0b", 3)).has_value());
}

}  // namespace
}  // namespace foundationkit
