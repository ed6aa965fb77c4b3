#pragma once

#include <optional>
#include <string_view>

namespace platform::text {

// Reads `text` as a float in C-locale floating-point notation ("2.5",
// "-1e3", "0x1p-2", "inf", "nan"), independent of the process locale. The
// whole text must be the number: no white space before or after, nothing
// else; absent otherwise. Values beyond the float range read as infinity,
// tiny ones as zero or subnormal, as strtof reads them. Callers decide what
// a NaN means.
std::optional<float> toFloat(std::string_view text);

}  // namespace platform::text
