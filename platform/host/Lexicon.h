#pragma once

// The supplementary lexicon the system hands a keyboard: the user's text
// shortcuts and similar pairs of what is typed and what should appear.

#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

struct LexiconEntry {
  std::string userInput;
  std::string documentText;

  friend bool operator==(const LexiconEntry&, const LexiconEntry&) = default;
};

struct Lexicon {
  std::vector<LexiconEntry> entries;  // in the order the source gives them

  friend bool operator==(const Lexicon&, const Lexicon&) = default;

  // Reads the file form: UTF-8, one entry per line, the user input and the
  // document text separated by the first tab; LF or CR LF line ends and a
  // leading byte-order mark are accepted. Empty lines, lines without a tab,
  // lines with an empty side and lines that are not valid UTF-8 are skipped.
  static Lexicon parse(std::string_view contents);
  // The file at `path` parsed as above; a missing or unreadable file gives
  // an empty lexicon, as a system without shortcuts would.
  static Lexicon load(const std::string& path);
};

}  // namespace platform::host
