#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "SharedAppKit/Zip/ZipTypes.h"
#include "platform/core/Error.h"

namespace sharedappkit::testing {

// The folder made by tools/make-zip-fixtures.
std::filesystem::path fixtures();

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
Bytes bytesOf(std::string_view text);

// A fresh private folder, removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// True when `error` carries the typed error `expected`.
template <typename E>
bool isError(const platform::Error& error, const E& expected) {
  const E* kind = error.as<E>();
  return kind != nullptr && *kind == expected;
}

// A shell word that the shell reads back as `text`.
std::string shellQuote(const std::string& text);

}  // namespace sharedappkit::testing

#include "SharedAppKit/Zip/Entry.h"

namespace sharedappkit::testing {

// Writes archives record by record with the serialisers, stored data only,
// for the cases no tool makes.
struct CraftedMember {
  std::string name;
  Bytes data;
  std::uint16_t versionNeeded = 20;
  std::uint16_t flags = 0x0800;
  std::uint16_t madeBy = 0x0315;
  std::uint32_t external = 0100644u << 16;
  bool damagedLocalSignature = false;
};

struct Crafted {
  Bytes bytes;
  EndOfCentralDirectoryRecord end;
};

// `padding` zero bytes go between the last member and the directory.
Crafted craftArchive(const std::vector<CraftedMember>& members, size_t padding = 0);

}  // namespace sharedappkit::testing

namespace sharedappkit::testing {

// Runs compare_trees.py on two folders; "" when they agree, else its report.
std::string compareTrees(const std::filesystem::path& a, const std::filesystem::path& b,
                         const std::string& options = "");

}  // namespace sharedappkit::testing
