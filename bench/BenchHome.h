#pragma once

// A private STILORA_HOME for a whole benchmark run, so that suites and files
// the benchmarks make land in a temp folder that is removed at exit.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/Files.h"

namespace bench {

struct Home {
  Home() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "stilora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    ::setenv("STILORA_HOME", path.c_str(), 1);
    platform::files::setBundleIdentifier("org.stilora.bench");
  }
  ~Home() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Made on first use, for the rest of the run.
inline Home& home() {
  static Home instance;
  return instance;
}

}  // namespace bench
