#pragma once

// Regular expressions in ICU syntax over UTF-8 text, matches reported as
// byte ranges. `\d` is any Unicode decimal digit, `\s` any white space.
//
// A Regex is compiled once and is immutable: one object may be shared by
// many threads (each thread matches with its own matcher).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

#include "platform/text/ByteRange.h"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace platform::text {

struct RegexMatch {
  ByteRange range;
  // Capture groups 1 … n; absent for a group that took no part in the match.
  std::vector<std::optional<ByteRange>> groups;

  bool operator==(const RegexMatch&) const = default;
};

struct RegexOptions {
  bool caseInsensitive = false;
  // `^` and `$` match at line starts and ends, not only at the text's.
  bool anchorsMatchLines = false;
  bool dotMatchesLineSeparators = false;

  bool operator==(const RegexOptions&) const = default;
};

class Regex {
 public:
  // Compiles `pattern`; throws std::invalid_argument when it is malformed.
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  // The same for patterns that come from outside: absent when malformed.
  static std::optional<Regex> make(std::string_view pattern, RegexOptions options = {});

  const std::string& pattern() const { return source_; }

  // True when the pattern matches somewhere in `text`.
  bool search(std::string_view text) const;
  // True when the pattern matches the whole of `text`.
  bool matchesWhole(std::string_view text) const;

  // The first match that starts at or after byte offset `from`; absent when
  // there is none or `from` lies past the end.
  std::optional<RegexMatch> firstMatch(std::string_view text, std::size_t from = 0) const;
  std::vector<RegexMatch> allMatches(std::string_view text) const;

  // Replaces every match by `replacement`, in which $n stands for group n
  // and \ escapes the next character. Absent when the replacement names a
  // group the pattern does not have.
  std::optional<std::string> replaceAll(std::string_view text, std::string_view replacement) const;

 private:
  std::string source_;
  std::shared_ptr<const icu::RegexPattern> compiled_;
};

}  // namespace platform::text
