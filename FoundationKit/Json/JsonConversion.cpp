/*
 * Turns a C++ type into readable text with the ABI's demangler, or returns the raw name when that
 * fails.
 */
#include "FoundationKit/Json/JsonConversion.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace foundationkit::detail {

std::string demangledTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates its result with malloc, so it must be released with `free`, not
  // `delete`.
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return type.name();
  return name.get();
}

}  // namespace foundationkit::detail
