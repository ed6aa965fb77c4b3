/*
 * Gives archive tests their input: fixture files on disk, whole files as bytes, in-memory
 * descriptors, and the output of shell commands. The helpers keep no shared state and throw when
 * input cannot be opened or set up, while a failing command shows only in its status.
 */
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace foundationkit::testing {

// The fixtures that tools/make-archive-fixtures wrote into the build tree.
inline std::filesystem::path archiveFixture(std::string_view relative) {
#ifdef STILORA_ARCHIVE_FIXTURES
  return std::filesystem::path(STILORA_ARCHIVE_FIXTURES) / relative;
#else
  throw std::logic_error("archive fixtures are known only to the tests");
#endif
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An anonymous in-memory file holding `bytes`, positioned at its start.
inline int memfdWith(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop continues from what has been stored.
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("writing the memfd failed");
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  // The caller owns the descriptor and has to close it.
  return fd;
}

struct CommandOutput {
  std::vector<uint8_t> output;
  int status = -1;
};

// Runs a shell command line and collects its standard output.
inline CommandOutput runCommand(const std::string& commandLine) {
  CommandOutput result;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed: " + commandLine);
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
    result.output.insert(result.output.end(), chunk, chunk + n);
  // This is a wait status, not an exit code: on Linux, exit code 3 arrives as 768.
  result.status = pclose(pipe);
  return result;
}

// Makes the text one literal shell word. A quote inside closes the string, adds an escaped quote
// and reopens it: it's becomes 'it'\''s'.
inline std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace foundationkit::testing
