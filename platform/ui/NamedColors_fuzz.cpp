#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/ui/NamedColors.h"

// Any bytes as a colour file: the reader must not crash, and every colour it
// accepts must resolve in both styles to components in 0...1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::ui;
  // The reader warns on stderr for every bad colour; silence it only while
  // it reads, so that the fuzzer's statistics and any crash report still show.
  static const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(quiet, STDERR_FILENO);
  const auto table =
      parseColorFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  for (const auto& [name, color] : table) {
    if (!color) continue;
    for (auto style : {UserInterfaceStyle::light, UserInterfaceStyle::dark}) {
      for (double c :
           color->resolvedColor(TraitCollection::withUserInterfaceStyle(style)).rgbaComponents())
        if (!(c >= 0 && c <= 1)) __builtin_trap();
    }
  }
  return 0;
}
