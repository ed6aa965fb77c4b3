#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Configuration/Configuration.h"
#include "TranslationKit/Dialects/Dialect.h"

namespace translationkit {

// The request key's shared prefix and suffix, configuration shared with the
// translation service ("translation.keyPrefix", "translation.keySuffix").
// Reading them registers their names and values as secrets, so that no log
// line shows them.
struct TranslationKeyParts {
  std::string prefix;
  std::string suffix;

  static TranslationKeyParts read(const foundationkit::Configuration& configuration);
  // The configuration in force.
  static TranslationKeyParts current();

  // A prefix of 10 ASCII characters ending in "-" and a suffix of 7 ASCII
  // characters starting with "-": anything else is not configured, and no
  // request may go out with it.
  bool usable() const;
};

// The request key: MD5, as 32 lower-case hex digits, of the prefix, the
// source key, "-", the suffix text (the target key), each component after a
// "-", and the suffix. Components are sorted by their NFC form, ties by
// their bytes, so canonically equal components in any order give one key.
// Works with whatever prefix and suffix are configured; empty when no digest
// can be made.
std::string calculateApiKey(const Dialect& source, const Dialect& target,
                            std::vector<std::string> components);
std::string calculateApiKey(const Dialect& source, std::string_view suffix,
                            std::vector<std::string> components);
// The same with the parts given.
std::string calculateApiKey(const TranslationKeyParts& parts, std::string_view source,
                            std::string_view suffix, std::vector<std::string> components);

}  // namespace translationkit
