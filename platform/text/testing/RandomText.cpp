/*
 * Joins uniformly drawn pieces, repeats allowed, advancing the caller's generator.
 */
#include "platform/text/testing/RandomText.h"

namespace platform::text::testing {

std::string randomText(std::mt19937& random, const std::vector<std::string>& repertoire,
                       std::size_t pieces) {
  // Both bounds are inclusive, so `repertoire` must hold at least one piece.
  std::uniform_int_distribution<std::size_t> pick(0, repertoire.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += repertoire[pick(random)];
  return text;
}

}  // namespace platform::text::testing
