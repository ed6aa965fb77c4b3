// Parses arbitrary bytes and runs every key reader over every object and
// key of whatever parsed. Readers may only fail with a JSONError, the parser
// only with its own error; a parsed value must write and read back equal.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FoundationKit/Json/Json.h"
#include "FoundationKit/Json/JsonDecoding.h"
#include "FoundationKit/Utilities/Dictionary.h"

namespace {

using foundationkit::JSONError;
using nlohmann::json;

// Gender has text raw values and Priority integer ones, so the raw-value readers are run with both
// kinds of mapping.
enum class Gender { female, male, neuter };
// Unknown text gives no value instead of throwing, so a raw-value reader meets a mapping that can
// say no: "f" maps, while "F" and "" do not.
std::optional<Gender> genderFromString(std::string_view text) {
  if (text == "f") return Gender::female;
  if (text == "m") return Gender::male;
  if (text == "n") return Gender::neuter;
  return std::nullopt;
}
enum class Priority { low = 0, high = 1 };
std::optional<Priority> priorityFromRawValue(int64_t raw) {
  if (raw == 0) return Priority::low;
  if (raw == 1) return Priority::high;
  return std::nullopt;
}

// Shaped like one side of a translation answer; meanings nest sides again,
// so a deep answer drives the readers recursively.
struct Side : foundationkit::JSONDeserializable {
  // The members are read in the order they are declared, so the first failing key decides the
  // error and later keys are not looked at. Reading the entries builds further sides through this
  // same constructor, as deep as the input nests them.
  explicit Side(const json& object)
      : text(foundationkit::decode<std::string>(object, "text")),
        dialect(foundationkit::decode<std::string>(object, "dialect")),
        transliteration(foundationkit::nonEmptyStringForKey(object, "transliteration")),
        entries(foundationkit::decodeList<Side>(object, "entries")) {
    // This error is made from a text, not from a JSONError, so callers that build a Side directly
    // must accept any platform::Error.
    if (text.empty()) throw platform::Error::text("text must not be empty.");
  }
  std::string text;
  std::string dialect;
  std::optional<std::string> transliteration;
  std::vector<Side> entries;
};

// A reader may fail only with a JSONError.
template <typename F>
void read(F&& reader) {
  // Anything thrown that is not a platform::Error passes this handler, leaves the fuzz target and
  // ends the run as a crash too.
  try {
    reader();
  } catch (const platform::Error& error) {
    if (error.as<JSONError>() == nullptr) std::abort();
  }
}

void readEverything(const json& object, const std::string& key) {
  using namespace foundationkit;
  // The results are dropped; what counts is how each call ends. The list goes from narrow to wide
  // number types, so one large number in the input meets several ranges.
  read([&] { decode<std::string>(object, key); });
  read([&] { decode<int>(object, key); });
  read([&] { decode<int64_t>(object, key); });
  read([&] { decode<uint8_t>(object, key); });
  read([&] { decode<uint64_t>(object, key); });
  read([&] { decode<double>(object, key); });
  read([&] { decode<float>(object, key); });
  read([&] { decode<bool>(object, key); });
  read([&] { decode<json>(object, key); });
  read([&] { decode<std::vector<std::string>>(object, key); });
  read([&] { decode<std::vector<std::vector<double>>>(object, key); });
  read([&] { decode<std::map<std::string, json>>(object, key); });
  read([&] { decode<std::map<std::string, std::string>>(object, key); });
  read([&] { decodeFixedWidth<int16_t>(object, key); });
  read([&] { decodeFixedWidth<int32_t>(object, key); });
  read([&] { decodeFixedWidth<int64_t>(object, key); });
  read([&] { decodeFixedWidth<float>(object, key); });
  read([&] { decodeFixedWidth<double>(object, key); });
  read([&] { decodeUrl(object, key); });
  read([&] { decodeDate(object, key); });
  read([&] { decodeDate(object, key, "d. MMMM yyyy HH:mm"); });
  read([&] { decodeRawValue(object, key, genderFromString); });
  read([&] { decodeRawValue(object, key, priorityFromRawValue); });
  read([&] { decodeRawValues(object, key, genderFromString); });
  read([&] { decodeRawValues(object, key, priorityFromRawValue); });
  read([&] { decodeList<Side>(object, key); });
  // Side may throw its own error for an empty text, on which read would abort, so here any
  // platform::Error is accepted.
  try {
    decodeStrict<Side>(object, key);
  } catch (const platform::Error&) {
  }
  // Called bare on purpose of the check: this reader may not throw at all, whatever the receiver
  // or the key, since even a JSONError would escape from here.
  nonEmptyStringForKey(object, key);
}

}  // namespace

// A return means the input passed; a broken rule shows as an abort or an escaping exception, which
// libFuzzer records together with the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using foundationkit::Json;
  auto parsed = Json::withData(std::span<const uint8_t>(data, size));
  if (parsed.isFailure()) {
    if (parsed.failureError().domain() != Json::serializationErrorDomain) std::abort();
    return 0;
  }
  const Json& value = parsed.successValue();

  // Whatever was parsed must also be writable, so a failure here is as bad as a changed value.
  auto written = value.data();
  if (written.isFailure()) std::abort();
  auto reread = Json::withData(written.successValue());
  // The failure test has to come first, because the two comparisons after it use the success
  // value.
  if (reread.isFailure() ||
      !foundationkit::dictionaryEquals(reread.successValue().json(), value.json()) ||
      reread.successValue().form() != value.form()) {
    std::abort();
  }

  (void)value.parse<Side>();
  (void)value.parse<std::vector<Side>>();
  (void)value.array();
  (void)value.object();
  (void)value.objects();

  // Every value in the tree, objects and others alike (the readers must
  // turn a receiver that is no object away with a JSONError).
  std::vector<const json*> pending{&value.json()};
  // An explicit stack replaces recursion. It holds pointers into the parsed tree, which stay valid
  // because nothing changes that tree while the loop runs.
  while (!pending.empty()) {
    const json* current = pending.back();
    pending.pop_back();
    // For an empty object or a value that is no object, this is the one round of readers it gets.
    readEverything(*current, "absent key");
    if (current->is_object()) {
      for (auto it = current->begin(); it != current->end(); ++it)
        readEverything(*current, it.key());
      // The remainder gives chunk sizes 0, 1 and 2, so zero is covered as well: an object of three
      // keys asks for 0, one of four asks for 1. No handler surrounds the call, so it may not
      // throw.
      foundationkit::chunk(*current, static_cast<std::ptrdiff_t>(current->size() % 3));
      try {
        foundationkit::decode<Side>(*current);
      } catch (const platform::Error&) {
      }
    }
    if (current->is_structured()) {
      // Iterating over an object yields its member values, so arrays and objects can share this
      // loop.
      for (const auto& child : *current) pending.push_back(&child);
    }
  }
  return 0;
}
