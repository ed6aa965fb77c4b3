/*
 * Helps tests judge key readers: run turns a reader's result or its thrown JSONError into one
 * comparable Outcome, and PrintTo makes such an error readable when a comparison fails.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <type_traits>
#include <variant>

#include "FoundationKit/Json/JSONError.h"

namespace foundationkit {

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of JSONError.
inline void PrintTo(const JSONError& error, std::ostream* out) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, JSONError::MissingAttribute>) {
          *out << "missingAttribute(" << c.key << ")";
        } else if constexpr (std::is_same_v<C, JSONError::InvalidAttributeType>) {
          *out << "invalidAttributeType(" << c.key << ", " << c.type << ", " << c.value.dump()
               << ")";
        } else if constexpr (std::is_same_v<C, JSONError::InvalidAttribute>) {
          *out << "invalidAttribute(" << c.key << ")";
        } else {
          *out << "invalidType(" << c.type << ", " << c.value.dump() << ")";
        }
      },
      error.reason);
}

namespace jsontest {

// What a key reader did: its value, or the JSONError it threw.
template <typename T>
using Outcome = std::variant<T, JSONError>;

// T cannot be deduced from a lambda and must be named by the caller, as in run<int>.
template <typename T>
Outcome<T> run(const std::function<T()>& read) {
  try {
    return read();
  } catch (const platform::Error& error) {
    const auto* kind = error.as<JSONError>();
    if (kind == nullptr) {
      ADD_FAILURE() << "not a JSONError: " << error.domain() << " " << error.message();
      // ADD_FAILURE does not leave the function, so some value must still be returned; the test
      // has failed already.
      return JSONError{};
    }
    EXPECT_EQ(error.domain(), JSONError::errorDomain);
    return *kind;
  }
}

}  // namespace jsontest
}  // namespace foundationkit
