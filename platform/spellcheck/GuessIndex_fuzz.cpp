// Arbitrary bytes as a guess-index file: refused or, when they pass the
// checks, walked for a few typed words without reading outside the bytes and
// answering within the limit, never with the typed word.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/spellcheck/GuessIndex.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "GuessIndex_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto index = platform::spellcheck::GuessIndex::fromBytes(
      std::string(reinterpret_cast<const char*>(data), size));
  if (!index) return 0;
  for (const char* typed : {"teh", "Strasse", "nino", "a", "THE", "don't", "xqzwvkjh"}) {
    const auto guesses = index->guesses(typed, 5);
    check(guesses.size() <= 5, "more guesses than asked for");
    for (const auto& guess : guesses) check(guess != typed, "the typed word as a guess");
    index->contains(typed);
  }
  return 0;
}
