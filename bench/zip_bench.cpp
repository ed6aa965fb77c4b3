// The ZIP code, in two parts.
//
// The bottom, on 64 MiB of text: the CRC-32 byte by byte through the table
// against zlib's, and the chunked deflate routine against a bare zlib loop
// with the same 16,384-byte buffers. The routine should reach at least 90 %
// of the bare loop's MB/s both ways.
//
// The archive, on tmpfs against Info-ZIP: 10,000 files of 16 KiB of text and
// four files of 64 MiB (two of them random), zipped stored and deflated,
// tested, extracted and listed. Targets: zipping, testing and extracting at
// least 80 % of Info-ZIP's MB/s, listing at least 10,000 entries/s, and the
// resident set growing less than 16 MiB while a 1 GiB file is zipped.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/Archive.h"
#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/DeflateStream.h"
#include "SharedAppKit/Zip/FileManagerZip.h"

namespace {

using sharedappkit::Bytes;
// Shared by the routine and the bare loop, so both turn their buffers over equally often: 64 MiB
// of input makes 4,096 chunks.
constexpr std::int64_t chunk = 16384;

// Builds 64 MiB of words on the first call and keeps them for the life of the process. The
// generator has a fixed seed and its raw output is laid down by the C++ standard, so each run
// compresses the same bytes.
const Bytes& text() {
  static const Bytes bytes = [] {
    static const char* words[] = {"transcript", "speaker", "the",  "of",  "and",
                                  "keyboard",   "zip",     "word", "say", "translation"};
    std::mt19937_64 rng(64);
    std::string out;
    const size_t size = 64u << 20;
    // The loop can overshoot by 11 bytes at most: the longest word, "translation", has 11 letters
    // and the separator adds one, starting from size - 1. The 16 spare bytes therefore prevent a
    // reallocation, and the resize below trims the excess.
    out.reserve(size + 16);
    while (out.size() < size) {
      out += words[rng() % 10];
      // About one separator in twelve is a line break, the rest are spaces.
      out += rng() % 12 == 0 ? '\n' : ' ';
    }
    out.resize(size);
    return Bytes(out.begin(), out.end());
  }();
  return bytes;
}

// The text compressed once, for the decoding runs.
const Bytes& compressed() {
  static const Bytes bytes = [] {
    Bytes out;
    // The provider must hand back exactly the slice asked for by position and size, while the
    // consumer appends whatever output arrives. The result carries the CRC, but only its failure
    // state matters here.
    auto crc = sharedappkit::runDeflateStream(
        sharedappkit::DeflateOperation::encode, static_cast<std::int64_t>(text().size()), chunk,
        [](std::int64_t position, std::int64_t size) {
          return platform::Result<Bytes>::success(
              Bytes(text().begin() + position, text().begin() + position + size));
        },
        [&](std::span<const std::uint8_t> b) {
          out.insert(out.end(), b.begin(), b.end());
          return platform::Result<void>::success();
        });
    if (crc.isFailure()) std::abort();
    return out;
  }();
  return bytes;
}

// Must run after the timing loop, when the iteration count is final. Callers pass the uncompressed
// size for both directions, which keeps the encoding and decoding rates comparable.
void setBytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Crc32Table(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sharedappkit::crc32Bytewise(text()));
  setBytes(state, text().size());
}
BENCHMARK(BM_Crc32Table)->Unit(benchmark::kMillisecond);

void BM_Crc32Zlib(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(sharedappkit::crc32(text()));
  setBytes(state, text().size());
}
BENCHMARK(BM_Crc32Zlib)->Unit(benchmark::kMillisecond);

// The routine as the archive code calls it: a provider that copies each
// chunk out of the source (as a file read would) and a consumer that only
// looks at the bytes.
void runRoutine(sharedappkit::DeflateOperation operation, const Bytes& input) {
  // Adding up the output sizes and handing the sum to DoNotOptimize gives the output a visible use
  // at almost no cost.
  std::uint64_t seen = 0;
  // The size given is that of the input side: uncompressed bytes when encoding, compressed bytes
  // when decoding.
  auto result = sharedappkit::runDeflateStream(
      operation, static_cast<std::int64_t>(input.size()), chunk,
      [&](std::int64_t position, std::int64_t size) {
        return platform::Result<Bytes>::success(
            Bytes(input.begin() + position, input.begin() + position + size));
      },
      [&](std::span<const std::uint8_t> b) {
        seen += b.size();
        return platform::Result<void>::success();
      });
  if (result.isFailure()) std::abort();
  benchmark::DoNotOptimize(seen);
}

// The same work without the routine: one stream, the input copied chunk by
// chunk into a buffer, the CRC over the uncompressed side.
void runBare(bool encode, const Bytes& input) {
  z_stream z;
  // Zeroing selects zlib's default allocator and leaves avail_in at 0, which makes the first pass
  // of the loop load a chunk.
  std::memset(&z, 0, sizeof z);
  if (encode) {
    // Negative window bits mean raw deflate data without the zlib header and trailer. Both
    // directions need the same form, since runBare also decodes what the routine produced in
    // compressed().
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  } else {
    inflateInit2(&z, -15);
  }
  std::vector<std::uint8_t> in(chunk);
  std::vector<std::uint8_t> out(chunk);
  uLong crc = 0;
  size_t position = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Input is loaded only once the previous chunk is used up. Until then the loop goes round with
    // an emptied output buffer, so output larger than one buffer is drained first.
    if (z.avail_in == 0) {
      // The last chunk may be short, and once the input is exhausted n is 0 and nothing is copied.
      const size_t n = std::min<size_t>(chunk, input.size() - position);
      std::memcpy(in.data(), input.data() + position, n);
      position += n;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      if (encode) crc = crc32_z(crc, in.data(), n);
    }
    // Turns true as soon as the final chunk has been loaded, so deflate sees Z_FINISH together
    // with that data and on each later call until it reports the end of the stream.
    const bool last = position == input.size();
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(chunk);
    rc = encode ? deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) : inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible with the present buffers; the next pass
    // supplies new ones, so it does not end the run.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) std::abort();
    // When decoding, the uncompressed side is the output, and chunk - avail_out is the number of
    // bytes this call wrote.
    if (!encode) crc = crc32_z(crc, out.data(), chunk - z.avail_out);
  }
  if (encode) {
    deflateEnd(&z);
  } else {
    inflateEnd(&z);
  }
  benchmark::DoNotOptimize(crc);
}

void BM_DeflateRoutine(benchmark::State& state) {
  for (auto _ : state) runRoutine(sharedappkit::DeflateOperation::encode, text());
  setBytes(state, text().size());
}
BENCHMARK(BM_DeflateRoutine)->Unit(benchmark::kMillisecond);

void BM_DeflateBare(benchmark::State& state) {
  for (auto _ : state) runBare(true, text());
  setBytes(state, text().size());
}
BENCHMARK(BM_DeflateBare)->Unit(benchmark::kMillisecond);

// Decoding is counted in uncompressed bytes, like the encoding.
void BM_InflateRoutine(benchmark::State& state) {
  // Called ahead of the loop so that the compression itself is not timed as decoding.
  compressed();
  for (auto _ : state) runRoutine(sharedappkit::DeflateOperation::decode, compressed());
  setBytes(state, text().size());
}
BENCHMARK(BM_InflateRoutine)->Unit(benchmark::kMillisecond);

void BM_InflateBare(benchmark::State& state) {
  compressed();
  for (auto _ : state) runBare(false, compressed());
  setBytes(state, text().size());
}
BENCHMARK(BM_InflateBare)->Unit(benchmark::kMillisecond);

namespace fs = std::filesystem;

// The command goes through the shell, and any status other than 0 ends the benchmark, so a failed
// tool cannot pass as a fast one.
void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::abort();
}

// The data set, made once per run on tmpfs and removed at exit.
struct DataSet {
  fs::path root;
  fs::path tree;
  // Uncompressed total, raised by each write: 10,000 x 16,384 plus 4 x 67,108,864 gives
  // 432,275,456 bytes.
  std::uint64_t bytes = 0;
  int files = 0;

  DataSet() {
    // Shared memory is preferred so that disk speed does not enter the figures; without it the
    // ordinary temporary directory is used.
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "stilora-zip-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real directory name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    tree = root / "tree";
    std::mt19937_64 rng(10);
    auto write = [&](const fs::path& path, const Bytes& data) {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(data.data()),
                 static_cast<std::streamsize>(data.size()));
      bytes += data.size();
      ++files;
    };
    const Bytes& source = text();
    for (int i = 0; i < 10000; ++i) {
      // The text has 4,096 blocks, so the block number lies between 0 and 4,094 and the slice ends
      // inside the text. With 10,000 files drawn from 4,095 blocks, some files have equal
      // contents.
      const size_t at = (rng() % (source.size() / 16384 - 1)) * 16384;
      // 500 files go into each of 20 folders; file 1234, for example, becomes
      // folder2/text1234.txt.
      write(tree / ("folder" + std::to_string(i / 500)) / ("text" + std::to_string(i) + ".txt"),
            Bytes(source.begin() + static_cast<std::ptrdiff_t>(at),
                  source.begin() + static_cast<std::ptrdiff_t>(at + 16384)));
    }
    for (int i = 0; i < 4; ++i) {
      Bytes big(64u << 20);
      // The first two large files are the text and compress well; the other two are random and
      // hardly shrink at all.
      if (i < 2) {
        std::copy(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(big.size()),
                  big.begin());
      } else {
        for (size_t j = 0; j + 8 <= big.size(); j += 8) {
          const std::uint64_t v = rng();
          std::memcpy(big.data() + j, &v, 8);
        }
      }
      write(tree / "large" / ("big" + std::to_string(i) + ".bin"), big);
    }
  }
  ~DataSet() { fs::remove_all(root); }

  // Removes whatever an earlier pass left under this name and returns the path without creating
  // it. The tools depend on that: zip would update an existing archive, and unzip would ask before
  // overwriting files.
  fs::path fresh(const std::string& name) const {
    fs::remove_all(root / name);
    return root / name;
  }
  // For command lines given to run(); the path itself must contain no single quote.
  std::string quoted(const fs::path& path) const { return "'" + path.string() + "'"; }
};

// Made on first use, and destroyed at normal exit, which is when the directory is removed.
const DataSet& data() {
  static const DataSet instance;
  return instance;
}

// Archives of the data set, one per method, made by us once.
const fs::path& ourArchive(sharedappkit::CompressionMethod method) {
  // An empty path means that the archive has not been made yet. The "kept-" names are not used by
  // the benchmarks' own calls to fresh(), so an archive stays available to later benchmarks.
  static fs::path stored, deflated;
  fs::path& path = method == sharedappkit::CompressionMethod::none ? stored : deflated;
  if (path.empty()) {
    path = data().fresh(method == sharedappkit::CompressionMethod::none ? "kept-stored.zip"
                                                                        : "kept-deflated.zip");
    if (sharedappkit::zipItem(data().tree, path, false, method).isFailure()) std::abort();
  }
  return path;
}

// Both tools and both methods are rated by the uncompressed size of the data set, so their MB/s
// can be compared directly, however small the archive is.
void counters(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data().bytes));
}

void BM_ZipOurs(benchmark::State& state) {
  // Argument 0 stores and 1 deflates, matching the -0 and -6 that BM_ZipInfoZip passes.
  const auto method = state.range(0) ? sharedappkit::CompressionMethod::deflate
                                     : sharedappkit::CompressionMethod::none;
  for (auto _ : state) {
    const fs::path out = data().fresh("ours.zip");
    if (sharedappkit::zipItem(data().tree, out, false, method).isFailure()) std::abort();
  }
  counters(state);
}
BENCHMARK(BM_ZipOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ZipInfoZip(benchmark::State& state) {
  const std::string level = state.range(0) ? "-6" : "-0";
  for (auto _ : state) {
    const fs::path out = data().fresh("infozip.zip");
    // Changing into the tree first makes the entry names relative to it. -X leaves out extra file
    // attributes, and -q keeps printing out of the measurement.
    run("cd " + data().quoted(data().tree) + " && zip -r -q -X " + level + " " +
        data().quoted(out) + " .");
  }
  counters(state);
}
// Wall-clock time is needed here because Info-ZIP works in a child process, whose CPU time would
// not be charged to this one.
BENCHMARK(BM_ZipInfoZip)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Testing: every entry inflated and its CRC compared, nothing written.
void BM_TestOurs(benchmark::State& state) {
  // Fetched before the loop, so making the archive on first use is not counted as testing.
  const fs::path& path = ourArchive(sharedappkit::CompressionMethod::deflate);
  for (auto _ : state) {
    auto archive = sharedappkit::Archive::open(path, sharedappkit::Archive::AccessMode::read);
    for (const sharedappkit::Entry& entry : *archive) {
      // The consumer accepts and drops each block. The CRC that extract returns is then compared
      // with the entry's recorded checksum, and a mismatch aborts the run.
      auto crc = archive->extract(entry, 16384, nullptr, [](std::span<const std::uint8_t>) {
        return platform::Result<void>::success();
      });
      if (crc.isFailure() || crc.successValue() != entry.checksum()) std::abort();
    }
  }
  counters(state);
}
BENCHMARK(BM_TestOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_TestInfoZip(benchmark::State& state) {
  const fs::path& path = ourArchive(sharedappkit::CompressionMethod::deflate);
  for (auto _ : state) run("unzip -tq " + data().quoted(path) + " >/dev/null");
  counters(state);
}
BENCHMARK(BM_TestInfoZip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ExtractOurs(benchmark::State& state) {
  const fs::path& path = ourArchive(sharedappkit::CompressionMethod::deflate);
  for (auto _ : state) {
    const fs::path out = data().fresh("out-ours");
    if (sharedappkit::unzipItem(path, out).isFailure()) std::abort();
  }
  counters(state);
}
BENCHMARK(BM_ExtractOurs)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ExtractInfoZip(benchmark::State& state) {
  const fs::path& path = ourArchive(sharedappkit::CompressionMethod::deflate);
  for (auto _ : state) {
    const fs::path out = data().fresh("out-infozip");
    run("unzip -q " + data().quoted(path) + " -d " + data().quoted(out));
  }
  counters(state);
}
BENCHMARK(BM_ExtractInfoZip)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ListOurs(benchmark::State& state) {
  const fs::path& path = ourArchive(sharedappkit::CompressionMethod::deflate);
  // Counted over all iterations, because kIsRate divides the total by the whole elapsed time.
  std::int64_t entries = 0;
  for (auto _ : state) {
    auto archive = sharedappkit::Archive::open(path, sharedappkit::Archive::AccessMode::read);
    for (const sharedappkit::Entry& entry : *archive) {
      benchmark::DoNotOptimize(entry.path());
      ++entries;
    }
  }
  state.counters["entries/s"] =
      benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}
// Unlike the other archive benchmarks it has no fixed iteration count, so the library repeats the
// listing until the timing is long enough.
BENCHMARK(BM_ListOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns the number after a field of the process status, or -1 if no line starts with it. The
// name must include its colon: for "VmRSS:", strtol skips the blanks, reads the digits and stops
// before the unit.
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return -1;
}

// The resident set while one 1 GiB file is zipped: chunks, not the file.
void BM_ZipOneGibibyteRss(benchmark::State& state) {
  // Placed beside the tree and not inside it, so the data set and its byte total stay unchanged.
  const fs::path big = data().root / "one-gibibyte.bin";
  {
    // The enclosing block closes the stream, which flushes it before the file is zipped.
    std::ofstream out(big, std::ios::binary);
    const Bytes& source = text();
    // 16 x 64 MiB makes 1 GiB.
    for (int i = 0; i < 16; ++i) {
      out.write(reinterpret_cast<const char*>(source.data()),
                static_cast<std::streamsize>(source.size()));
    }
  }
  long growth = 0;
  for (auto _ : state) {
    // The high-water mark starts again from the current resident set.
    std::ofstream("/proc/self/clear_refs") << "5";
    // Read after the reset, so growth is the peak during zipping less the level just before it:
    // 90,000 KiB before and a peak of 92,000 KiB would report 2,000.
    const long before = statusKiB("VmRSS:");
    const fs::path out = data().fresh("big.zip");
    if (sharedappkit::zipItem(big, out, false, sharedappkit::CompressionMethod::deflate)
            .isFailure()) {
      std::abort();
    }
    growth = statusKiB("VmHWM:") - before;
    // On tmpfs the archive occupies memory, which this gives back.
    fs::remove(out);
  }
  fs::remove(big);
  state.counters["maxrss_growth_KiB"] = static_cast<double>(growth);
  // Shifting left by 30 multiplies the iteration count by 1 GiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) << 30);
}
BENCHMARK(BM_ZipOneGibibyteRss)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
