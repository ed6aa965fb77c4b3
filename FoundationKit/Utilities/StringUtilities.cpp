/*
 * Small helpers that read the ends of a text, test its form, add parts to it or replace parts of
 * it. They do not call each other, and the only thing kept between calls is one pattern; the rules
 * for characters, case and newlines come from platform::text. Texts are returned as owned strings,
 * so a result does not depend on the views passed in.
 */
#include "FoundationKit/Utilities/StringUtilities.h"

#include <algorithm>

#include "FoundationKit/Utilities/ChinaChecks.h"
#include "platform/text/CaseMap.h"
#include "platform/text/CharClass.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Regex.h"
#include "platform/text/Utf8.h"

namespace foundationkit {

std::string firstLetter(std::string_view text) {
  // With no character at index 0 the empty view is used, so an empty text gives an empty string.
  return std::string(platform::text::characterAt(text, 0).value_or(std::string_view()));
}

std::string lastLetter(std::string_view text) {
  const auto characters = platform::text::characters(text);
  return characters.empty() ? std::string() : std::string(characters.back());
}

bool endsWithNewLine(std::string_view text) {
  const auto characters = platform::text::characters(text);
  if (characters.empty()) return false;
  // CR LF is one character made of two scalars, so the scalars are tested one by one.
  const auto scalars = platform::text::scalars(characters.back());
  return std::any_of(scalars.begin(), scalars.end(), platform::text::isNewline);
}

bool isValidEmail(std::string_view text) {
  static const platform::text::Regex email("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
  return email.matchesWhole(text);
}

std::string stringByPrependingHTTPScheme(std::string_view text) {
  const std::string lower = platform::text::lowercased(text);
  if (lower.starts_with("http://") || lower.starts_with("https://")) return std::string(text);
  return "http://" + std::string(text);
}

std::string withAppended(std::string_view text, const std::optional<std::string>& other,
                         std::string_view separator) {
  std::string out(text);
  // The separator depends on `other` alone: an empty text with "b" and ", " gives ", b".
  if (other && !other->empty()) {
    out += separator;
    out += *other;
  }
  return out;
}

std::string withAppended(std::string_view text,
                         const std::optional<std::vector<std::string>>& others,
                         std::string_view separator) {
  std::string out(text);
  if (!others) return out;
  for (const auto& element : *others) {
    // Skipped before the separator is written, so "a" with {"b", "", "c"} and "-" gives "a-b-c",
    // not "a-b--c".
    if (element.empty()) continue;
    out += separator;
    out += element;
  }
  return out;
}

std::string replacingForChinaIfNeeded(std::string_view text, std::string_view replace,
                                      std::string_view with) {
  // An empty pattern occurs everywhere and nowhere; leave the text alone.
  if (replace.empty() || !ChinaChecks::isChineseUser()) return std::string(text);
  return platform::text::replacingOccurrences(text, replace, with);
}

}  // namespace foundationkit
