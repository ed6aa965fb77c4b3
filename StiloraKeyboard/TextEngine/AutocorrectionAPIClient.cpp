#include "StiloraKeyboard/TextEngine/AutocorrectionAPIClient.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "FoundationKit/Api/Codable.h"
#include "FoundationKit/Http/Header.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Logging/Redaction.h"
#include "StiloraKeyboard/TextEngine/detail/Hasher.h"
#include "platform/net/UrlComponents.h"

namespace stilora {
namespace {

using foundationkit::decodeValue;
using foundationkit::decodeValueIfPresent;
using foundationkit::DecodingError;
using Client = AutocorrectionAPIClient;

constexpr std::string_view kBaseEntry = "textChecking.base";
constexpr std::string_view kKeyEntry = "textChecking.key";
constexpr std::string_view kPath = "autocorrect/v1";

[[noreturn]] void refuseBase(std::string_view base, std::string_view why) {
  throw std::invalid_argument(
      "The text-checking endpoint cannot be formed from the configuration entry \"" +
      std::string(kBaseEntry) + "\" (" + foundationkit::Redaction::redact(base) +
      "): " + std::string(why) + ".");
}

// "" and a scheme with nothing after it ("https://") name no host.
bool namesNoHost(std::string_view base) {
  if (base.empty()) return true;
  const std::size_t separator = base.find("://");
  return separator != std::string_view::npos && separator > 0 && separator + 3 == base.size();
}

template <typename T>
void putIfPresent(nlohmann::json& out, const char* key, const std::optional<T>& value) {
  if (value) out[key] = *value;
}

}  // namespace

std::optional<platform::net::Url> Client::endpointUrl(
    const foundationkit::Configuration& configuration) {
  const std::string base = configuration.text(kBaseEntry).value_or("");
  if (namesNoHost(base)) return std::nullopt;
  std::optional<platform::net::UrlComponents> components =
      platform::net::UrlComponents::parse(base);
  if (!components) refuseBase(base, "not a URL");
  if (components->scheme() != "https" && components->scheme() != "http")
    refuseBase(base, "the scheme must be https (or http to a local test server)");
  if (components->host().empty()) refuseBase(base, "no host");
  if (components->percentEncodedQuery() || components->fragment())
    refuseBase(base, "a query or fragment cannot stand before the endpoint's path");
  components->appendingPathComponent(kPath);
  components->appending(
      platform::net::QueryItem{"key", configuration.text(kKeyEntry).value_or("")});
  std::optional<std::string> text = components->string();
  std::optional<platform::net::Url> url = text ? platform::net::Url::parse(*text) : std::nullopt;
  if (!url) refuseBase(base, "the endpoint URL does not form");
  return url;
}

Client::AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo)
    : AutocorrectionAPIClient(std::move(deviceInfo),
                              platform::net::SessionConfiguration::ephemeral()) {}

Client::AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo,
                                platform::net::SessionConfiguration configuration)
    : CodableHttpApiClient(
          endpointUrl(*foundationkit::Configuration::current()),
          std::make_shared<foundationkit::HttpSession>(
              std::move(configuration), true, foundationkit::TranslationApp::stilora, deviceInfo)),
      deviceInfo_(std::move(deviceInfo)) {
  encoder.keyEncodingStrategy = foundationkit::KeyEncodingStrategy::convertToSnakeCase;
  decoder.keyDecodingStrategy = foundationkit::KeyDecodingStrategy::convertFromSnakeCase;
}

Client::AutocorrectionAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t)
    : CodableHttpApiClient(std::nullopt, nullptr), deviceInfo_(std::move(deviceInfo)) {
  encoder.keyEncodingStrategy = foundationkit::KeyEncodingStrategy::convertToSnakeCase;
  decoder.keyDecodingStrategy = foundationkit::KeyDecodingStrategy::convertFromSnakeCase;
}

void Client::autocorrect(const std::string& text, translationkit::DialectKey dialect,
                         ResponseCallback response) {
  const RequestData data{
      std::string(translationkit::rawValue(translationkit::languageKey(dialect))), text};
  // The body keeps the field names as they are: a fresh encoder, not the
  // client's snake_case one.
  platform::Result<platform::net::Bytes> body = foundationkit::JSONEncoder().encode(data);
  if (body.isFailure()) {
    response(platform::Result<Response>::failure(body.failureError()));
    return;
  }
  const foundationkit::HeaderMap header{
      {std::string(foundationkit::Header::userAgent), deviceInfo_.userAgent()}};
  const platform::net::Request request =
      createRequest(foundationkit::HttpVerb::post, "", header, body.successValue());
  send<Response>(request, std::move(response));
}

EditType Client::Edit::editType() const { return type ? stilora::editType(*type) : EditType{}; }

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
  out = nlohmann::json::object();
  putIfPresent(out, "cStart", value.cStart);
  putIfPresent(out, "cEnd", value.cEnd);
  putIfPresent(out, "cStr", value.cStr);
  putIfPresent(out, "oStart", value.oStart);
  putIfPresent(out, "oEnd", value.oEnd);
  putIfPresent(out, "oStr", value.oStr);
  putIfPresent(out, "type", value.type);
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
  value.sentenceRange.reset();
  if (auto bounds = decodeValueIfPresent<std::vector<int64_t>>(in, "sentenceRange")) {
    if (bounds->size() != 2)
      throw DecodingError::make(DecodingError::Kind::dataCorrupted, {"sentenceRange"},
                                "A range is an array of two integers.");
    value.sentenceRange = keyboardkit::Range<int64_t>::make((*bounds)[0], (*bounds)[1]);
    if (!value.sentenceRange)
      throw DecodingError::make(DecodingError::Kind::dataCorrupted, {"sentenceRange"},
                                "A range's lower bound must not exceed its upper bound.");
  }
}

void to_json(nlohmann::json& out, const Client::Result& value) {
  out = {{"correctedText", value.correctedText}, {"score", value.score}, {"edits", value.edits}};
}

void from_json(const nlohmann::json& in, Client::Result& value) {
  value.correctedText = decodeValue<std::string>(in, "correctedText");
  value.score = decodeValue<std::string>(in, "score");
  value.edits = decodeValue<std::vector<Client::Edit>>(in, "edits");
}

void to_json(nlohmann::json& out, const Client::Response& value) {
  out = {{"dialect", value.dialect},
         {"totalTime", value.totalTime},
         {"text", value.text},
         {"result", value.result}};
}

void from_json(const nlohmann::json& in, Client::Response& value) {
  value.dialect = decodeValue<std::string>(in, "dialect");
  value.totalTime = decodeValue<float>(in, "totalTime");
  value.text = decodeValue<std::string>(in, "text");
  value.result = decodeValue<std::vector<Client::Result>>(in, "result");
}

}  // namespace stilora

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
