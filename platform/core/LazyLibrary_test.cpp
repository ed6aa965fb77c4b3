#include "platform/core/LazyLibrary.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// zlib is on every machine that builds this tree, and nothing in this test
// binary links it.
constexpr const char* kPresent = "libz.so.1";

TEST(LazyLibrary, OpensOnFirstSymbolAndCallsThroughIt) {
  LazyLibrary library(kPresent);
  auto version = library.symbol("zlibVersion");
  ASSERT_TRUE(version.isSuccess()) << version.failureError().message();
  const auto zlibVersion = reinterpret_cast<const char* (*)()>(version.successValue());
  EXPECT_EQ(std::string(zlibVersion()).substr(0, 2), "1.");
  EXPECT_TRUE(library.isLoaded());
  // A second lookup reuses the open library.
  EXPECT_EQ(library.symbol("zlibVersion").successValue(), version.successValue());
}

TEST(LazyLibrary, MissingLibraryOrFunctionFailsNamingIt) {
  struct Case {
    const char* soname;
    const char* function;
    const char* named;
  };
  for (const Case& c : {Case{"libstilora-absent.so.9", "anything", "libstilora-absent.so.9"},
                        Case{kPresent, "noSuchFunction", "noSuchFunction"}}) {
    SCOPED_TRACE(c.soname);
    LazyLibrary library(c.soname);
    auto found = library.symbol(c.function);
    ASSERT_TRUE(found.isFailure());
    EXPECT_NE(found.failureError().message().find(c.named), std::string::npos)
        << found.failureError().message();
    // Asking again gives the same answer, not a crash or a success.
    EXPECT_TRUE(library.symbol(c.function).isFailure());
  }
  EXPECT_FALSE(LazyLibrary("libstilora-absent.so.9").isLoaded());
}

TEST(LazyLibraryDeathTest, RequiredFunctionMissingEndsWithTheReason) {
  LazyLibrary library("libstilora-absent.so.9");
  void (*function)() = nullptr;
  EXPECT_EXIT(requireFunction(library, function, "anything"), testing::ExitedWithCode(127),
              "cannot load libstilora-absent.so.9");
}

}  // namespace
}  // namespace platform
