#pragma once

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>

#include "platform/net/testing/LocalServer.h"

namespace platform::net::testing {

// The bytes a generated file of the local server holds in `version`.
inline std::string generatedContent(size_t size, int version = 1) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(LocalServer::generatedByte(i, version));
  return text;
}

// Everything left to read from a descriptor.
inline std::string readAll(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

// The names in a folder; none when it cannot be read.
inline std::set<std::string> filesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace platform::net::testing
