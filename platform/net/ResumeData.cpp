/*
 * Turns resume data into a JSON blob and back. Encoding writes the optional validators only when
 * they are set; decoding treats the blob as foreign input and returns nothing unless the format,
 * version, field types and relations between the values hold. The helpers return absent for both a
 * missing key and a wrong type, which lets one test cover both.
 */
#include "platform/net/ResumeData.h"

#include <nlohmann/json.hpp>

namespace platform::net {
namespace {

constexpr std::string_view kFormat = "stilora.download-resume";

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> integer(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

}  // namespace

bool isStrongEntityTag(std::string_view tag) {
  // The length test keeps a lone quote from counting as both the opening and the closing one.
  return tag.size() >= 2 && tag.front() == '"' && tag.back() == '"';
}

Bytes ResumeData::encode() const {
  nlohmann::json object = {
      {"format", kFormat},
      {"version", currentVersion},
      {"url", url},
      {"bytesOnDisk", bytesOnDisk},
      {"expectedTotal", expectedTotal},
      {"partialFile", partialFileName},
  };
  if (entityTag) object["entityTag"] = *entityTag;
  if (lastModified) object["lastModified"] = *lastModified;
  // Replacing rather than throwing keeps an odd header byte from making the
  // blob unwritable; such a validator then simply fails to match.
  const std::string dumped = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return Bytes(dumped.begin(), dumped.end());
}

std::optional<ResumeData> ResumeData::decode(const Bytes& blob) {
  // With exceptions turned off, malformed text gives a discarded value, which the object test
  // below refuses.
  const nlohmann::json object = nlohmann::json::parse(blob.begin(), blob.end(), nullptr, false);
  if (!object.is_object()) return std::nullopt;
  if (text(object, "format") != kFormat || integer(object, "version") != currentVersion)
    return std::nullopt;
  ResumeData data;
  std::optional<std::string> url = text(object, "url");
  std::optional<int64_t> onDisk = integer(object, "bytesOnDisk");
  std::optional<int64_t> total = integer(object, "expectedTotal");
  std::optional<std::string> file = text(object, "partialFile");
  if (!url || url->empty() || !onDisk || !total || !file || file->empty()) return std::nullopt;
  data.url = std::move(*url);
  data.bytesOnDisk = *onDisk;
  data.expectedTotal = *total;
  data.partialFileName = std::move(*file);
  // A validator that is present but unusable refuses the whole blob instead of being dropped.
  if (object.contains("entityTag")) {
    data.entityTag = text(object, "entityTag");
    if (!data.entityTag || !isStrongEntityTag(*data.entityTag)) return std::nullopt;
  }
  if (object.contains("lastModified")) {
    data.lastModified = text(object, "lastModified");
    if (!data.lastModified || data.lastModified->empty()) return std::nullopt;
  }
  // `ifRangeValidator()` dereferences the date when there is no tag, so one of the two must be
  // there.
  if (!data.entityTag && !data.lastModified) return std::nullopt;
  if (data.bytesOnDisk < 1) return std::nullopt;
  // With 100 bytes on disk a total of 100 passes and 99 is refused; -1, an unknown size, skips the
  // comparison.
  if (data.expectedTotal != -1 && data.expectedTotal < data.bytesOnDisk) return std::nullopt;
  return data;
}

}  // namespace platform::net
