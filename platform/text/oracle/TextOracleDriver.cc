// Reads one JSON string per line and prints, per line, one JSON object with
// what the text layer says about it, for text_oracle.py to hold against the
// regex module and PyICU. Kept as .cc so that the library's source glob
// leaves this program out.
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Normalize.h"
#include "platform/text/Segments.h"
#include "platform/text/Utf16.h"

namespace {

nlohmann::json ranges(const std::vector<platform::text::ByteRange>& list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& range : list) out.push_back({range.begin, range.end});
  return out;
}

}  // namespace

int main() {
  namespace text = platform::text;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::string s = nlohmann::json::parse(line).get<std::string>();
    nlohmann::json out;
    out["count"] = text::characterCount(s);
    out["chars"] = nlohmann::json::array();
    for (auto character : text::characters(s)) out["chars"].push_back(std::string(character));
    const text::TextIndex index(s);
    out["index_count"] = index.characterCount();
    out["index_utf16"] = index.utf16Length();
    out["utf16"] = text::utf16Length(s);
    out["sentences"] = ranges(text::sentenceRanges(s));
    out["words"] = ranges(text::wordSegmentRanges(s));
    out["word_tokens"] = ranges(text::wordTokenRanges(s));
    out["emoji"] = nlohmann::json::array();
    out["white_space"] = nlohmann::json::array();
    for (char32_t scalar : text::scalars(s)) {
      out["emoji"].push_back(text::hasEmojiProperty(scalar));
      out["white_space"].push_back(text::isWhiteSpace(scalar));
    }
    out["upper"] = text::uppercased(s);
    out["lower"] = text::lowercased(s);
    out["title"] = text::capitalized(s);
    out["nfc"] = text::nfc(s);
    std::cout << out.dump(-1, ' ', /*ensure_ascii=*/true) << '\n';
  }
  return 0;
}
