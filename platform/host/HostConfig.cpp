/*
 * Turns JSON text into a checked HostConfig, or into a failure whose message names the offending
 * key. Reading starts from a default configuration: an absent key keeps its default, a present one
 * must have the right type, and a key that nothing asked for is rejected. Below fromJson the
 * readers report a problem by throwing Rejected, which is caught there and does not leave it. What
 * depends on several fields at once is left to validationError, which works equally on a
 * configuration built in code.
 */
#include "platform/host/HostConfig.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <utility>

namespace platform::host {
namespace {

using Json = nlohmann::json;

// One table per enum serves both directions and the list of allowed names in error messages, so a
// new case needs an entry here to be printed, read and offered.
template <typename E>
using Table = std::pair<E, std::string_view>;

constexpr Table<CursorSnap> kSnaps[] = {
    {CursorSnap::characters, "characters"},
    {CursorSnap::codePoints, "codePoints"},
};
constexpr Table<MoveOrigin> kOrigins[] = {
    {MoveOrigin::selectionStart, "selectionStart"},
    {MoveOrigin::selectionEnd, "selectionEnd"},
};
constexpr Table<CallbackMode> kModes[] = {
    {CallbackMode::perChange, "perChange"},
    {CallbackMode::coalesced, "coalesced"},
    {CallbackMode::none, "none"},
    {CallbackMode::duplicated, "duplicated"},
};

// A value that is not in the table gives an empty string.
template <typename E, std::size_t N>
std::string nameOf(const Table<E> (&table)[N], E value) {
  for (const auto& [entry, name] : table) {
    if (entry == value) return std::string(name);
  }
  return {};
}

// The match is exact, including case: "codepoints" does not find codePoints.
template <typename E, std::size_t N>
std::optional<E> valueOf(const Table<E> (&table)[N], std::string_view name) {
  for (const auto& [entry, entryName] : table) {
    if (entryName == name) return entry;
  }
  return std::nullopt;
}

// All failures share one domain and code, so callers can tell them apart by the message alone.
Error configError(std::string message) {
  return Error("platform.host.config", 1, std::move(message));
}

// Thrown inside the reader only; `fromJson` turns it into its failure.
struct Rejected {
  std::string message;
};

// Reads one JSON object, remembering which keys were used so that the rest
// can be rejected as unknown.
class ObjectReader {
 public:
  // The reader keeps a reference to the object, which must outlive it. `path` is the place of the
  // object in the configuration, empty for the outermost one.
  ObjectReader(const Json& object, std::string path) : object_(object), path_(std::move(path)) {
    if (!object_.is_object()) reject(where() + " must be an object");
  }

  // Notes the key as known even when it is absent, and returns null then. The pointer leads into
  // the JSON object and is good for as long as that is.
  const Json* take(const std::string& key) {
    known_.insert(key);
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
  }

  // To be called after the last take(): a key taken later would be reported as unknown, and
  // without this call misspelt keys would pass unnoticed.
  void finish() const {
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      if (!known_.contains(it.key())) reject("unknown key \"" + name(it.key()) + "\"");
    }
  }

  // Joins the path and the key for messages: "turns" in the object "quirks.lag" becomes
  // "quirks.lag.turns".
  std::string name(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
  [[noreturn]] static void reject(std::string message) { throw Rejected{std::move(message)}; }

 private:
  std::string where() const { return path_.empty() ? "the configuration" : "\"" + path_ + "\""; }
  const Json& object_;
  std::string path_;
  std::set<std::string> known_;
};

bool readBool(ObjectReader& reader, const std::string& key, bool fallback) {
  const Json* value = reader.take(key);
  if (!value) return fallback;
  if (!value->is_boolean()) ObjectReader::reject("\"" + reader.name(key) + "\" must be a Boolean");
  return value->get<bool>();
}

std::optional<int64_t> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(value.get<uint64_t>());
  return std::nullopt;
}

// An empty result means no limit and comes from "unlimited" alone. An absent key gives the
// fallback instead, while 0, 2.5, null and other strings are rejected.
std::optional<std::size_t> readWindow(ObjectReader& reader, const std::string& key,
                                      std::optional<std::size_t> fallback) {
  const Json* value = reader.take(key);
  if (!value) return fallback;
  if (value->is_string() && value->get<std::string>() == "unlimited") return std::nullopt;
  const auto number = integerOf(*value);
  if (!number || *number < 1)
    ObjectReader::reject("\"" + reader.name(key) +
                         "\" must be a positive integer or \"unlimited\"");
  return static_cast<std::size_t>(*number);
}

template <typename E, std::size_t N>
E readEnum(ObjectReader& reader, const std::string& key, const Table<E> (&table)[N], E fallback) {
  const Json* value = reader.take(key);
  if (!value) return fallback;
  // A string that is not in the table and a value that is no string both fall through to the same
  // message, which for `snap` ends in "characters, codePoints".
  if (value->is_string()) {
    if (auto found = valueOf(table, value->get<std::string>())) return *found;
  }
  std::string names;
  for (const auto& [entry, name] : table) names += (names.empty() ? "" : ", ") + std::string(name);
  ObjectReader::reject("\"" + reader.name(key) + "\" must be one of " + names);
}

// A trait: a case name, a raw integer (any value, as a host may answer one
// outside the named cases) or null for a host that does not answer.
template <typename E>
std::optional<E> readTrait(ObjectReader& reader, const std::string& key, std::optional<E> fallback,
                           std::optional<E> (*fromName)(std::string_view)) {
  // Three outcomes must stay apart: an absent key keeps the fallback, null clears the trait even
  // if the fallback has a value, and anything else has to convert. An unknown case name is
  // rejected, not treated as null.
  const Json* value = reader.take(key);
  if (!value) return fallback;
  if (value->is_null()) return std::nullopt;
  if (value->is_string()) {
    if (auto found = fromName(value->get<std::string>())) return found;
  } else if (auto number = integerOf(*value)) {
    return static_cast<E>(*number);
  }
  ObjectReader::reject("\"" + reader.name(key) + "\" must be a case name, an integer or null");
}

// Unlike readBool, it lets null replace the fallback by no answer at all.
std::optional<bool> readOptionalBool(ObjectReader& reader, const std::string& key,
                                     std::optional<bool> fallback) {
  const Json* value = reader.take(key);
  if (!value) return fallback;
  if (value->is_null()) return std::nullopt;
  if (!value->is_boolean())
    ObjectReader::reject("\"" + reader.name(key) + "\" must be a Boolean or null");
  return value->get<bool>();
}

std::optional<std::string> readOptionalString(ObjectReader& reader, const std::string& key,
                                              std::optional<std::string> fallback) {
  const Json* value = reader.take(key);
  if (!value) return fallback;
  if (value->is_null()) return std::nullopt;
  if (!value->is_string())
    ObjectReader::reject("\"" + reader.name(key) + "\" must be a string or null");
  return value->get<std::string>();
}

// Null switches the lag off. An object starts from LagQuirk's own defaults; whether it ends up
// with turns or seconds is checked by validationError, not here.
std::optional<LagQuirk> readLag(const Json& value, const std::string& path) {
  if (value.is_null()) return std::nullopt;
  ObjectReader reader(value, path);
  LagQuirk lag;
  if (const Json* turns = reader.take("turns")) {
    const auto number = integerOf(*turns);
    if (!number || *number < 1 || *number > std::numeric_limits<int>::max())
      ObjectReader::reject("\"" + reader.name("turns") + "\" must be a positive integer");
    lag.turns = static_cast<int>(*number);
  }
  if (const Json* seconds = reader.take("seconds")) {
    // Written as a negated comparison, so that a value which does not compare, such as NaN, is
    // refused along with 0 and negative ones.
    if (!seconds->is_number() || !(seconds->get<double>() > 0) ||
        !std::isfinite(seconds->get<double>()))
      ObjectReader::reject("\"" + reader.name("seconds") + "\" must be a positive number");
    lag.seconds = seconds->get<double>();
  }
  reader.finish();
  return lag;
}

// `quirks` comes in with the defaults and goes out with the given keys replaced, so a partial
// object changes just what it names. An absent "lag" keeps the default, which is not the same as
// null.
HostQuirks readQuirks(const Json& value, HostQuirks quirks) {
  ObjectReader reader(value, "quirks");
  if (const Json* lag = reader.take("lag")) quirks.lag = readLag(*lag, reader.name("lag"));
  quirks.emptyBeforeAtStart = readBool(reader, "emptyBeforeAtStart", quirks.emptyBeforeAtStart);
  quirks.emptyAfterAtEnd = readBool(reader, "emptyAfterAtEnd", quirks.emptyAfterAtEnd);
  quirks.emptySelection = readBool(reader, "emptySelection", quirks.emptySelection);
  quirks.leadingReplacementCharacter =
      readBool(reader, "leadingReplacementCharacter", quirks.leadingReplacementCharacter);
  reader.finish();
  return quirks;
}

// Works like readQuirks on a copy of the defaults. Each named trait passes its own parser, while
// the two Boolean ones take true, false or null.
TextInputTraits readTraits(const Json& value, TextInputTraits traits) {
  ObjectReader reader(value, "traits");
  traits.keyboardType =
      readTrait(reader, "keyboardType", traits.keyboardType, &keyboardTypeFromString);
  traits.returnKeyType =
      readTrait(reader, "returnKeyType", traits.returnKeyType, &returnKeyTypeFromString);
  traits.autocorrectionType = readTrait(reader, "autocorrectionType", traits.autocorrectionType,
                                        &autocorrectionTypeFromString);
  traits.spellCheckingType = readTrait(reader, "spellCheckingType", traits.spellCheckingType,
                                       &spellCheckingTypeFromString);
  traits.autocapitalizationType =
      readTrait(reader, "autocapitalizationType", traits.autocapitalizationType,
                &autocapitalizationTypeFromString);
  traits.enablesReturnKeyAutomatically = readOptionalBool(reader, "enablesReturnKeyAutomatically",
                                                          traits.enablesReturnKeyAutomatically);
  traits.isSecureTextEntry =
      readOptionalBool(reader, "isSecureTextEntry", traits.isSecureTextEntry);
  reader.finish();
  return traits;
}

// The list replaces the default one as a whole. An entry without "primaryLanguage" equals one with
// null, and a wrong type in the second entry is reported as "inputModes[1].primaryLanguage".
std::vector<InputMode> readInputModes(const Json& value) {
  if (!value.is_array()) ObjectReader::reject("\"inputModes\" must be a list");
  std::vector<InputMode> modes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    ObjectReader reader(value[i], "inputModes[" + std::to_string(i) + "]");
    modes.push_back({readOptionalString(reader, "primaryLanguage", std::nullopt)});
    reader.finish();
  }
  return modes;
}

// Takes several types, as a host may answer with something other than a string. Numbers all become
// doubles: 42 is stored as 42.0.
ui::Value readBundleID(const Json& value) {
  if (value.is_null()) return std::monostate{};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>();
  ObjectReader::reject("\"hostBundleID\" must be a string, null, a number or a Boolean");
}

// The order of the calls does not depend on the order in the text, but it decides which of several
// problems is reported. Unknown keys come last, from finish(). There is no key for lexiconEntries,
// so that one can be set in code only and is rejected as unknown in JSON.
HostConfig read(const Json& json) {
  HostConfig config;
  ObjectReader reader(json, "");
  config.beforeWindow = readWindow(reader, "beforeWindow", config.beforeWindow);
  config.afterWindow = readWindow(reader, "afterWindow", config.afterWindow);
  config.windowsEndAtLineBreaks =
      readBool(reader, "windowsEndAtLineBreaks", config.windowsEndAtLineBreaks);
  config.snap = readEnum(reader, "snap", kSnaps, config.snap);
  config.moveOrigin = readEnum(reader, "moveOrigin", kOrigins, config.moveOrigin);
  config.callbackMode = readEnum(reader, "callbackMode", kModes, config.callbackMode);
  if (const Json* quirks = reader.take("quirks"))
    config.quirks = readQuirks(*quirks, config.quirks);
  if (const Json* traits = reader.take("traits"))
    config.traits = readTraits(*traits, config.traits);
  if (const Json* modes = reader.take("inputModes")) config.inputModes = readInputModes(*modes);
  // Just the sign is checked here. The upper bound needs the list of modes, which may be the
  // default one, so it waits for validationError.
  if (const Json* current = reader.take("currentInputMode")) {
    const auto number = integerOf(*current);
    if (!number || *number < 0)
      ObjectReader::reject("\"currentInputMode\" must be a non-negative integer");
    config.currentInputMode = static_cast<std::size_t>(*number);
  }
  config.hasFullAccess = readBool(reader, "hasFullAccess", config.hasFullAccess);
  config.needsInputModeSwitchKey =
      readBool(reader, "needsInputModeSwitchKey", config.needsInputModeSwitchKey);
  if (const Json* bundle = reader.take("hostBundleID")) config.hostBundleID = readBundleID(*bundle);
  config.lexiconPath = readOptionalString(reader, "lexiconPath", config.lexiconPath);
  if (const Json* storyboard = reader.take("keyboardStoryboard")) {
    if (!storyboard->is_string() || storyboard->get<std::string>().empty())
      ObjectReader::reject("\"keyboardStoryboard\" must be a non-empty string");
    config.keyboardStoryboard = storyboard->get<std::string>();
  }
  // The nested readers have finished their own objects by now; this one covers the outermost keys.
  reader.finish();
  return config;
}

}  // namespace

std::string toString(CursorSnap value) { return nameOf(kSnaps, value); }
std::string toString(MoveOrigin value) { return nameOf(kOrigins, value); }
std::string toString(CallbackMode value) { return nameOf(kModes, value); }
std::optional<CursorSnap> cursorSnapFromString(std::string_view name) {
  return valueOf(kSnaps, name);
}
std::optional<MoveOrigin> moveOriginFromString(std::string_view name) {
  return valueOf(kOrigins, name);
}
std::optional<CallbackMode> callbackModeFromString(std::string_view name) {
  return valueOf(kModes, name);
}

// Returns the first problem found, or nothing for a usable configuration.
std::optional<std::string> HostConfig::validationError() const {
  // An unlimited window is an empty optional, which does not equal 0 and so passes.
  if (beforeWindow == std::size_t{0} || afterWindow == std::size_t{0})
    return "a context window holds at least one character";
  if (quirks.lag) {
    const LagQuirk& lag = *quirks.lag;
    if (!lag.turns && !lag.seconds) return "a lagging host needs turns or seconds";
    if (lag.turns && *lag.turns < 1) return "a lag lasts at least one turn";
    if (lag.seconds && !(*lag.seconds > 0 && std::isfinite(*lag.seconds)))
      return "a lag lasts a positive, finite time";
  }
  // With two modes the index may be 0 or 1. An empty list is allowed, and then the index is not
  // checked at all.
  if (!inputModes.empty() && currentInputMode >= inputModes.size())
    return "the current input mode is not in the list";
  if (lexiconEntries && lexiconPath) return "the lexicon comes from entries or a path, not both";
  if (keyboardStoryboard.empty()) return "the keyboard storyboard needs a name";
  return std::nullopt;
}

Result<HostConfig> HostConfig::fromJson(std::string_view text) {
  // Without exceptions the parser marks the result as discarded on a syntax error, which is tested
  // before anything is read from it.
  const Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return Result<HostConfig>::failure(configError("not valid JSON"));
  HostConfig config;
  try {
    config = read(json);
  } catch (const Rejected& rejected) {
    return Result<HostConfig>::failure(configError(rejected.message));
  }
  // Runs after the reader, as it compares fields with each other: each may be well formed alone
  // and still not fit the rest.
  if (auto problem = config.validationError())
    return Result<HostConfig>::failure(configError(*problem));
  return Result<HostConfig>::success(std::move(config));
}

Result<HostConfig> HostConfig::fromFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return Result<HostConfig>::failure(configError("cannot read " + path));
  std::ostringstream text;
  // An empty file adds nothing to the stream, so fromJson gets an empty text and answers "not
  // valid JSON", while a file that cannot be opened is reported with its path.
  text << file.rdbuf();
  return fromJson(text.str());
}

}  // namespace platform::host
