/*
 * Gives tests their files, temporary folders, handmade archives and a comparison of folder trees.
 * craftArchive builds an archive wholly in memory from the record serialisers, so a test can
 * change single fields or bytes before writeFile puts it on disk. compareTrees hands its work to a
 * Python script through the shell, with shellQuote protecting the paths. File and folder helpers
 * throw on failure, while compareTrees returns its failure as text.
 */
#include "SharedAppKit/Zip/testing/ZipTesting.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace sharedappkit::testing {

std::filesystem::path fixtures() { return STILORA_ZIP_FIXTURES; }

Bytes readFile(const std::filesystem::path& path) {
  // Binary mode and stream-buffer iterators keep each byte as it is, whitespace included.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "stilora-zip-XXXXXX").string();
  // mkdtemp replaces the X's inside pattern, which is why path_ is set after the call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests make read-only folders; open them up so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so links are ruled out to leave folders outside the tree
    // unchanged. Permissions are added before the iterator moves on, which lets it enter the
    // folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

// Inside single quotes the shell treats only the quote itself specially, so each one closes the
// word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace sharedappkit::testing

#include "SharedAppKit/Zip/Crc32.h"

namespace sharedappkit::testing {

// Lays out the local headers with their data, then padding, directory and end record. The
// directory is gathered separately because it must follow the last member.
Crafted craftArchive(const std::vector<CraftedMember>& members, size_t padding) {
  Crafted out;
  Bytes directory;
  for (const CraftedMember& m : members) {
    Entry::LocalFileHeader local;
    local.versionNeededToExtract = m.versionNeeded;
    local.generalPurposeBitFlag = m.flags;
    local.crc32 = crc32(m.data);
    local.compressedSize = local.uncompressedSize = static_cast<std::uint32_t>(m.data.size());
    local.fileNameData = bytesOf(m.name);
    local.fileNameLength = static_cast<std::uint16_t>(m.name.size());
    // The central record is derived from the finished local header, so name, sizes and checksum
    // agree; the fields below exist only in the central record.
    Entry::CentralDirectoryStructure central = Entry::CentralDirectoryStructure::describing(local);
    central.versionMadeBy = m.madeBy;
    central.externalFileAttributes = m.external;
    // Taken before the header is appended, so it is the offset where this member starts.
    central.relativeOffsetOfLocalHeader = static_cast<std::uint32_t>(out.bytes.size());
    Bytes header = local.serializedData();
    // Only the serialised local copy is damaged; the central record still describes a normal
    // member.
    if (m.damagedLocalSignature) header[0] ^= 0xFF;
    out.bytes.insert(out.bytes.end(), header.begin(), header.end());
    out.bytes.insert(out.bytes.end(), m.data.begin(), m.data.end());
    const Bytes c = central.serializedData();
    directory.insert(directory.end(), c.begin(), c.end());
  }
  out.bytes.insert(out.bytes.end(), padding, 0);
  out.end.totalNumberOfEntriesOnDisk = out.end.totalNumberOfEntriesInCentralDirectory =
      static_cast<std::uint16_t>(members.size());
  // Measured after the padding. A 31-byte header, 5 data bytes and 4 of padding put the directory
  // at 40.
  out.end.offsetToStartOfCentralDirectory = static_cast<std::uint32_t>(out.bytes.size());
  out.end.sizeOfCentralDirectory = static_cast<std::uint32_t>(directory.size());
  out.bytes.insert(out.bytes.end(), directory.begin(), directory.end());
  const Bytes e = out.end.serializedData();
  out.bytes.insert(out.bytes.end(), e.begin(), e.end());
  return out;
}

}  // namespace sharedappkit::testing

#include "platform/files/testing/Command.h"

namespace sharedappkit::testing {

std::string compareTrees(const std::filesystem::path& a, const std::filesystem::path& b,
                         const std::string& options) {
  // options is left unquoted so that it can hold several arguments or none.
  const std::string script = std::string(STILORA_ZIP_TESTING_DIR) + "/compare_trees.py";
  auto result = platform::files::testing::runCommand("/usr/bin/python3 " + shellQuote(script) +
                                                     " " + options + " " + shellQuote(a.string()) +
                                                     " " + shellQuote(b.string()));
  if (result.status == 0) return "";
  // A silent failure still needs some text, since an empty string means that the trees agree.
  return result.output.empty() ? "compare_trees failed" : result.output;
}

}  // namespace sharedappkit::testing
