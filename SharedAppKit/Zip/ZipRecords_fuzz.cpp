// Bytes go to the three record parsers, each reading its variable parts from
// what follows the fixed part, and to the descriptor parser. A record that
// parses must serialise back to exactly the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "SharedAppKit/Zip/Entry.h"
#include "SharedAppKit/Zip/Records.h"

namespace {

using sharedappkit::Bytes;

template <typename Record>
void roundTrip(std::span<const std::uint8_t> input) {
  const size_t fixedSize = std::min(Record::fixedSize, input.size());
  size_t asked = 0;
  auto record = Record::parse(input.first(fixedSize), [&](size_t count) {
    asked = count;
    const auto rest = input.subspan(fixedSize);
    const auto given = rest.first(std::min(count, rest.size()));
    return platform::Result<Bytes>::success(Bytes(given.begin(), given.end()));
  });
  if (!record) return;
  const Bytes out = record->serializedData();
  if (out.size() != Record::fixedSize + asked ||
      std::memcmp(out.data(), input.data(), out.size()) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  roundTrip<sharedappkit::Entry::LocalFileHeader>(input);
  roundTrip<sharedappkit::Entry::CentralDirectoryStructure>(input);
  roundTrip<sharedappkit::EndOfCentralDirectoryRecord>(input);
  if (size >= 16) {
    auto descriptor = sharedappkit::Entry::DataDescriptor::parse(input.first(16));
    if (!descriptor) std::abort();
  }
  return 0;
}
