/*
 * Checks the tar reader from both ends: the commands `read` reports and the folder tree
 * `writeToURL` leaves behind. A table names a fixture, `open` turns it into a stream, and
 * `commandsOf` and `tree` flatten the results into strings that compare directly with the expected
 * ones. Since a reader uses up its stream, a second look at the same archive opens it afresh.
 * Later tests compare extracted contents with reference files and with GNU tar, plant symbolic
 * links in the target, and push the limits to their edges. Extractions go into a `Sandbox` made
 * for that one run, so no case sees another's files.
 */
#include "FoundationKit/Archives/TarReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FoundationKit/Archives/GzipStream.h"
#include "FoundationKit/Archives/testing/ArchiveFixtures.h"
#include "FoundationKit/Archives/testing/MemoryReadStream.h"
#include "FoundationKit/Archives/testing/Sandbox.h"

namespace foundationkit {
namespace {

namespace fs = std::filesystem;
using testing::archiveFixture;
using testing::MemoryReadStream;
using testing::readBytes;
using testing::runCommand;
using testing::Sandbox;
using testing::shellQuote;

// Where a case's bytes come from: a gzip fixture through `GzipStream`, a
// plain tar fixture cut after `cut` bytes through a memory stream, or no
// bytes at all.
struct Source {
  // Not `explicit`, so that the tables below can write a source as a bare braced list such as
  // `{"oracle/dir-and-file.tar", 2048, 7}`.
  Source(std::string fixture, std::optional<size_t> cut = std::nullopt, size_t maxChunk = 0)
      : fixture(std::move(fixture)), cut(cut), maxChunk(maxChunk) {}
  std::string fixture;
  // Applies to `.tar` fixtures only; `open` does not look at it for compressed ones.
  std::optional<size_t> cut;
  // For a gzip source 0 means no cap; for a `.tar` source the value goes to the memory stream as
  // it is.
  size_t maxChunk;
};

// The fixture's name alone picks the stream: empty gives no bytes, a `.tar` ending gives the
// memory stream, and whatever else is left, `.z` included, goes through `GzipStream`.
std::unique_ptr<ReadStream> open(const Source& source) {
  if (source.fixture.empty()) return std::make_unique<MemoryReadStream>(std::span<const uint8_t>());
  if (source.fixture.ends_with(".tar")) {
    std::vector<uint8_t> bytes = readBytes(archiveFixture(source.fixture));
    // A cut must not exceed the fixture's length: `resize` would then append zeros, and a block of
    // zeros reads as an end marker instead of a truncated archive.
    if (source.cut) bytes.resize(*source.cut);
    return std::make_unique<MemoryReadStream>(bytes, source.maxChunk);
  }
  if (source.maxChunk == 0) return std::make_unique<GzipStream>(archiveFixture(source.fixture));

  // Asks the gzip stream for only a few bytes at a time.
  struct Capped final : ReadStream {
    GzipStream inner;
    size_t cap;
    Capped(const fs::path& path, size_t cap) : inner(path), cap(cap) {}
    ReadStreamStatus read(uint8_t* buffer, size_t maxLength) override {
      // With a cap of 100 the reader needs at least six reads for one 512-byte block, and the
      // bytes beyond the block must carry over to the next one.
      return inner.read(buffer, std::min(maxLength, cap));
    }
  };
  return std::make_unique<Capped>(archiveFixture(source.fixture), source.maxChunk);
}

std::string describe(const platform::Error& error) {
  if (const auto* gzip = error.as<GzipStream::GzipError>())
    return "throw inflate " + std::to_string(gzip->code);
  // Two names are enough here: `limitExceeded` comes only from extraction, and `commandsOf` does
  // nothing but `read`.
  if (const auto* tar = error.as<TarReader::Error>())
    return tar->code == TarReader::Error::Code::truncated ? "throw truncated" : "throw badHeader";
  return "throw " + error.domain() + " " + std::to_string(error.code());
}

// The commands as text, with the error that ended the reading, if any.
std::vector<std::string> commandsOf(const Source& source) {
  // Declared outside the `try`, so that the commands logged before a failure are still there when
  // the error is added.
  std::vector<std::string> log;
  TarReader reader(open(source));
  try {
    reader.read([&](const TarReader::Command& command) {
      if (const auto* file = std::get_if<TarReader::File>(&command)) {
        log.push_back("file " + file->name + " " + std::to_string(file->size));
      } else if (const auto* dir = std::get_if<TarReader::Dir>(&command)) {
        log.push_back("dir " + dir->name);
      } else if (const auto* data = std::get_if<TarReader::Data>(&command)) {
        // Only the size is kept, because the span is no longer valid once the handler returns.
        log.push_back("data " + std::to_string(data->data.size()));
      } else {
        log.push_back("end");
      }
    });
  } catch (const platform::Error& error) {
    // An error is thus the last line of the log, which the table test relies on to tell whether
    // extraction must throw too.
    log.push_back(describe(error));
  }
  return log;
}

// What lies below `root`: "d name", "f name size" or "l name".
std::set<std::string> tree(const fs::path& root) {
  // A set, because directory iteration comes in no particular order.
  std::set<std::string> entries;
  // By default the iterator does not enter linked folders, so a link out of the target shows up as
  // one entry and not as the contents behind it.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = it->path().lexically_relative(root).string();
    // The status of the link itself; `status()` would follow it and report a planted link as a
    // folder or a file.
    auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      entries.insert("l " + name);
    } else if (fs::is_directory(status)) {
      entries.insert("d " + name);
    } else {
      entries.insert("f " + name + " " + std::to_string(fs::file_size(it->path())));
    }
  }
  return entries;
}

struct CommandCase {
  std::string name;
  Source source;
  // Must not be empty: its last element also says whether extraction has to fail.
  std::vector<std::string> commands;
  std::set<std::string> extracted;
};

TEST(TarReaderTest, CommandSequencesAndExtraction) {
  // 96 + 4 = 100 bytes fill the header's name field to the end, leaving no room for a NUL.
  const std::string name100 = std::string(96, 'n') + ".txt";
  // The cuts follow the layout of `dir-and-file.tar`: folder header up to 512, file header up to
  // 1024, then 1000 data bytes padded to 2048. A cut at 1536 stops with one data block still due.
  // A cut at 2348 has all the data, yet leaves 300 bytes of the next block, so the reader throws
  // before the flush that would have delivered "data 1000", and no file is made. A cut at 2048
  // falls where a header is due and counts as a clean end.
  const std::vector<CommandCase> cases = {
      {"folder then file, padding dropped",
       {"oracle/dir-and-file.tar.gz"},
       {"dir a/", "file a/b.txt 1000", "data 1000", "end"},
       {"d a", "f a/b.txt 1000"}},
      {"long file in flush-size pieces",
       {"oracle/big.tar.gz"},
       {"file big.bin 3000000", "data 1048576", "data 1048576", "data 902848", "end"},
       {"f big.bin 3000000"}},
      {"sizes 0, 511, 512 and 513",
       {"oracle/sizes.tar.gz"},
       {"file s0 0", "file s511 511", "data 511", "file s512 512", "data 512", "file s513 513",
        "data 513", "end"},
       {"f s0 0", "f s511 511", "f s512 512", "f s513 513"}},
      {"._ file reported but not extracted",
       {"crafted/appledouble.tar.gz"},
       {"dir a/", "file a/._x 650", "data 650", "file a/x 10", "data 10", "end"},
       {"d a", "f a/x 10"}},
      {"extended header between two files",
       {"oracle/pax.tar.gz"},
       {"file one.txt 6", "data 6", "file p-ünï ☃.txt 600", "data 600", "file two.txt 7", "data 7",
        "end"},
       {"f one.txt 6", "f p-ünï ☃.txt 600", "f two.txt 7"}},
      {"empty stream", {""}, {"end"}, {}},
      {"corrupt body rethrown", {"variants/corrupt-small.gz"}, {"throw inflate -3"}, {}},
      {"zlib wrapper",
       {"variants/zlib-wrapped.z"},
       {"dir a/", "file a/b.txt 1000", "data 1000", "end"},
       {"d a", "f a/b.txt 1000"}},
      {"long gzip header before the first byte",
       {"variants/long-fname.gz"},
       {"dir a/", "file a/b.txt 1000", "data 1000", "end"},
       {"d a", "f a/b.txt 1000"}},
      {"small reads from the gzip stream",
       {"oracle/dir-and-file.tar.gz", std::nullopt, 100},
       {"dir a/", "file a/b.txt 1000", "data 1000", "end"},
       {"d a", "f a/b.txt 1000"}},
      {"twelve octal digits without terminator",
       {"crafted/octal-12.tar.gz"},
       {"file twelve.txt 1000", "data 1000", "file after.txt 6", "data 6", "end"},
       {"f twelve.txt 1000", "f after.txt 6"}},
      {"100-byte name without NUL",
       {"crafted/name-100.tar.gz"},
       {"file " + name100 + " 8", "data 8", "end"},
       {"f " + name100 + " 8"}},
      {"name that is not UTF-8 is skipped with its data",
       {"crafted/non-utf8.tar.gz"},
       {"file ok.txt 3", "data 3", "end"},
       {"f ok.txt 3"}},
      {"checksum summed over signed bytes",
       {"crafted/signed-checksum.tar.gz"},
       {"file sïgned.txt 7", "data 7", "end"},
       {"f sïgned.txt 7"}},
      {"bad checksum",
       {"crafted/bad-checksum.tar.gz"},
       {"file first.txt 6", "data 6", "throw badHeader"},
       {"f first.txt 6"}},
      {"cut inside a header",
       {"oracle/dir-and-file.tar", 600},
       {"dir a/", "throw truncated"},
       {"d a"}},
      // A file whose data never arrived is not made, not even empty.
      {"cut right after a file's header",
       {"oracle/dir-and-file.tar", 1024},
       {"dir a/", "file a/b.txt 1000", "throw truncated"},
       {"d a"}},
      {"cut inside due data",
       {"oracle/dir-and-file.tar", 1536},
       {"dir a/", "file a/b.txt 1000", "throw truncated"},
       {"d a"}},
      {"cut inside the last block",
       {"oracle/dir-and-file.tar", 2048 + 300},
       {"dir a/", "file a/b.txt 1000", "throw truncated"},
       {"d a"}},
      {"bad header after a complete empty file",
       {"crafted/empty-then-bad.tar"},
       {"file empty.txt 0", "throw badHeader"},
       {"f empty.txt 0"}},
      {"names read whole from a ustar prefix, GNU long names and pax headers",
       {"crafted/long-forms.tar"},
       {"dir " + std::string(120, 'p') + "/", "file " + std::string(120, 'p') + "/prefixed.txt 3",
        "data 3", "file " + std::string(150, 'g') + ".txt 4", "data 4",
        "file " + std::string(150, 'x') + ".pax 5", "data 5", "end"},
       {"d " + std::string(120, 'p'), "f " + std::string(120, 'p') + "/prefixed.txt 3",
        "f " + std::string(150, 'g') + ".txt 4", "f " + std::string(150, 'x') + ".pax 5"}},
      {"extended header whose records do not add up",
       {"crafted/bad-pax-record.tar"},
       {"throw badHeader"},
       {}},
      {"cut on a header boundary, no end blocks",
       {"oracle/dir-and-file.tar", 2048, 7},
       {"dir a/", "file a/b.txt 1000", "data 1000", "end"},
       {"d a", "f a/b.txt 1000"}},
  };

  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commandsOf(c.source), c.commands);

    Sandbox sandbox;
    TarReader reader(open(c.source));
    bool threw = false;
    try {
      reader.writeToURL(sandbox.target());
    } catch (const platform::Error&) {
      threw = true;
    }
    // Extraction must fail in the cases where plain reading failed, and in no others.
    EXPECT_EQ(threw, c.commands.back().starts_with("throw"));
    EXPECT_EQ(tree(sandbox.target()), c.extracted);
  }
}

TEST(TarReaderTest, DataReachesTheFilesExactly) {
  Sandbox sandbox;
  TarReader(std::make_unique<GzipStream>(archiveFixture("oracle/mixed.tar.gz")))
      .writeToURL(sandbox.target());
  // One file that takes several flushes, one that spills a single byte into a second block, and
  // one several folders deep.
  for (const char* name : {"sizes/s3000000", "sizes/s513", "a/deep/er/still/leaf.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(readBytes(sandbox.target() / name) ==
                readBytes(archiveFixture("oracle/mixed") / name));
  }
  struct stat info;
  // An assertion, since `info` holds nothing usable when `stat` fails.
  ASSERT_EQ(stat((sandbox.target() / "a/b.txt").c_str(), &info), 0);
  // The mask can only be read by setting it, so it is put back at once; in between, it is 0 for
  // the whole process.
  mode_t mask = umask(0);
  umask(mask);
  // The permissions come from the fixed 0644 given at creation, not from the archive's header.
  // With a mask of 022 the result is 0644, with 077 it is 0600.
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
  ASSERT_EQ(stat((sandbox.target() / "a/deep").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755 & ~mask);
}

// GNU tar is the oracle: both extractions of every archive it made agree.
TEST(TarReaderTest, ExtractionMatchesGnuTar) {
  // Needs `tar` and `diff` on the machine that runs the test.
  for (const char* name : {"dir-and-file", "big", "sizes", "mixed", "pax", "long-names-gnu",
                           "long-names-pax", "long-names-ustar"}) {
    SCOPED_TRACE(name);
    fs::path archive = archiveFixture(std::string("oracle/") + name + ".tar.gz");
    Sandbox ours;
    Sandbox theirs;
    TarReader(std::make_unique<GzipStream>(archive)).writeToURL(ours.target());
    auto tar = runCommand("tar -xzf " + shellQuote(archive) + " -C " + shellQuote(theirs.target()) +
                          " 2>&1");
    ASSERT_EQ(tar.status, 0) << std::string(tar.output.begin(), tar.output.end());
    // `diff -r` compares names and contents but not permissions or times, which the reader does
    // not take from the archive.
    auto diff = runCommand("diff -r " + shellQuote(ours.target()) + " " +
                           shellQuote(theirs.target()) + " 2>&1");
    EXPECT_EQ(std::string(diff.output.begin(), diff.output.end()), "");
    EXPECT_EQ(diff.status, 0);
    // Two empty folders would also show no difference, so at least one entry must have been made.
    EXPECT_GT(tree(ours.target()).size(), 0u);
  }
}

// What lies in the target before extraction: nothing, a link to a folder outside it, or a link to
// a file outside it.
enum class Planted { nothing, folderLink, fileLink };

struct SafetyCase {
  std::string fixture;
  Planted planted;
  std::set<std::string> extracted;
  // The errno of the refusal, or 0 when the extraction succeeds.
  int error;
};

TEST(TarReaderTest, NothingIsMadeOutsideTheTarget) {
  // Names that could leave the target are skipped silently, hence error 0 and the later `kept.txt`
  // still made. ENOENT comes from opening a parent folder that does not exist, ELOOP from meeting
  // a link where a folder or file is to be opened. In `dotslash.tar`, "a..b" is kept because only
  // a part that is exactly ".." is refused.
  const std::vector<SafetyCase> cases = {
      {"crafted/absolute.tar", Planted::nothing, {"f kept.txt 5"}, 0},
      {"crafted/dotdot.tar", Planted::nothing, {"d a", "f kept.txt 5"}, 0},
      // The link entries make nothing, so the file below one has no folder.
      {"crafted/links.tar", Planted::nothing, {"f target.txt 7"}, ENOENT},
      {"crafted/dotslash.tar", Planted::nothing, {"d a", "f a/b 10", "f a..b 23"}, 0},
      // Whole, these names leave the target; their name fields alone do not.
      {"crafted/long-escape-gnu.tar", Planted::nothing, {"f kept.txt 5"}, 0},
      {"crafted/long-escape-pax.tar", Planted::nothing, {"f kept.txt 5"}, 0},
      {"crafted/prefix-escape.tar", Planted::nothing, {"f kept.txt 5"}, 0},
      {"crafted/link-parent.tar", Planted::folderLink, {"l linked"}, ELOOP},
      {"crafted/link-parent-unlisted.tar", Planted::folderLink, {"l linked"}, ELOOP},
      {"crafted/link-file.tar", Planted::fileLink, {"l linked-file.txt"}, ELOOP},
  };
  for (const SafetyCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    Sandbox sandbox;
    fs::create_directory(sandbox.root() / "outside");
    // The braces around the stream below close it, so the text is on disk before extraction
    // starts.
    fs::path victim = sandbox.root() / "outside" / "victim.txt";
    { std::ofstream(victim) << "untouched"; }
    // A relative link is resolved from the folder that holds it, so "../outside" relies on the
    // target lying directly below the sandbox root.
    if (c.planted == Planted::folderLink)
      fs::create_directory_symlink("../outside", sandbox.target() / "linked");
    if (c.planted == Planted::fileLink)
      fs::create_symlink("../outside/victim.txt", sandbox.target() / "linked-file.txt");
    // Taken after the victim and the links are in place, so that they count as the starting state.
    std::set<std::string> before = sandbox.listing();

    std::vector<uint8_t> bytes = readBytes(archiveFixture(c.fixture));
    TarReader reader(std::make_unique<MemoryReadStream>(bytes));
    int error = 0;
    try {
      reader.writeToURL(sandbox.target());
    } catch (const platform::Error& e) {
      // Without this check a truncated archive, whose own error code is 0, could pass for a
      // success.
      EXPECT_EQ(e.domain(), "NSPOSIXErrorDomain");
      error = static_cast<int>(e.code());
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(tree(sandbox.target()), c.extracted);
    EXPECT_EQ(Sandbox::violations(before, sandbox.listing()), std::set<std::string>());
    // Opening the victim through the link with O_TRUNC would empty it without changing any name,
    // so its contents are compared as well.
    EXPECT_EQ(readBytes(victim),
              (std::vector<uint8_t>{'u', 'n', 't', 'o', 'u', 'c', 'h', 'e', 'd'}));
  }
}

// `is_regular_file` and `file_size` follow links, so a link to a file would count with the size of
// its target; the test that uses this plants none.
uint64_t bytesBelow(const fs::path& root) {
  uint64_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it)
    if (it->is_regular_file()) total += it->file_size();
  return total;
}

// The bounds hold at the exact edge: the archive's own totals pass, one
// less stops the extraction before the crossing entry or bytes are written.
TEST(TarReaderTest, LimitsStopTheExtractionAtTheirEdge) {
  const fs::path archive = archiveFixture("oracle/mixed.tar.gz");
  uint64_t entries = 0;
  uint64_t bytes = 0;
  // The totals are measured, not written down, so the edges below stay exact if the fixture
  // changes.
  TarReader(std::make_unique<GzipStream>(archive)).read([&](const TarReader::Command& command) {
    if (std::holds_alternative<TarReader::File>(command) ||
        std::holds_alternative<TarReader::Dir>(command))
      ++entries;
    if (const auto* data = std::get_if<TarReader::Data>(&command)) bytes += data->data.size();
  });
  // These also keep `bytes - 1` and `entries - 1` from wrapping around.
  ASSERT_GT(entries, 10u);
  ASSERT_GT(bytes, 3'000'000u);

  struct Case {
    const char* name;
    TarReader::Limits limits;
    bool exceeded;
  };
  // The byte bound comes first in each pair. A bound of 0 entries is still a bound, unlike an
  // absent one: the first entry raises the count to 1 and is refused.
  const Case cases[] = {
      {"none", {}, false},
      {"exact bytes and entries", {bytes, entries}, false},
      {"one byte less", {bytes - 1, std::nullopt}, true},
      {"a third of the bytes", {bytes / 3, std::nullopt}, true},
      {"one entry less", {std::nullopt, entries - 1}, true},
      {"no entry at all", {std::nullopt, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sandbox sandbox;
    // Stays empty when nothing is thrown, which a plain code could not express, since `truncated`
    // is 0.
    std::optional<TarReader::Error::Code> code;
    try {
      TarReader(std::make_unique<GzipStream>(archive)).writeToURL(sandbox.target(), c.limits);
    } catch (const platform::Error& error) {
      // Stops here for an error of another kind, before the next line dereferences the pointer.
      ASSERT_NE(error.as<TarReader::Error>(), nullptr) << error.message();
      code = error.as<TarReader::Error>()->code;
    }
    EXPECT_EQ(code.has_value(), c.exceeded);
    if (code) {
      EXPECT_EQ(*code, TarReader::Error::Code::limitExceeded);
    }
    const std::set<std::string> made = tree(sandbox.target());
    if (c.limits.maxBytes) {
      // At most, not exactly: a piece that would cross the bound is refused whole, so the total
      // may stay well below it.
      EXPECT_LE(bytesBelow(sandbox.target()), *c.limits.maxBytes);
    }
    if (c.limits.maxEntries) {
      // Relies on the archive listing its parent folders, as `makeFolder` can create several
      // missing ones for a single counted entry.
      EXPECT_LE(made.size(), *c.limits.maxEntries);
    }
    if (!c.exceeded) {
      // Holds as long as the fixture has no skipped files, whose data `read` reports but
      // extraction does not write.
      EXPECT_EQ(bytesBelow(sandbox.target()), bytes);
    }
  }
}

TEST(TarReaderTest, HandlerErrorsStopTheReading) {
  TarReader reader(std::make_unique<GzipStream>(archiveFixture("oracle/sizes.tar.gz")));
  int calls = 0;
  EXPECT_THROW(reader.read([&](const TarReader::Command&) {
    // A type unrelated to `platform::Error`, to show that the reader passes on what it does not
    // know. In this archive the second command is the header of `s511`, so its data is still
    // unread when the handler throws.
    if (++calls == 2) throw std::runtime_error("handler refused");
  }),
               std::runtime_error);
  // Neither further entries nor a closing `EndOfFile` may follow the throw.
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace foundationkit
