// Bytes are unzipped into a fresh target inside a sandbox. Whatever the
// archive says, nothing may appear beside the target, and nothing below the
// sandbox may carry a set-id or sticky bit.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "SharedAppKit/Zip/FileManagerZip.h"

namespace {

namespace fs = std::filesystem;

// The static runs its lambda once, so one sandbox serves every input of the process and its
// contents must be cleared between runs.
const fs::path& sandbox() {
  static const fs::path root = [] {
    std::string pattern = (fs::temp_directory_path() / "stilora-unzip-fuzz-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern, so the path is built from it only
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return root;
}

void openUp(const fs::path& root) {
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // is_directory follows links, so the second test keeps permissions from changing a folder that
    // a link points to.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = sandbox();
  const fs::path archive = root / "archive.zip";
  const fs::path dest = root / "dest";
  {
    // The inner scope closes the stream, so the whole archive is on disk before unzipItem opens
    // it.
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)sharedappkit::unzipItem(archive, dest);

  for (const auto& item : fs::directory_iterator(root)) {
    if (item.path() != archive && item.path() != dest) {
      std::fprintf(stderr, "written outside the target: %s\n", item.path().c_str());
      std::abort();
    }
  }
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(root, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    struct stat info;
    // lstat looks at a link itself, not its target, and 07000 covers set-uid, set-gid and sticky.
    if (::lstat(it->path().c_str(), &info) == 0 && (info.st_mode & 07000) != 0) {
      std::fprintf(stderr, "set-id or sticky bit: %s\n", it->path().c_str());
      std::abort();
    }
  }
  // Folders without owner access would block removal, and the next input needs dest to be absent.
  openUp(dest);
  fs::remove_all(dest, ignored);
  return 0;
}
