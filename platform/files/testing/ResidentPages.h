#pragma once
// How much of a mapping this process holds resident, from /proc/self/smaps:
// what a test needs to tell that released pages left the resident set (the
// page cache, which mincore reports, keeps them either way).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace platform::files::testing {

// Kilobytes resident of the mapping that holds `address`; absent when no
// mapping holds it.
inline std::optional<std::size_t> residentKiBOfMappingAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream in("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 &&
        line.find('-') < line.find(' ')) {
      inside = start <= at && at < end;
    } else if (inside && line.starts_with("Rss:")) {
      return static_cast<std::size_t>(std::stoull(line.substr(4)));
    }
  }
  return std::nullopt;
}

// Kilobytes resident of every mapping of the file at `path`; absent when the
// process maps no such file.
inline std::optional<std::size_t> residentKiBOfMappedFile(const std::filesystem::path& path) {
  std::ifstream in("/proc/self/smaps");
  const std::string wanted = " " + std::filesystem::canonical(path).string();
  bool inside = false;
  std::optional<std::size_t> total;
  for (std::string line; std::getline(in, line);) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 &&
        line.find('-') < line.find(' ')) {
      inside = line.ends_with(wanted);
    } else if (inside && line.starts_with("Rss:")) {
      total = total.value_or(0) + static_cast<std::size_t>(std::stoull(line.substr(4)));
    }
  }
  return total;
}

}  // namespace platform::files::testing
