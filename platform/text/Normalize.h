#pragma once

// Canonical equivalence. Where the system calls two pieces of user text
// "equal" they are equal when their NFC forms are, so "é" written as one
// scalar equals "e" followed by U+0301. Every function may be called from
// any thread.

#include <string>
#include <string_view>

namespace platform::text {

// The NFC form; ill-formed bytes become U+FFFD.
std::string nfc(std::string_view text);

bool equalsCanonically(std::string_view a, std::string_view b);

}  // namespace platform::text
