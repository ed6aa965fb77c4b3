/*
 * Reads files whole as raw bytes, splits text into lines, and lists a folder's data files by
 * leaving out known suffixes.
 */
#include "tools/corpusfiles/CorpusFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tools::corpus {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Uses <= so that what follows the last line feed counts as a line even when empty: "a\n" gives
  // "a" and "", and an empty text gives one empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

std::vector<fs::path> fortuneFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // is_regular_file follows links, so a link to a file needs the second test.
    if (!entry.is_regular_file() || entry.is_symlink()) continue;
    const auto name = entry.path().filename().string();
    if (name.ends_with(".dat") || name.ends_with(".u8") || name.ends_with(".fortunes-pre"))
      continue;
    out.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes it repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tools::corpus
