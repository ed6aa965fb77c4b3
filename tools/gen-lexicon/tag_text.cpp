// Tags standard input with the keyboard's lexical tagger: one line per word
// token, "location<TAB>length<TAB>tag" in UTF-16 units. The accuracy check
// compares these lines with outside taggers.

#include <iostream>
#include <iterator>
#include <string>

#include "platform/text/LexicalTagger.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: lexicon-tag LEXICON_FOLDER LANGUAGE < text\n";
    return 2;
  }
  std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  platform::text::LexicalTagger tagger(argv[1]);
  for (const auto& token : tagger.tag(text, argv[2])) {
    std::cout << token.location << '\t' << token.length << '\t' << token.tag << '\n';
  }
  return 0;
}
