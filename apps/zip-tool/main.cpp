// zip-tool: the archive code from the shell.
//
//   zip-tool zip [--keep-parent] [--deflate] <source> <archive>
//   zip-tool unzip [--encoding NAME] <archive> <destination>
//   zip-tool list <archive>        one line per entry: kind, size, path
//   zip-tool test <archive>        every entry inflated and its CRC-32 checked
//
// Exits 0 on success, 1 when the operation fails (the error on stderr), 2
// on wrong usage.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/FileManagerZip.h"

namespace {

using sharedappkit::Archive;
using sharedappkit::CompressionMethod;
using sharedappkit::Entry;
using sharedappkit::EntryType;

int usage() {
  std::fputs(
      "usage: zip-tool zip [--keep-parent] [--deflate] <source> <archive>\n"
      "       zip-tool unzip [--encoding NAME] <archive> <destination>\n"
      "       zip-tool list <archive>\n"
      "       zip-tool test <archive>\n",
      stderr);
  return 2;
}

int fail(const platform::Error& error) {
  std::fprintf(stderr, "zip-tool: %s (%s %lld)\n", error.message().c_str(), error.domain().c_str(),
               static_cast<long long>(error.code()));
  return 1;
}

// The error is read only on the failing branch, since a successful result has none to give.
int report(const platform::Result<void>& result) {
  return result.isSuccess() ? 0 : fail(result.failureError());
}

char kindLetter(EntryType type) {
  switch (type) {
    case EntryType::directory:
      return 'd';
    case EntryType::symlink:
      return 'l';
    case EntryType::file:
      return 'f';
  }
  // Reached only by a value outside the three enumerators; without a default label the compiler
  // can warn about a new one.
  return '?';
}

// Walks the archive once for both commands: list prints each entry without extracting it, test
// extracts each one and stops at the first that fails.
int listOrTest(const std::string& path, bool test) {
  auto archive = Archive::open(path, Archive::AccessMode::read);
  if (!archive) {
    std::fprintf(stderr, "zip-tool: %s is not a readable archive\n", path.c_str());
    return 1;
  }
  std::uint32_t delivered = 0;
  for (const Entry& entry : *archive) {
    ++delivered;
    if (!test) {
      std::printf("%c %llu %s\n", kindLetter(entry.type()),
                  static_cast<unsigned long long>(entry.uncompressedSize()), entry.path().c_str());
      continue;
    }
    // The callback only counts the bytes as they pass, so no entry is collected here; the checksum
    // to compare comes back as the result of extract.
    std::uint64_t size = 0;
    auto crc = archive->extract(entry, sharedappkit::defaultReadChunkSize, nullptr,
                                [&](std::span<const std::uint8_t> bytes) {
                                  size += bytes.size();
                                  return platform::Result<void>::success();
                                });
    if (crc.isFailure()) return fail(crc.failureError());
    // Directories are extracted too, so a failed extract still counts, but their checksum and size
    // are not compared. For the rest both must match: an entry recorded as 10 bytes that yields 9
    // is bad data.
    if (entry.type() != EntryType::directory &&
        (crc.successValue() != entry.checksum() || size != entry.uncompressedSize())) {
      std::fprintf(stderr, "zip-tool: %s: bad data\n", entry.path().c_str());
      return 1;
    }
  }
  // An iteration that ends early reports nothing to the loop, so the entries seen are held against
  // the archive's own count. With 3 recorded and 2 delivered the status is 1, even if both were
  // fine; an empty archive gives 0 < 0 and passes.
  if (delivered < archive->endOfCentralDirectoryRecord().totalNumberOfEntriesInCentralDirectory) {
    std::fprintf(stderr, "zip-tool: %s: entries that cannot be read\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The views point into argv, which outlives them, so erasing from the front moves views and
  // copies no text.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string_view command = args.front();
  args.erase(args.begin());
  if (command == "zip") {
    bool keepParent = false;
    CompressionMethod method = CompressionMethod::none;
    // Options count only ahead of the paths: "zip --deflate a b" leaves two arguments, while "zip
    // a b --deflate" leaves three and gets the usage text.
    while (!args.empty() && args.front().starts_with("--")) {
      if (args.front() == "--keep-parent") {
        keepParent = true;
      } else if (args.front() == "--deflate") {
        method = CompressionMethod::deflate;
      } else {
        return usage();
      }
      args.erase(args.begin());
    }
    if (args.size() != 2) return usage();
    return report(
        sharedappkit::zipItem(std::string(args[0]), std::string(args[1]), keepParent, method));
  }
  if (command == "unzip") {
    std::optional<std::string> encoding;
    // The count is tested first, so args[0] is never read from an empty list.
    if (args.size() == 4 && args[0] == "--encoding") {
      encoding = std::string(args[1]);
      args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 2) return usage();
    return report(
        sharedappkit::unzipItem(std::string(args[0]), std::string(args[1]), nullptr, encoding));
  }
  if ((command == "list" || command == "test") && args.size() == 1) {
    return listOrTest(std::string(args[0]), command == "test");
  }
  return usage();
}
