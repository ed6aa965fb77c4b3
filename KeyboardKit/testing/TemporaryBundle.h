#pragma once

#include <string>
#include <string_view>

#include "platform/files/Bundle.h"
#include "platform/files/testing/TemporaryHome.h"

namespace keyboardkit::testing {

// A keyboard resource bundle in a temporary folder, filled file by file.
class TemporaryBundle {
 public:
  // Writes `content` to `relativePath` inside the bundle, making folders.
  void write(std::string_view relativePath, std::string_view content) const;
  // Makes an empty folder inside the bundle.
  void makeFolder(std::string_view relativePath) const;
  platform::files::Bundle::Path path(std::string_view relativePath) const {
    return root() / relativePath;
  }
  platform::files::Bundle::Path root() const { return home_.path() / "KeyboardResources.bundle"; }
  platform::files::Bundle bundle() const { return platform::files::Bundle({root()}, {}); }

 private:
  platform::files::testing::TemporaryHome home_;
};

}  // namespace keyboardkit::testing
