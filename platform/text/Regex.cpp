/*
 * Compiles patterns into immutable ICU patterns and runs each match through a matcher cached per
 * thread. The matching methods build a Matching on the stack, which fetches the matcher, points it
 * at the caller's UTF-8 bytes and detaches it when the method returns. The matcher reads those
 * bytes through a UText, so its offsets are byte offsets and go into ByteRange unconverted. A
 * malformed pattern throws from the constructor, while an ICU failure during matching ends as
 * false, an absent value or a list that stops early.
 */
#include "platform/text/Regex.h"

#include <unicode/regex.h>

#include <algorithm>
#include <stdexcept>

#include "platform/text/detail/Icu.h"

namespace platform::text {

namespace {

struct CachedMatcher {
  // Held here too, so that the pattern outlives its matcher even when the
  // Regex that made it is gone.
  std::shared_ptr<const icu::RegexPattern> pattern;
  std::unique_ptr<icu::RegexMatcher> matcher;
};

// ICU matchers carry the state of a match and must not be shared between
// threads; each thread keeps a few recent ones.
constexpr std::size_t kMatchersPerThread = 32;

// Entries are found by pointer identity: copies of one Regex share a matcher, two Regex objects
// built from the same source do not. Since an entry owns its pattern, that address cannot be
// reused by a new pattern and give a wrong hit. Returns null when ICU cannot make a matcher.
icu::RegexMatcher* matcherFor(const std::shared_ptr<const icu::RegexPattern>& pattern) {
  thread_local std::vector<CachedMatcher> cache;
  for (auto& entry : cache) {
    if (entry.pattern == pattern) return entry.matcher.get();
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  if (U_FAILURE(status) || !matcher) return nullptr;
  // A hit does not move its entry, so eviction goes by age of creation: the 33rd pattern drops the
  // first one, however recently it was used.
  if (cache.size() >= kMatchersPerThread) cache.erase(cache.begin());
  cache.push_back({pattern, std::move(matcher)});
  return cache.back().matcher.get();
}

// A matcher set up on `text`, valid until the next call on this thread.
class Matching {
 public:
  Matching(const std::shared_ptr<const icu::RegexPattern>& pattern, std::string_view text)
      : matcher_(matcherFor(pattern)) {
    if (matcher_ == nullptr) return;
    // The data pointer of an empty view may be null, so ICU gets a real empty string instead.
    static const char empty[] = "";
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text_, text.empty() ? empty : text.data(), static_cast<int64_t>(text.size()),
                   &status);
    if (U_FAILURE(status)) {
      // Makes the bool test false and lets the destructor skip its clean-up, as there is no open
      // text to detach.
      matcher_ = nullptr;
      return;
    }
    // Also clears the position and groups left by the previous use of this cached matcher.
    matcher_->reset(&text_);
  }
  ~Matching() {
    if (matcher_ == nullptr) return;
    // Leave no reference to the caller's bytes in the cached matcher.
    UText none = UTEXT_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&none, "", 0, &status);
    // The matcher keeps its own shallow clone of the UText, so the local one can be closed
    // straight away.
    matcher_->reset(&none);
    utext_close(&none);
    utext_close(&text_);
  }
  Matching(const Matching&) = delete;
  Matching& operator=(const Matching&) = delete;

  // Null when the set-up failed, so callers test the bool conversion first.
  icu::RegexMatcher* operator->() const { return matcher_; }
  explicit operator bool() const { return matcher_ != nullptr; }

  // Needs a successful find just before it. Group g of ICU lands at groups[g - 1], because group 0
  // is the whole match and goes into `range`.
  RegexMatch current() const {
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    match.range = {static_cast<std::size_t>(matcher_->start64(status)),
                   static_cast<std::size_t>(matcher_->end64(status))};
    int32_t groups = matcher_->groupCount();
    for (int32_t g = 1; g <= groups; ++g) {
      int64_t start = matcher_->start64(g, status);
      int64_t end = matcher_->end64(g, status);
      // ICU gives -1 for a group that took no part: (a)|(b) on "b" yields an absent first group
      // and {0, 1} for the second.
      if (U_FAILURE(status) || start < 0) {
        match.groups.push_back(std::nullopt);
      } else {
        match.groups.push_back(
            ByteRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end)});
      }
    }
    return match;
  }

 private:
  UText text_ = UTEXT_INITIALIZER;  // on the stack: no allocation per match
  icu::RegexMatcher* matcher_;
};

uint32_t flagsOf(const RegexOptions& options) {
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
  if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
  return flags;
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) : source_(pattern) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size()));
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<const icu::RegexPattern> compiled(
      icu::RegexPattern::compile(text, flagsOf(options), where, status));
  if (U_FAILURE(status) || !compiled) {
    throw std::invalid_argument("malformed regular expression \"" + source_ + "\" at offset " +
                                std::to_string(where.offset) + ": " + u_errorName(status));
  }
  // Assigned only after the check, so a Regex whose constructor finished has a compiled pattern.
  compiled_ = std::move(compiled);
}

// Only the malformed-pattern exception becomes an absent value; others, such as std::bad_alloc,
// pass through.
std::optional<Regex> Regex::make(std::string_view pattern, RegexOptions options) {
  try {
    return Regex(pattern, options);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

bool Regex::search(std::string_view text) const {
  Matching matching(compiled_, text);
  UErrorCode status = U_ZERO_ERROR;
  // ICU may give up on a match, for instance when its backtracking stack overflows; the status
  // then reports it and the answer is false.
  return matching && matching->find(0, status) && U_SUCCESS(status);
}

bool Regex::matchesWhole(std::string_view text) const {
  Matching matching(compiled_, text);
  UErrorCode status = U_ZERO_ERROR;
  return matching && matching->matches(status) && U_SUCCESS(status);
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, std::size_t from) const {
  // An offset equal to the size goes on, because an empty match such as `$` can start there; a
  // larger one would be an index error in ICU.
  if (from > text.size()) return std::nullopt;
  Matching matching(compiled_, text);
  UErrorCode status = U_ZERO_ERROR;
  if (!matching || !matching->find(static_cast<int64_t>(from), status) || U_FAILURE(status)) {
    return std::nullopt;
  }
  return matching.current();
}

std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
  std::vector<RegexMatch> matches;
  Matching matching(compiled_, text);
  if (!matching) return matches;
  // Each find goes on from the end of the last match and steps past an empty one, so the loop ends
  // even for a pattern such as x*.
  UErrorCode status = U_ZERO_ERROR;
  while (matching->find(status) && U_SUCCESS(status)) matches.push_back(matching.current());
  return matches;
}

std::optional<std::string> Regex::replaceAll(std::string_view text,
                                             std::string_view replacement) const {
  Matching matching(compiled_, text);
  if (!matching) return std::nullopt;
  icu::UnicodeString with =
      icu::UnicodeString::fromUTF8(icu::StringPiece(replacement.data(), replacement.size()));
  UErrorCode status = U_ZERO_ERROR;
  // replaceAll resets the matcher and scans from the start, so no find has to come before it.
  icu::UnicodeString replaced = matching->replaceAll(with, status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  replaced.toUTF8String(out);
  return out;
}

}  // namespace platform::text
