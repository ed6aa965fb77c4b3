#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TraitCollection.h"

namespace sharedappkit {

struct VersionComponents {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  friend bool operator==(const VersionComponents&, const VersionComponents&) = default;
};

std::string trimmedString(const std::string& s);
// The trimmed string percent-encoded as a URL path allows (UTF-8 bytes;
// ASCII letters, digits and !$&'()*+,-./:=@_~ kept); absent for invalid UTF-8.
std::optional<std::string> escapedString(const std::string& s);
// The widest line as the context's measurer gives it.
double widthForFont(const std::string& s, const platform::ui::Font& font);
std::optional<VersionComponents> asVersionComponents(const std::string& s);
std::string longestWord(const std::string& s);
std::optional<std::string> ABTestTrackingCode(const std::string& s);

// Bold runs written between double asterisks.
platform::ui::AttributedString attributedStringFromMarkdown(
    const std::string& s, const platform::ui::TextAttributes& regularAttributes,
    const platform::ui::TextAttributes& boldAttributes);
platform::ui::AttributedString attributedStringConvertingMarkdownBoldStyleWithSize(
    const std::string& s, double size);

// HTML with colour placeholders: the keys of `colors` are replaced by the
// colours' #rrggbb values (longer keys first, ties by key), and the text is
// read with network access off: text, <font color>, <b>/<strong>, <i>/<em>,
// <br> and <p> count; <script> and <style> are dropped with their content.
// Unreadable text gives the empty string.
platform::ui::AttributedString attributedStringFromHTML(
    const std::string& s, const std::optional<platform::ui::Color>& primaryColor,
    const std::vector<std::pair<std::string, platform::ui::Color>>& colors,
    const platform::ui::TextAttributes& fontAttributes,
    const std::optional<platform::ui::TraitCollection>& traitCollection);

// Soft hyphens (U+00AD) at every hyphenation point of every word, from the
// Debian hyphenation dictionary of the locale's language; unchanged when
// there is none.
std::string hyphenated(const std::string& s, const std::string& locale);
// The path of the dictionary used for a locale, if any (tests compare it).
std::optional<std::string> hyphenationDictionaryPath(const std::string& locale);

// Upper-casing leaves it and lower-casing changes it.
bool isUpper(const std::string& character);

}  // namespace sharedappkit
