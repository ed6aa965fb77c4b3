#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace platform::text::testing {

// A text of `pieces` pieces drawn from `repertoire`, for property tests that
// need many seeded texts mixing the units that segmentation cares about.
std::string randomText(std::mt19937& random, const std::vector<std::string>& repertoire,
                       std::size_t pieces);

}  // namespace platform::text::testing
