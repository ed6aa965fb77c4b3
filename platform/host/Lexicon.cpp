/*
 * Turns lexicon text into entries in one forward pass over a shrinking view, copying only the
 * pairs it keeps. Loading collects the whole file first and hands it to the same parser.
 */
#include "platform/host/Lexicon.h"

#include <fstream>
#include <sstream>

#include "platform/text/Utf8.h"

namespace platform::host {

Lexicon Lexicon::parse(std::string_view contents) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (contents.starts_with(kByteOrderMark)) contents.remove_prefix(kByteOrderMark.size());
  Lexicon lexicon;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    // A last line without a line feed takes all that remains, so every turn shrinks the view and
    // the loop ends.
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    // Only the tab's absence skips here; later tabs stay in the document text.
    if (tab == std::string_view::npos || !text::isValidUtf8(line)) continue;
    const std::string_view userInput = line.substr(0, tab);
    const std::string_view documentText = line.substr(tab + 1);
    if (userInput.empty() || documentText.empty()) continue;
    lexicon.entries.push_back({std::string(userInput), std::string(documentText)});
  }
  return lexicon;
}

Lexicon Lexicon::load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return {};
  return parse(contents.str());
}

}  // namespace platform::host
