// Arbitrary bytes through the user-dictionary file reader: no crash, no empty
// word, and the words written back read as the same words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "UserDictionaryStore_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using stilora::UserDictionaryStore;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const UserDictionaryStore::Words words = UserDictionaryStore::decodeWords(bytes);
  for (const auto& word : words) check(!word.empty(), "an empty word");
  const std::string written = UserDictionaryStore::encodeWords(words);
  check(UserDictionaryStore::decodeWords(written) == words, "written words read differently");
  // Written words are one line each.
  check(UserDictionaryStore::decodeWords(UserDictionaryStore::encodeWords({written})).size() ==
            (written.empty() ? 0u : 1u),
        "a written line holds a line break");
  return 0;
}
