#include "KeyboardKit/KeyLayouts/KeyboardResources.h"

#include <cstdio>
#include <cstdlib>

namespace keyboardkit {

const platform::files::Bundle& keyboardResources() {
  static const platform::files::Bundle bundle = [] {
    const platform::files::Bundle main = platform::files::Bundle::main();
    // The generated files in the build tree and the hand-written ones read
    // as one bundle, so the resource is opened over every root that has it.
    std::optional<platform::files::Bundle> resources;
    if (main.pathForResource("KeyboardResources", "bundle"))
      resources = main.nestedBundle("KeyboardResources");
    if (!resources) {
      std::fputs("Embed KeyboardResources.bundle in your app!\n", stderr);
      std::abort();
    }
    return *std::move(resources);
  }();
  return bundle;
}

}  // namespace keyboardkit
