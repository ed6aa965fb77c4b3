// Unpacking an offline pack: how close the gzip and tar readers come to a
// bare zlib loop, and what extraction costs against GNU tar, on a generated
// archive of about 256 MiB (10,000 small text files, a few large files, a
// part of it incompressible). Everything lives on tmpfs so that the disk
// does not dominate.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FoundationKit/Archives/GzipStream.h"
#include "FoundationKit/Archives/TarReader.h"
#include "ProcStatus.h"

namespace {

namespace fs = std::filesystem;
using foundationkit::GzipStream;
using foundationkit::TarReader;

// The temporary stream closes at the end of the statement, so the bytes are in the file before tar
// reads it.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Whole words are appended until the size is reached, then the last one is cut. The longest word
// with its separator takes 12 bytes, so the overshoot is at most 11 and the 16 spare bytes prevent
// a reallocation.
std::string text(std::mt19937_64& rng, size_t size) {
  static const char* words[] = {"keyboard", "pack", "offline", "translation", "model",
                                "the",      "of",   "and",     "dictionary",  "word"};
  std::string out;
  out.reserve(size + 16);
  while (out.size() < size) {
    out += words[rng() % 10];
    out += rng() % 12 == 0 ? '\n' : ' ';
  }
  out.resize(size);
  return out;
}

// Fills eight bytes at a time; a remainder of size % 8 would stay zero. The 50 MiB used here
// divides evenly, so the whole file is random and gzip gains almost nothing on it.
std::string noise(std::mt19937_64& rng, size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// The generated archive, made once per run and removed at exit.
struct Archive {
  fs::path root;
  fs::path file;
  // Sum of the file contents alone, without tar headers and padding. All four benchmarks use it as
  // their byte count, which keeps their throughputs comparable.
  uint64_t uncompressed = 0;

  Archive() {
    fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real folder name.
    std::string pattern = (base / "stilora-archive-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::path tree = root / "tree";
    // The fixed seed gives the same file contents in every run.
    std::mt19937_64 rng(256);
    for (int i = 0; i < 10'000; ++i) {
      // 500 files per folder: file 0 goes to folder0, file 9,999 to folder19.
      fs::path folder = tree / ("folder" + std::to_string(i / 500));
      fs::create_directories(folder);
      // Sizes run from 1,000 to 9,999 bytes, about 52 MiB over all small files; the four large
      // files add 200 MiB.
      std::string bytes = text(rng, 1'000 + rng() % 9'000);
      uncompressed += bytes.size();
      writeFile(folder / ("word" + std::to_string(i) + ".txt"), bytes);
    }
    fs::create_directories(tree / "large");
    for (int i = 0; i < 4; ++i) {
      // The first two large files compress well, the last two hardly at all.
      std::string bytes = i < 2 ? text(rng, 50u << 20) : noise(rng, 50u << 20);
      uncompressed += bytes.size();
      writeFile(tree / "large" / ("model" + std::to_string(i) + ".bin"), bytes);
    }
    file = root / "pack.tar.gz";
    // The tree is deleted once tar has succeeded, so that it does not take up tmpfs space next to
    // the archive and the extracted copy. A failure of either command makes the shell's status
    // nonzero.
    std::string command = "tar --format=ustar -czf '" + file.string() + "' -C '" + tree.string() +
                          "' . && rm -rf '" + tree.string() + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  ~Archive() { fs::remove_all(root); }

  // Deletes the previous extraction first, so each run creates its files anew and tmpfs holds one
  // extracted tree at most.
  fs::path freshTarget() const {
    fs::path target = root / "target";
    fs::remove_all(target);
    fs::create_directory(target);
    return target;
  }
};

// Built on the first call. The benchmarks call it ahead of their loops, so generating the archive
// is never timed.
const Archive& archive() {
  static const Archive instance;
  return instance;
}

using bench::resetPeakRss;
using bench::statusKiB;

void BM_A_BareZlibCeiling(benchmark::State& state) {
  const Archive& a = archive();
  std::vector<uint8_t> in(256 << 10), out(256 << 10);
  for (auto _ : state) {
    int fd = open(a.file.c_str(), O_RDONLY);
    z_stream z{};
    // 15 selects the largest window, 32 KiB; adding 32 makes zlib detect a gzip or zlib header by
    // itself.
    inflateInit2(&z, 15 + 32);
    int result = Z_OK;
    while (result != Z_STREAM_END) {
      // Input is read only when zlib has used up the last block, since one block of input can fill
      // the output buffer many times.
      if (z.avail_in == 0) {
        ssize_t n = read(fd, in.data(), in.size());
        if (n <= 0) break;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      // The same output buffer is overwritten on every pass: this measures inflating alone, with
      // no tar parsing and no writing.
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = inflate(&z, Z_NO_FLUSH);
      benchmark::DoNotOptimize(out.data());
      // Z_BUF_ERROR only means that no progress was possible with the present buffers; the next
      // pass supplies new ones.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) std::abort();
    }
    inflateEnd(&z);
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.uncompressed));
}
BENCHMARK(BM_A_BareZlibCeiling)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_B_GzipStreamAndTarReader(benchmark::State& state) {
  const Archive& a = archive();
  for (auto _ : state) {
    TarReader reader(std::make_unique<GzipStream>(a.file));
    size_t files = 0;
    reader.read([&](const TarReader::Command& command) {
      // Adds 1 for a file and 0 for any other command, which gives the callback a result to keep.
      files += std::holds_alternative<TarReader::File>(command);
    });
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.uncompressed));
}
BENCHMARK(BM_B_GzipStreamAndTarReader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_C_WriteToUrlIntoTmpfs(benchmark::State& state) {
  const Archive& a = archive();
  long growthKiB = 0;
  for (auto _ : state) {
    // Clearing the old target and preparing the memory figures stay outside the timed part.
    state.PauseTiming();
    fs::path target = a.freshTarget();
    // Hand freed memory back first, so that reusing it cannot hide growth.
    malloc_trim(0);
    resetPeakRss();
    // Read after the trim and the peak reset, so that the later peak minus this value is the
    // growth of this run alone. The largest growth of the three runs is reported.
    long before = statusKiB("VmRSS:");
    state.ResumeTiming();
    TarReader(std::make_unique<GzipStream>(a.file)).writeToURL(target);
    growthKiB = std::max(growthKiB, statusKiB("VmHWM:") - before);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.uncompressed));
  state.counters["max_rss_growth_MiB"] = static_cast<double>(growthKiB) / 1024.0;
}
BENCHMARK(BM_C_WriteToUrlIntoTmpfs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_D_GnuTarIntoTmpfs(benchmark::State& state) {
  const Archive& a = archive();
  for (auto _ : state) {
    state.PauseTiming();
    fs::path target = a.freshTarget();
    std::string command = "tar -xzf '" + a.file.string() + "' -C '" + target.string() + "'";
    state.ResumeTiming();
    // The time includes starting a shell and tar. The work happens in child processes, which is
    // why real time is needed: this process's own CPU time would miss it.
    if (std::system(command.c_str()) != 0) std::abort();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * a.uncompressed));
}
BENCHMARK(BM_D_GnuTarIntoTmpfs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
