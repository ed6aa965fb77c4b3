/*
 * Converts between JSON text, JSON values and typed values, reporting failures with the key path
 * where they occurred. Encoding turns a value into JSON, converts its keys if asked, checks that
 * the result can be written, and then writes it; decoding parses with a depth limit, converts
 * keys, and then reads the members. The recursive helpers throw, and the public encoder and
 * decoder calls turn what is thrown into a failed Result.
 */
#include "FoundationKit/Api/Codable.h"

#include <cctype>
#include <cmath>

#include "platform/text/Utf8.h"

namespace foundationkit {
namespace {

// These four helpers know ASCII letters only and do not depend on the locale, so the bytes of a
// multi-byte UTF-8 character pass through key conversion unchanged.
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
char lower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// Deep enough for any answer of our APIs, shallow enough that no recursive
// walk of the value can exhaust the stack.
constexpr int kMaxDepth = 512;

}  // namespace

std::string DecodingError::path() const {
  std::string out;
  for (const std::string& step : codingPath) {
    // An index step attaches directly to the key before it, and other steps get a dot: "items",
    // "[2]", "userId" give "items[2].userId".
    if (!out.empty() && !step.starts_with('[')) out += '.';
    out += step;
  }
  return out;
}

std::string DecodingError::errorMessage() const {
  std::string what;
  switch (kind) {
    case Kind::keyNotFound:
      what = "Key not found";
      break;
    case Kind::typeMismatch:
      what = "Type mismatch";
      break;
    case Kind::valueNotFound:
      what = "Value not found";
      break;
    case Kind::dataCorrupted:
      what = "Data corrupted";
      break;
  }
  const std::string at = path();
  return what + (at.empty() ? std::string(" at the top level") : " at \"" + at + "\"") + ": " +
         debugDescription;
}

platform::Error DecodingError::make(Kind kind, std::vector<std::string> codingPath,
                                    std::string debugDescription) {
  return platform::Error::from(
      DecodingError{kind, std::move(codingPath), std::move(debugDescription)});
}

platform::Error DecodingError::prefixed(const platform::Error& error, std::string step) {
  DecodingError out;
  // A foreign error has no path or kind to keep, so only its message survives, as the description.
  if (const DecodingError* decoding = error.as<DecodingError>()) {
    out = *decoding;
  } else {
    out.kind = Kind::dataCorrupted;
    out.debugDescription = error.message();
  }
  // Each enclosing level adds its step as the exception travels outwards, so the innermost arrives
  // first: "userId", then "[2]", then "items", each put at the front. An empty step adds nothing
  // and merely turns a foreign error into a DecodingError.
  if (!step.empty()) out.codingPath.insert(out.codingPath.begin(), std::move(step));
  return platform::Error::from(std::move(out));
}

std::string convertToSnakeCase(std::string_view key) {
  // A word starts at a capital that follows a lower-case letter or digit, and
  // at the last capital of a run of capitals that a lower-case letter follows
  // ("URLValue" is "URL" and "Value").
  std::string out;
  out.reserve(key.size() + 4);
  for (size_t i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (i > 0 && isUpper(c)) {
      const char before = key[i - 1];
      // The cast is needed because std::isdigit is undefined for negative values, which a plain
      // char may hold for non-ASCII bytes.
      const bool afterLower = isLower(before) || std::isdigit(static_cast<unsigned char>(before));
      // In "myURLValue" the U follows a lower-case y and the V precedes a lower-case a, so both
      // start a word, giving "my_url_value". In "userID" the D has nothing after it and stays with
      // the I: "user_id", which decodes to "userId", not back to "userID".
      const bool endsAcronym = isUpper(before) && i + 1 < key.size() && isLower(key[i + 1]);
      if (afterLower || endsAcronym) out += '_';
    }
    out += lower(c);
  }
  return out;
}

std::string convertFromSnakeCase(std::string_view key) {
  // A key without underscores is returned as it is, so its capitals survive.
  if (key.find('_') == std::string_view::npos) return std::string(key);
  // Underscores at either end belong to the key, not between words.
  const size_t first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return std::string(key);
  const size_t last = key.find_last_not_of('_');
  // Outer underscores are copied over before and after the loop: "_user_id_" becomes "_userId_".
  std::string out(key.substr(0, first));
  bool firstWord = true;
  size_t start = first;
  while (start <= last) {
    size_t end = key.find('_', start);
    if (end == std::string_view::npos || end > last) end = last + 1;
    const std::string_view word = key.substr(start, end - start);
    // A doubled underscore yields an empty word, which is skipped: "a__b" becomes "aB".
    if (!word.empty()) {
      // The first word keeps its case, while later ones are capitalized and otherwise lowered:
      // "user_URL" becomes "userUrl".
      if (firstWord) {
        out += word;
        firstWord = false;
      } else {
        out += upper(word.front());
        for (char c : word.substr(1)) out += lower(c);
      }
    }
    start = end + 1;
  }
  out += key.substr(last + 1);
  return out;
}

namespace {

nlohmann::json convertingKeysAt(const nlohmann::json& value,
                                const std::function<std::string(std::string_view)>& convert,
                                int depth) {
  // parse has its own limit, but values built in memory or handed directly to decode have not
  // passed through it, so the recursion is bounded here as well.
  if (depth > kMaxDepth) {
    throw DecodingError::make(DecodingError::Kind::dataCorrupted, {},
                              "The value is nested too deeply.");
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    // Keys that become equal after conversion collapse into one, and the last visited wins.
    // nlohmann-json visits keys in sorted order, so with "userId" and "user_id" decoded from
    // snake_case the value of "user_id" remains.
    for (auto it = value.begin(); it != value.end(); ++it)
      out[convert(it.key())] = convertingKeysAt(it.value(), convert, depth + 1);
    return out;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value) out.push_back(convertingKeysAt(element, convert, depth + 1));
    return out;
  }
  return value;
}

}  // namespace

nlohmann::json convertingKeys(const nlohmann::json& value,
                              const std::function<std::string(std::string_view)>& convert) {
  return convertingKeysAt(value, convert, 0);
}

namespace detail {

// The phrases carry their article because they complete messages such as "Expected an array but
// found a text."
std::string kindOf(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a text";
    case nlohmann::json::value_t::boolean:
      return "a Boolean";
    case nlohmann::json::value_t::number_float:
      return "a number with a fraction";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    default:
      return "another kind of value";
  }
}

}  // namespace detail

namespace {

// The first value JSON text cannot carry faithfully, with its path.
std::optional<EncodingError> unwritable(const nlohmann::json& value,
                                        std::vector<std::string>& path) {
  // The error takes a copy of the path as it stands, so the early returns below need not pop their
  // steps.
  auto invalid = [&](std::string description) {
    return EncodingError{EncodingError::Kind::invalidValue, path, std::move(description)};
  };
  switch (value.type()) {
    case nlohmann::json::value_t::number_float:
      if (!std::isfinite(value.get<double>()))
        return invalid("Unable to encode a NaN or infinite number in JSON.");
      return std::nullopt;
    case nlohmann::json::value_t::string:
      if (!platform::text::isValidUtf8(value.get_ref<const std::string&>()))
        return invalid("Unable to encode text that is not UTF-8.");
      return std::nullopt;
    case nlohmann::json::value_t::array:
      for (size_t i = 0; i < value.size(); ++i) {
        path.push_back("[" + std::to_string(i) + "]");
        if (auto found = unwritable(value[i], path)) return found;
        path.pop_back();
      }
      return std::nullopt;
    case nlohmann::json::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it) {
        // The key is pushed before it is checked, so an error about the key itself also names it
        // in the path.
        path.push_back(it.key());
        if (!platform::text::isValidUtf8(it.key()))
          return invalid("Unable to encode a key that is not UTF-8.");
        if (auto found = unwritable(it.value(), path)) return found;
        path.pop_back();
      }
      return std::nullopt;
    // Null, Booleans and integers can be written whatever their value.
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string EncodingError::path() const {
  std::string out;
  for (const std::string& step : codingPath) {
    if (!out.empty() && !step.starts_with("[")) out += '.';
    out += step;
  }
  return out;
}

std::string EncodingError::errorMessage() const {
  return codingPath.empty() ? debugDescription : debugDescription + " (at " + path() + ")";
}

platform::Result<std::vector<uint8_t>> JSONEncoder::write(const nlohmann::json& value) {
  std::vector<std::string> path;
  // The check must come before dump, which would write NaN as null without an error and would
  // throw on invalid UTF-8 without naming the path.
  if (std::optional<EncodingError> error = unwritable(value, path))
    return platform::Result<std::vector<uint8_t>>::failure(
        platform::Error::from(std::move(*error)));
  return platform::Result<std::vector<uint8_t>>::catching([&] {
    const std::string text = value.dump();
    return std::vector<uint8_t>(text.begin(), text.end());
  });
}

platform::Result<nlohmann::json> JSONDecoder::parse(std::span<const uint8_t> data) {
  using R = platform::Result<nlohmann::json>;
  bool tooDeep = false;
  nlohmann::json::parser_callback_t limit = [&](int level, nlohmann::json::parse_event_t event,
                                                nlohmann::json&) {
    if (event == nlohmann::json::parse_event_t::object_start ||
        event == nlohmann::json::parse_event_t::array_start) {
      if (level > kMaxDepth) tooDeep = true;
    }
    // Once the limit is passed, every later event is refused too, so the parser stores nothing
    // further.
    return !tooDeep;
  };
  nlohmann::json value =
      nlohmann::json::parse(data.begin(), data.end(), limit, /*allow_exceptions=*/false);
  // The flag is tested first because nlohmann-json returns null, not a discarded value, when the
  // callback drops the top level; without this test a too deep document would pass as null. Broken
  // syntax gives a discarded value, since exceptions are off.
  if (tooDeep) {
    return R::failure(DecodingError::make(DecodingError::Kind::dataCorrupted, {},
                                          "The given data is nested too deeply."));
  }
  if (value.is_discarded()) {
    return R::failure(DecodingError::make(DecodingError::Kind::dataCorrupted, {},
                                          "The given data was not valid JSON."));
  }
  return R::success(std::move(value));
}

// The assignment is needed: a JSON value left untouched is null and would be written as such, not
// as {}.
void to_json(nlohmann::json& out, const Empty&) { out = nlohmann::json::object(); }
void from_json(const nlohmann::json&, Empty&) {}

void to_json(nlohmann::json& out, const AnyEncodable& value) { value.encodeInto(out); }

}  // namespace foundationkit
