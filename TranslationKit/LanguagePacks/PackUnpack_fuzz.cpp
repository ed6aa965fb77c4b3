// Runs the pack unpacking step (prepare, extract within small bounds, move
// into place) over arbitrary bytes, in a home of its own inside a sandbox.
// Whether the step succeeds or throws, nothing may appear outside the
// temporary folder and the pack's destination, no symbolic link may be
// made, and the bounds must hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FoundationKit/Archives/testing/Sandbox.h"
#include "TranslationKit/LanguagePacks/PackUnpack.h"
#include "platform/files/Files.h"
#include "platform/files/Move.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxBytes = 64 * 1024;
constexpr uint64_t kMaxEntries = 16;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace translationkit;
  static foundationkit::testing::Sandbox sandbox;
  static const fs::path home = [] {
    ::setenv("STILORA_HOME", sandbox.target().c_str(), 1);
    platform::files::setBundleIdentifier("org.stilora.fuzz");
    return sandbox.target();
  }();
  const fs::path temporary = *platform::files::temporary();
  const fs::path packs = *platform::files::applicationSupport() / "LanguagePacks";
  const fs::path destination = packs / "en-pl-v3";
  const fs::path archive = sandbox.root() / "archive.tar.gz";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), size);
  const auto before = sandbox.listing();

  try {
    PreparedUnpack prepared = prepareUnpack(archive, packs);
    fs::remove(archive);  // read on through the open descriptor
    extractArchive(prepared, prepared.temporaryFolder, {kMaxBytes, kMaxEntries});
    platform::files::moveItem(prepared.temporaryFolder, destination);
  } catch (const platform::Error&) {
    // Refusing an archive is fine; what matters is what it left behind.
  }

  uint64_t bytes = 0;
  uint64_t entries = 0;
  for (const std::string& entry : sandbox.listing()) {
    if (before.count(entry)) continue;
    const fs::path path = sandbox.root() / entry.substr(2);
    const bool inTemporary =
        path == temporary || path.string().starts_with(temporary.string() + "/");
    const bool belowPack = path.string().starts_with(destination.string() + "/");
    const bool inPack = path == packs || path == destination || belowPack;
    if (entry[0] == 'l' || entry[0] == 'o' || !(inTemporary || inPack))
      fail("made outside the unpacking folders: " + entry);
    if (entry[0] == 'f') bytes += fs::file_size(path);
    // What the archive made: below the unpacking folder or the pack.
    const auto depth = std::distance(path.lexically_relative(temporary).begin(),
                                     path.lexically_relative(temporary).end());
    if (belowPack || (inTemporary && depth >= 2)) ++entries;
  }
  if (bytes > kMaxBytes) fail("more bytes than the bound: " + std::to_string(bytes));
  if (entries > kMaxEntries) fail("more entries than the bound: " + std::to_string(entries));

  std::error_code ignored;
  fs::remove_all(temporary, ignored);
  fs::remove_all(destination, ignored);
  fs::remove(archive, ignored);
  return 0;
}
