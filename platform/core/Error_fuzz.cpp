// Builds an error's user info from arbitrary bytes and checks that every
// entry reads back as the kind and value it was stored with.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/core/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::Error error("Fuzz", 1, "fuzz");
  // The constructor adds the description entry itself, so the expected map starts with it.
  std::map<std::string, platform::Error::UserInfoValue> expected{
      {std::string(platform::Error::localizedDescriptionKey), std::string("fuzz")}};
  size_t i = 0;
  // Takes at most what is left, so short input gives shorter or empty strings and never reads past
  // the end.
  auto take = [&](size_t n) {
    n = std::min(n, size - i);
    std::string s(reinterpret_cast<const char*>(data + i), n);
    i += n;
    return s;
  };
  // Each entry starts with a kind byte and a length byte. Bytes 1, 1, 'a', 0, 5 store the integer
  // 5 under "a".
  while (i + 2 <= size) {
    uint8_t kind = data[i++] % 3;
    size_t length = data[i++] % 16;
    std::string key = take(length);
    platform::Error::UserInfoValue value;
    if (kind == 0) {
      value = take(length);
    } else if (kind == 1) {
      int64_t n = 0;
      for (char c : take(8)) n = (n << 8) | static_cast<uint8_t>(c);
      value = n;
    } else {
      std::string bytes = take(length);
      value = platform::Error::Bytes(bytes.begin(), bytes.end());
    }
    error.setUserInfo(key, value);
    // Repeated keys replace the earlier value in both maps. Keys have at most 15 bytes, so none
    // can hit the 22-character description key.
    expected.insert_or_assign(key, value);
  }
  if (error.userInfo() != expected) std::abort();
  for (const auto& [key, value] : expected) {
    const auto* stored = error.userInfoValue(key);
    if (stored == nullptr || *stored != value) std::abort();
  }
  return 0;
}
