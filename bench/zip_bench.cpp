// The bottom of the ZIP code on 64 MiB of text: the CRC-32 byte by byte
// through the table against zlib's, and the chunked deflate routine against
// a bare zlib loop with the same 16,384-byte buffers. The routine should
// reach at least 90 % of the bare loop's MB/s both ways.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SharedAppKit/Zip/Crc32.h"
#include "SharedAppKit/Zip/DeflateStream.h"

namespace {

using sharedappkit::Bytes;
constexpr std::int64_t chunk = 16384;

const Bytes& text() {
  static const Bytes bytes = [] {
    static const char* words[] = {"transcript", "speaker", "the",  "of",  "and",
                                  "keyboard",   "zip",     "word", "say", "translation"};
    std::mt19937_64 rng(64);
    std::string out;
    const size_t size = 64u << 20;
    out.reserve(size + 16);
    while (out.size() < size) {
      out += words[rng() % 10];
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
  std::uint64_t seen = 0;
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
  std::memset(&z, 0, sizeof z);
  if (encode) {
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
    if (z.avail_in == 0) {
      const size_t n = std::min<size_t>(chunk, input.size() - position);
      std::memcpy(in.data(), input.data() + position, n);
      position += n;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
      if (encode) crc = crc32_z(crc, in.data(), n);
    }
    const bool last = position == input.size();
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(chunk);
    rc = encode ? deflate(&z, last ? Z_FINISH : Z_NO_FLUSH) : inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) std::abort();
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

}  // namespace

BENCHMARK_MAIN();
