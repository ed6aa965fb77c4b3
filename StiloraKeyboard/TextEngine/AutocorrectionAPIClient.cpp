/*
 * Sends one text to the autocorrect endpoint and converts its request and answer to and from JSON.
 * The constructors pass the path, device and session configuration to the base class, which also
 * does the posting and sending. A call to autocorrect wraps language and text in a RequestData and
 * asks for a Response, whose decoder goes down through the results to their edits. Edits may lack
 * fields, while the objects around them may not.
 */
#include "StiloraKeyboard/TextEngine/AutocorrectionAPIClient.h"

#include <nlohmann/json.hpp>

#include "FoundationKit/Api/Codable.h"
#include "StiloraKeyboard/TextEngine/detail/Hasher.h"

namespace stilora {
namespace {

using foundationkit::decodeValue;
using foundationkit::decodeValueIfPresent;
using foundationkit::DecodingError;
using Client = AutocorrectionAPIClient;

// Shared by endpointUrl and the constructors that open a session, so the URL reported and the URL
// used have the same path.
constexpr std::string_view kPath = "autocorrect/v1";

// An absent value leaves its key out instead of writing null.
template <typename T>
void putIfPresent(nlohmann::json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

std::optional<platform::net::Url> Client::endpointUrl(
    const foundationkit::Configuration& configuration) {
  return textCheckingEndpointUrl(configuration, kPath);
}

Client::AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo)
    : AutocorrectionAPIClient(std::move(deviceInfo),
                              platform::net::SessionConfiguration::ephemeral()) {}

Client::AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo,
                                platform::net::SessionConfiguration configuration)
    : TextCheckingAPIClient(kPath, std::move(deviceInfo), std::move(configuration)) {}

// Hands the base class no path and no session configuration, so an object made this way has to
// override autocorrect.
Client::AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t)
    : TextCheckingAPIClient(std::move(deviceInfo), nullptr) {}

void Client::autocorrect(const std::string& text, translationkit::DialectKey dialect,
                         ResponseCallback response) {
  platform::Result<platform::net::Request> request = postRequest(RequestData{
      std::string(translationkit::rawValue(translationkit::languageKey(dialect))), text});
  // The return matters: going on to send would call the callback a second time and break the
  // promise of exactly one answer.
  if (request.isFailure()) {
    response(platform::Result<Response>::failure(request.failureError()));
    return;
  }
  // The callback is moved away here, so nothing after this line may use it.
  sendAnsweringOnce<Response>(request.successValue(), std::move(response));
}

EditType Client::Edit::editType() const { return type ? stilora::editType(*type) : EditType{}; }

// An absent offset prints as 0, so the output cannot tell it from a real offset of 0.
std::string Client::Edit::debugDescription() const {
  auto number = [](const std::optional<int64_t>& n) { return std::to_string(n.value_or(0)); };
  return "<Edit '" + oStr.value_or("") + "' (" + number(oStart) + "-" + number(oEnd) + ") -> '" +
         cStr.value_or("") + "' (" + number(cStart) + "-" + number(cEnd) + ") >";
}

void to_json(nlohmann::json& out, const Client::RequestData& value) {
  out = {{"dialect", value.dialect}, {"text", value.text}};
}

void from_json(const nlohmann::json& in, Client::RequestData& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  value.text = decodeValue<std::string>(in, "text");
}

void to_json(nlohmann::json& out, const Client::Edit& value) {
  // Starts as an object so that an edit without any fields becomes {} and not null.
  out = nlohmann::json::object();
  putIfPresent(out, "cStart", value.cStart);
  putIfPresent(out, "cEnd", value.cEnd);
  putIfPresent(out, "cStr", value.cStr);
  putIfPresent(out, "oStart", value.oStart);
  putIfPresent(out, "oEnd", value.oEnd);
  putIfPresent(out, "oStr", value.oStr);
  putIfPresent(out, "type", value.type);
  // Written as an array of lower and upper bound, the form that decoding expects back.
  if (value.sentenceRange)
    out["sentenceRange"] = {value.sentenceRange->lowerBound(), value.sentenceRange->upperBound()};
}

void from_json(const nlohmann::json& in, Client::Edit& value) {
  value.cStart = decodeValueIfPresent<int64_t>(in, "cStart");
  value.cEnd = decodeValueIfPresent<int64_t>(in, "cEnd");
  value.cStr = decodeValueIfPresent<std::string>(in, "cStr");
  value.oStart = decodeValueIfPresent<int64_t>(in, "oStart");
  value.oEnd = decodeValueIfPresent<int64_t>(in, "oEnd");
  value.oStr = decodeValueIfPresent<std::string>(in, "oStr");
  value.type = decodeValueIfPresent<std::string>(in, "type");
  // The block below assigns just when the key is present, so without this reset a reused edit
  // would keep its old range.
  value.sentenceRange.reset();
  if (auto bounds = decodeValueIfPresent<std::vector<int64_t>>(in, "sentenceRange")) {
    // Checked before the two elements are read; an array such as [3] would otherwise be indexed
    // past its end.
    if (bounds->size() != 2)
      throw DecodingError::make(DecodingError::Kind::dataCorrupted, {"sentenceRange"},
                                "A range is an array of two integers.");
    // The range comes back absent when the bounds are in the wrong order, so [5, 3] ends in the
    // error below instead of being swapped or dropped.
    value.sentenceRange = keyboardkit::Range<int64_t>::make((*bounds)[0], (*bounds)[1]);
    if (!value.sentenceRange)
      throw DecodingError::make(DecodingError::Kind::dataCorrupted, {"sentenceRange"},
                                "A range's lower bound must not exceed its upper bound.");
  }
}

void to_json(nlohmann::json& out, const Client::Result& value) {
  out = {{"correctedText", value.correctedText}, {"score", value.score}, {"edits", value.edits}};
}

// The score stays text, so whoever needs the number has to convert it.
void from_json(const nlohmann::json& in, Client::Result& value) {
  value.correctedText = decodeValue<std::string>(in, "correctedText");
  value.score = decodeValue<std::string>(in, "score");
  // Each edit goes through its own decoder, and one with a bad range makes the whole answer fail,
  // not just that edit.
  value.edits = decodeValue<std::vector<Client::Edit>>(in, "edits");
}

void to_json(nlohmann::json& out, const Client::Response& value) {
  out = {{"dialect", value.dialect},
         {"totalTime", value.totalTime},
         {"text", value.text},
         {"result", value.result}};
}

// Fields are filled one after another, so a throw halfway leaves the value partly written and it
// must not be used.
void from_json(const nlohmann::json& in, Client::Response& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  value.totalTime = decodeValue<float>(in, "totalTime");
  value.text = decodeValue<std::string>(in, "text");
  value.result = decodeValue<std::vector<Client::Result>>(in, "result");
}

}  // namespace stilora

// Combines the same eight fields that the defaulted equality compares, so equal edits get equal
// hashes. A field that equality ignored must not be added here, or equal edits could land in
// different buckets.
std::size_t std::hash<stilora::AutocorrectionAPIClient::Edit>::operator()(
    const stilora::AutocorrectionAPIClient::Edit& edit) const noexcept {
  return stilora::detail::Hasher()
      .combine(edit.cStart)
      .combine(edit.cEnd)
      .combine(edit.cStr)
      .combine(edit.oStart)
      .combine(edit.oEnd)
      .combine(edit.oStr)
      .combine(edit.type)
      .combine(edit.sentenceRange)
      .finish();
}
