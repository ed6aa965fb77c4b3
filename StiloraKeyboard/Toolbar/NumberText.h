#pragma once

#include <string>

namespace stilora {

// The shortest decimal text that reads back to the same number, with ".0"
// when it has no fractional part and an exponent below 1e-4 and from 1e16
// on ("2.0", "0.25", "1e-05", "1e+16"), as debug and settings labels show
// numbers.
std::string shortestNumberText(double value);
// The same for a 32-bit float: the shortest text that reads back to the same
// float ("-1.0", "0.1").
std::string shortestNumberText(float value);

}  // namespace stilora
