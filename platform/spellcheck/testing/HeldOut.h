#pragma once
// The fixed split of codespell's misspellings: one in five, chosen by a hash
// of the misspelling, is kept for measuring guesses and corrections, and no
// generator may read those.
#include <cstdint>
#include <string_view>

namespace platform::spellcheck::testing {

inline bool isHeldOutMisspelling(std::string_view misspelling) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : misspelling) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash % 5 == 0;
}

}  // namespace platform::spellcheck::testing
