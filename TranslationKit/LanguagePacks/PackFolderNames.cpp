/*
 * Reads language codes and version numbers out of pack names by cutting the name into parts and
 * picking them by position. The readers share one splitter, which returns at least one part, so
 * they may use the first and last without a check.
 */
#include "TranslationKit/LanguagePacks/PackFolderNames.h"

#include <charconv>
#include <vector>

namespace translationkit {
namespace {

// Only the last extension is dropped, so a dot in a version cuts it short: "en-de-v1.5" ends in
// the part "v1".
std::vector<std::string> nameParts(const std::filesystem::path& url,
                                   std::optional<std::string_view> separator) {
  const std::string name = url.filename().replace_extension().string();
  const std::string_view split = separator.value_or("_");
  std::vector<std::string> parts;
  // An empty separator would match at the same place forever, so the name stays whole.
  if (split.empty()) return {name};
  std::size_t start = 0;
  for (std::size_t at; (at = name.find(split, start)) != std::string::npos;) {
    parts.push_back(name.substr(start, at - start));
    start = at + split.size();
  }
  parts.push_back(name.substr(start));
  return parts;
}

// The part after these codes is taken as the region whatever it says, so names must spell one out.
bool takesRegion(const std::string& code) { return code == "zh" || code == "pt"; }

}  // namespace

std::optional<int64_t> parseWholeNumber(std::string_view text) {
  // from_chars accepts a minus but no plus, so the plus is removed by hand. "+-5" is refused here,
  // as the rest would otherwise read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects overflow, and text left over after the digits, as in "12a".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> findVersionSuffix(const std::filesystem::path& url,
                                         std::optional<std::string_view> separator) {
  const std::vector<std::string> parts = nameParts(url, separator);
  const std::string& last = parts.back();
  if (last.empty() || last.front() != 'v') return std::nullopt;
  return parseWholeNumber(std::string_view(last).substr(1));
}

std::optional<std::string> inputLanguagePrefix(const std::filesystem::path& url,
                                               std::optional<std::string_view> separator) {
  const std::vector<std::string> parts = nameParts(url, separator);
  if (takesRegion(parts[0]) && parts.size() > 1)
    return parts[0] + std::string(separator.value_or("_")) + parts[1];
  return parts[0];
}

std::optional<std::string> outputLanguagePrefix(const std::filesystem::path& url,
                                                std::optional<std::string_view> separator) {
  const std::vector<std::string> parts = nameParts(url, separator);
  // An input code with a region fills two parts: "zh_CN_en" has its output at 2, "en_zh_CN" at 1,
  // giving "zh_CN".
  const std::size_t index = takesRegion(parts[0]) ? 2 : 1;
  if (index >= parts.size()) return std::nullopt;
  if (takesRegion(parts[index]) && index + 1 < parts.size())
    return parts[index] + std::string(separator.value_or("_")) + parts[index + 1];
  return parts[index];
}

// Applies no region rule: "en-zh-CN-v5" split at "-" gives "en-zh".
std::optional<std::string> findLanguagePrefix(const std::filesystem::path& url,
                                              std::optional<std::string_view> separator) {
  const std::vector<std::string> parts = nameParts(url, separator);
  if (parts.size() < 2) return std::nullopt;
  return parts[0] + std::string(separator.value_or("_")) + parts[1];
}

}  // namespace translationkit
