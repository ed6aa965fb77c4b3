/*
 * Joins the configured base, a path and the key into one endpoint URL and builds clients bound to
 * it. A base that is unset or names no host gives no URL and leaves the client unconfigured, while
 * a malformed one throws, so a configuration mistake does not pass for a service that is switched
 * off. Requests are then posted under the User-Agent of the stored device info.
 */
#include "StiloraKeyboard/TextEngine/TextCheckingAPIClient.h"

#include <stdexcept>

#include "FoundationKit/Http/Header.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Logging/Redaction.h"
#include "platform/net/UrlComponents.h"

namespace stilora {
namespace {

constexpr std::string_view kBaseEntry = "textChecking.base";
constexpr std::string_view kKeyEntry = "textChecking.key";

// Never returns, so callers can go on to use the parsed parts right after a check; the base enters
// the message only in redacted form.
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

}  // namespace

std::optional<platform::net::Url> textCheckingEndpointUrl(
    const foundationkit::Configuration& configuration, std::string_view path) {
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
  components->appendingPathComponent(path);
  // A missing key does not stop the URL from forming: the item is added with an empty value.
  components->appending(
      platform::net::QueryItem{"key", configuration.text(kKeyEntry).value_or("")});
  std::optional<std::string> text = components->string();
  std::optional<platform::net::Url> url = text ? platform::net::Url::parse(*text) : std::nullopt;
  if (!url) refuseBase(base, "the endpoint URL does not form");
  return url;
}

// The base class is initialised before `deviceInfo_`, so the session is given `deviceInfo`
// unmoved; only the member's initialiser, which runs last, may move from it.
TextCheckingAPIClient::TextCheckingAPIClient(std::string_view path,
                                             foundationkit::DeviceInfo deviceInfo,
                                             platform::net::SessionConfiguration configuration)
    : CodableHttpApiClient(
          textCheckingEndpointUrl(*foundationkit::Configuration::current(), path),
          std::make_shared<foundationkit::HttpSession>(
              std::move(configuration), true, foundationkit::TranslationApp::stilora, deviceInfo)),
      deviceInfo_(std::move(deviceInfo)) {
  encoder.keyEncodingStrategy = foundationkit::KeyEncodingStrategy::convertToSnakeCase;
  decoder.keyDecodingStrategy = foundationkit::KeyDecodingStrategy::convertFromSnakeCase;
}

TextCheckingAPIClient::TextCheckingAPIClient(foundationkit::DeviceInfo deviceInfo, std::nullptr_t)
    : CodableHttpApiClient(std::nullopt, nullptr), deviceInfo_(std::move(deviceInfo)) {
  encoder.keyEncodingStrategy = foundationkit::KeyEncodingStrategy::convertToSnakeCase;
  decoder.keyDecodingStrategy = foundationkit::KeyDecodingStrategy::convertFromSnakeCase;
}

platform::net::Request TextCheckingAPIClient::post(const platform::net::Bytes& body) const {
  const foundationkit::HeaderMap header{
      {std::string(foundationkit::Header::userAgent), deviceInfo_.userAgent()}};
  // The base URL already carries the path and the key, so the path given here is empty.
  return createRequest(foundationkit::HttpVerb::post, "", header, body);
}

}  // namespace stilora
