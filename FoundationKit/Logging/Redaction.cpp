/*
 * Masks secrets by collecting the spans to hide and then copying the text with each merged span
 * replaced. Spans come from two searches: values that follow a known name and a separator, and
 * known values wherever they occur. Names and values live in one process-wide state under a mutex.
 * A change to them builds a new rule set, and `redact` takes a shared pointer to the current one,
 * so it searches without holding the lock.
 */
#include "FoundationKit/Logging/Redaction.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "FoundationKit/Configuration/Configuration.h"
#include "platform/net/PercentEncoding.h"

namespace foundationkit {
namespace {

// Not changed after `makeRules` returns it, which is what lets several threads read it without a
// lock.
struct Rules {
  std::vector<std::string> names;       // as given
  std::vector<std::string> lowerNames;  // for matching
  std::vector<std::string> values;      // longest first, so no partial mask hides a longer one
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

// Characters that continue a parameter or header name, so that "monkey=1"
// or "access_token=1" is not taken for "key" or "token".
bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// '%' is not among these, so an encoded value such as "a%2Fb" is taken whole, up to the next '&'
// or the end.
bool endsValue(char c) {
  switch (c) {
    case '&':
    case '#':
    case '"':
    case '\'':
    case ',':
    case ';':
    case ')':
    case ']':
    case '}':
    case '<':
    case '>':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
      return true;
    default:
      return false;
  }
}

// A secret as it stands in the text, and as it stands inside a JSON string
// and inside a URL (each way our URLs are encoded).
void addForms(std::string value, std::vector<std::string>& out) {
  using platform::net::CharacterSet;
  std::vector<std::string> forms;
  // With `replace`, a value that is not valid UTF-8 is still dumped; the default handler would
  // throw.
  const std::string json =
      nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Cuts off the quotes that `dump` puts around the string, since a secret may be only part of a
  // longer JSON string.
  forms.push_back(json.substr(1, json.size() - 2));
  for (const CharacterSet* allowed :
       {&CharacterSet::unreserved(), &CharacterSet::queryItemAllowed(),
        &CharacterSet::pathAllowed(), &CharacterSet::queryAllowed()})
    forms.push_back(platform::net::percentEncode(value, *allowed));
  // Moved only now, because the forms above are made from `value`. A value that no encoding alters
  // ends up as one entry.
  out.push_back(std::move(value));
  for (std::string& form : forms)
    if (std::find(out.begin(), out.end(), form) == out.end()) out.push_back(std::move(form));
}

std::shared_ptr<const Rules> makeRules(std::vector<std::string> names,
                                       std::vector<std::string> values) {
  auto rules = std::make_shared<Rules>();
  for (std::string& name : names) {
    if (name.empty()) continue;
    // Must come before the move below, which leaves `name` unspecified.
    rules->lowerNames.push_back(lowered(name));
    rules->names.push_back(std::move(name));
  }
  for (std::string& value : values)
    if (!value.empty()) addForms(std::move(value), rules->values);
  std::stable_sort(rules->values.begin(), rules->values.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return rules;
}

struct State {
  std::mutex mutex;
  std::vector<std::string> names = Redaction::defaultSecretNames();
  std::vector<std::string> values;
  // Members are initialised in the order of declaration, so `names` and `values` must stay above
  // `rules`.
  std::shared_ptr<const Rules> rules = makeRules(names, values);
};

State& state() {
  static State instance;
  return instance;
}

// Holds the lock just long enough to copy the pointer. The caller's copy keeps its rule set alive
// even if a setter replaces it meanwhile.
std::shared_ptr<const Rules> currentRules() {
  std::lock_guard lock(state().mutex);
  return state().rules;
}

using Span = std::pair<size_t, size_t>;  // [begin, end)

// The value spans that follow a secret name and "=" or ":".
void findNamedValues(std::string_view text, const Rules& rules, std::vector<Span>& spans) {
  // Lowering maps byte to byte, so an offset found here is valid in `text` too.
  const std::string lowerText = lowered(text);
  for (const std::string& name : rules.lowerNames) {
    for (size_t at = lowerText.find(name); at != std::string::npos;
         at = lowerText.find(name, at + 1)) {
      size_t end = at + name.size();
      // In "api_key=abc" the "key" at 4 follows '_' and is passed over; the name "api_key" finds
      // the value instead.
      if (at > 0 && isNameChar(text[at - 1])) continue;
      if (end < text.size() && isNameChar(text[end])) continue;
      size_t i = end;
      // Steps over the closing quote of a quoted name. In `"token": "abc"` the name ends at 6, the
      // colon is at 7 and the value starts at 10 after its own quote, which gives the span [10,
      // 13).
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i >= text.size() || (text[i] != '=' && text[i] != ':')) continue;
      ++i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) ++i;
      size_t valueEnd = i;
      while (valueEnd < text.size() && !endsValue(text[valueEnd])) ++valueEnd;
      // An empty value gives no span, so "key=" stays as it is.
      if (valueEnd > i) spans.emplace_back(i, valueEnd);
    }
  }
}

// Matches exact bytes, case included. The values must not be empty, or the search would never move
// on; `makeRules` filters empty ones out.
void findValues(std::string_view text, const Rules& rules, std::vector<Span>& spans) {
  for (const std::string& value : rules.values)
    for (size_t at = text.find(value); at != std::string_view::npos;
         at = text.find(value, at + value.size()))
      spans.emplace_back(at, at + value.size());
}

}  // namespace

std::vector<std::string> Redaction::defaultSecretNames() {
  return {"key", "api_key", "apikey", "token", "X-API-Key"};
}

// Read from the rules, so empty names that were set are not returned.
std::vector<std::string> Redaction::secretNames() { return currentRules()->names; }

void Redaction::setSecretNames(std::vector<std::string> names) {
  std::lock_guard lock(state().mutex);
  state().names = std::move(names);
  // `makeRules` works on copies: the state keeps the lists as given, for the next rebuild.
  state().rules = makeRules(state().names, state().values);
}

void Redaction::setSecretValues(std::vector<std::string> values) {
  std::lock_guard lock(state().mutex);
  state().values = std::move(values);
  state().rules = makeRules(state().names, state().values);
}

// Callers register on every use (a request reads its key parts each time),
// so the rules are rebuilt only when something new came.
void Redaction::addSecretNames(const std::vector<std::string>& names) {
  std::lock_guard lock(state().mutex);
  bool added = false;
  for (const std::string& name : names)
    if (std::find(state().names.begin(), state().names.end(), name) == state().names.end()) {
      state().names.push_back(name);
      added = true;
    }
  if (added) state().rules = makeRules(state().names, state().values);
}

// An empty value is stored once like any other, but `makeRules` leaves it out of the rules.
void Redaction::addSecretValues(const std::vector<std::string>& values) {
  std::lock_guard lock(state().mutex);
  bool added = false;
  for (const std::string& value : values)
    if (std::find(state().values.begin(), state().values.end(), value) == state().values.end()) {
      state().values.push_back(value);
      added = true;
    }
  if (added) state().rules = makeRules(state().names, state().values);
}

std::string Redaction::redact(std::string_view text) {
  // The configuration registers its secrets as it becomes current: one is
  // made current (loaded) before a line is masked.
  Configuration::current();
  // Fetched once, after the call above, so both searches use the same rules, including what that
  // call registered.
  std::shared_ptr<const Rules> rules = currentRules();
  std::vector<Span> spans;
  findNamedValues(text, *rules, spans);
  findValues(text, *rules, spans);
  if (spans.empty()) return std::string(text);

  // Overlapping spans are masked as one.
  std::sort(spans.begin(), spans.end());
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t i = 0; i < spans.size();) {
    size_t begin = spans[i].first;
    size_t end = spans[i].second;
    // "key=abc" with "abc" also a secret value gives [4, 7) twice; the second starts before 7 and
    // is absorbed, leaving one mask. Spans that merely touch are masked separately.
    for (++i; i < spans.size() && spans[i].first < end; ++i) end = std::max(end, spans[i].second);
    out.append(text.substr(copied, begin - copied));
    out.append(mask);
    copied = end;
  }
  // When the last span reaches the end, `copied` equals the size and `substr` gives an empty tail.
  out.append(text.substr(copied));
  return out;
}

}  // namespace foundationkit
