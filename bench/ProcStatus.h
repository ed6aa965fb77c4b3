#pragma once

// The process's memory figures from /proc/self/status.

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A "VmRSS:"-style field in KiB; -1 when it is missing.
inline long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  return -1;
}

// Sets the high-water mark (VmHWM) back to the resident set now.
inline void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
