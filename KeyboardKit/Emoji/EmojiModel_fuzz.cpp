// Reads arbitrary bytes as an emoji list file, outside input among the
// keyboard's resources, through the list reader and the OS filter, then
// runs the search and a prediction over the records.
//
// Input: up to the first NUL, the device's OS version; after it, the list
// file's bytes.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "KeyboardKit/Emoji/EmojiModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view version = nul == std::string_view::npos ? "17.0" : input.substr(0, nul);
  const std::string_view list = nul == std::string_view::npos ? input : input.substr(nul + 1);
  auto records = keyboardkit::EmojiModel::parseList(list, {{"\xF0\x9F\x98\x80", 3}});
  if (!records) return 0;
  const auto available = keyboardkit::EmojiModel::availableFor(*records, version);
  size_t matches = 0;
  for (const auto& model : available) {
    if (model.lowercasedDescription().find("cat") != std::string::npos) ++matches;
    for (const auto& tag : model.lowercasedTags()) matches += tag == "cat";
  }
  return matches > available.size() * 1000 ? 1 : 0;
}
