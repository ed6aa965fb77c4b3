#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net/Request.h"

namespace platform::net {

// What a cancelled download keeps so that it can continue later: enough to
// ask the server for the rest of the same version of the file, and nothing
// else. It holds no header fields (credentials come from the session that
// resumes), and the partial file by name only: the file is looked for in the
// downloads folder and nowhere else.
struct ResumeData {
  static constexpr int64_t currentVersion = 1;

  std::string url;
  // The validators of the answer: a strong entity tag and/or the
  // modification date, as the server sent them. At least one is present.
  std::optional<std::string> entityTag;
  std::optional<std::string> lastModified;
  // Bytes of the file on disk (at least 1), and the whole file's size (-1
  // when the server did not say).
  int64_t bytesOnDisk = 0;
  int64_t expectedTotal = -1;
  std::string partialFileName;

  // The versioned blob; `decode` gives back what `encode` wrote and refuses
  // anything else (another version, missing or ill-typed fields, a weak
  // entity tag, counts that contradict each other).
  Bytes encode() const;
  static std::optional<ResumeData> decode(const Bytes& blob);

  // The value of `If-Range`: the strong entity tag, else the date.
  const std::string& ifRangeValidator() const { return entityTag ? *entityTag : *lastModified; }

  friend bool operator==(const ResumeData&, const ResumeData&) = default;
};

// A strong entity tag: quoted, without the weak "W/" prefix.
bool isStrongEntityTag(std::string_view tag);

}  // namespace platform::net
