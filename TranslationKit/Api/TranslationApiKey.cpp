/*
 * Derives the API key of a translation request as an MD5 digest over configured key parts, the
 * source, a suffix and the request's components. The two overloads taking a Dialect reduce it to
 * its raw key and end in the first one, which builds and hashes the string. They read the
 * configuration anew on each call, and that read also registers the key parts for redaction.
 */
#include "TranslationKit/Api/TranslationApiKey.h"

#include <algorithm>
#include <utility>

#include "FoundationKit/Logging/Redaction.h"
#include "FoundationKit/Utilities/Digests.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/text/Normalize.h"

namespace translationkit {
namespace {

bool isAscii(std::string_view text) {
  // Without the cast, a signed char of 0x80 or above would be negative and pass the test.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

TranslationKeyParts TranslationKeyParts::read(const foundationkit::Configuration& configuration) {
  TranslationKeyParts parts{configuration.text("translation.keyPrefix").value_or(""),
                            configuration.text("translation.keySuffix").value_or("")};
  foundationkit::Redaction::addSecretNames({"keyPrefix", "keySuffix", "API-Key"});
  std::vector<std::string> values;
  // A missing setting reads as empty and is not registered as a secret value.
  if (!parts.prefix.empty()) values.push_back(parts.prefix);
  if (!parts.suffix.empty()) values.push_back(parts.suffix);
  if (!values.empty()) foundationkit::Redaction::addSecretValues(values);
  return parts;
}

TranslationKeyParts TranslationKeyParts::current() {
  return read(*foundationkit::Configuration::current());
}

bool TranslationKeyParts::usable() const {
  // The dashes matter because hashing adds no separator next to either part.
  return prefix.size() == 10 && isAscii(prefix) && prefix.back() == '-' && suffix.size() == 7 &&
         isAscii(suffix) && suffix.front() == '-';
}

std::string calculateApiKey(const TranslationKeyParts& parts, std::string_view source,
                            std::string_view suffix, std::vector<std::string> components) {
  std::vector<std::pair<std::string, std::string>> sorted;
  sorted.reserve(components.size());
  // The normal forms only order the components: a single one (a text
  // translation's) needs none.
  for (auto& component : components) {
    // std::move is only a cast here, so nfc still sees the full text whichever argument is
    // evaluated first.
    sorted.emplace_back(components.size() > 1 ? platform::text::nfc(component) : std::string(),
                        std::move(component));
  }
  // Makes the key independent of the caller's order; equal normal forms fall back to comparing the
  // raw text.
  std::sort(sorted.begin(), sorted.end());
  std::string material = parts.prefix;
  material += source;
  material += '-';
  material += suffix;
  // Hashes the original text, not its normal form: source "en", suffix "de" and components "b",
  // "a" give "en-de-a-b" between the key parts.
  for (const auto& [normalized, component] : sorted) {
    material += '-';
    material += component;
  }
  material += parts.suffix;
  // An empty result means that no digest was produced.
  return foundationkit::md5(material).value_or("");
}

std::string calculateApiKey(const Dialect& source, std::string_view suffix,
                            std::vector<std::string> components) {
  return calculateApiKey(TranslationKeyParts::current(), rawValue(source.key()), suffix,
                         std::move(components));
}

std::string calculateApiKey(const Dialect& source, const Dialect& target,
                            std::vector<std::string> components) {
  return calculateApiKey(source, rawValue(target.key()), std::move(components));
}

}  // namespace translationkit
