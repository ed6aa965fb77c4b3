// Resume data comes back from wherever its owner kept it. Whatever the bytes,
// reading them must not crash, and what reads as resume data must write back
// to a blob that reads as the same value.
#include <cstdint>
#include <cstdlib>

#include "platform/net/ResumeData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::net::Bytes blob(data, data + size);
  std::optional<platform::net::ResumeData> decoded = platform::net::ResumeData::decode(blob);
  if (!decoded) return 0;
  if (decoded->bytesOnDisk < 1) std::abort();
  if (!decoded->entityTag && !decoded->lastModified) std::abort();
  if (platform::net::ResumeData::decode(decoded->encode()) != decoded) std::abort();
  return 0;
}
