/*
 * Loads test files and cuts their text into quoted strings, separated parts or table cells.
 * tableRows builds on split twice, first for lines and then for cells, so its cells arrive
 * trimmed.
 */
#include "TranslationKit/Dialects/testing/TestData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace translationkit::testing {
namespace {

// Only spaces go; tabs and carriage returns stay.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string readTestData(std::string_view name) {
  const std::string path = std::string(TRANSLATIONKIT_TESTDATA) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> quotedTexts(std::string_view text) {
  std::vector<std::string> out;
  // Quotes pair up from left to right with no escapes, and an unclosed last quote is dropped.
  for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    out.emplace_back(text.substr(open + 1, close - open - 1));
    open = text.find('"', close + 1);
  }
  return out;
}

// The separator must not be empty: it would be found at 0 each time and the loop would not end.
// Empty text gives one empty part.
std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t at = text.find(separator);
    out.emplace_back(trimmed(text.substr(0, at)));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + separator.size());
  }
}

std::vector<std::vector<std::string>> tableRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  // Only the first table line in the whole text counts as a header.
  bool header = true;
  for (const std::string& line : split(text, "\n")) {
    if (line.size() < 2 || line.front() != '|') continue;
    if (header || line.starts_with("|---")) {
      header = false;
      continue;
    }
    // The outer bars are cut off first, so "| a | b |" gives "a" and "b" without empty cells at
    // the ends.
    rows.push_back(split(std::string_view(line).substr(1, line.size() - 2), "|"));
  }
  return rows;
}

}  // namespace translationkit::testing
