/*
 * Writes test resources to disk under the bundle's root, creating parent folders first because
 * opening an output stream does not create them.
 */
#include "KeyboardKit/testing/TemporaryBundle.h"

#include <filesystem>
#include <fstream>

namespace keyboardkit::testing {

void TemporaryBundle::write(std::string_view relativePath, std::string_view content) const {
  const auto file = path(relativePath);
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so the file is closed when this statement ends.
  std::ofstream(file, std::ios::binary) << content;
}

void TemporaryBundle::makeFolder(std::string_view relativePath) const {
  std::filesystem::create_directories(path(relativePath));
}

}  // namespace keyboardkit::testing
