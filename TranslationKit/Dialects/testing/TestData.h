#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace translationkit::testing {

// The text of a file in the dialect test data folder; fails the test (and
// gives "") when it cannot be read.
std::string readTestData(std::string_view name);

// Every text between double quotes, in order.
std::vector<std::string> quotedTexts(std::string_view text);

// The cells of every row of a Markdown table, header and rule rows left out,
// each cell trimmed.
std::vector<std::vector<std::string>> tableRows(std::string_view text);

// Splits at `separator`, trimming blanks around each part.
std::vector<std::string> split(std::string_view text, std::string_view separator);

}  // namespace translationkit::testing
