/*
 * Turns a translation call into a signed POST and its JSON answer into a typed result. Both
 * `translate` overloads first settle blank input themselves, then build the body and pass it to
 * `request`, which checks the preconditions, serializes and sets the headers. `sendParsed` sends
 * the result, parses the answer with the parser of that overload and hands the outcome to the main
 * queue. Failures found before sending reach the callback directly, inside the call, so callers
 * must be ready for a completion before `translate` returns.
 */
#include "TranslationKit/Api/TranslationApiClient.h"

#include <utility>

#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Json/JSONError.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/Utf8.h"

namespace translationkit {
namespace {

// A missing host and unusable key parts give this same error, so a caller cannot tell them apart.
platform::Error notConfigured() {
  return platform::Error::from(
      foundationkit::HttpSessionError{foundationkit::HttpSessionError::Code::serviceNotConfigured});
}

// Used for the body as well as for the request key, which keeps the dialects named in the two
// identical.
std::string keyOf(const Dialect& dialect) { return std::string(rawValue(dialect.key())); }

}  // namespace

const foundationkit::ApiEndpointImplementation& TranslationApiEndpoint::secure() {
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const auto endpoint = foundationkit::secureApiEndpoint("/v3");
  return endpoint;
}

const foundationkit::ApiEndpointImplementation& TranslationApiEndpoint::fallback() {
  static const auto endpoint = foundationkit::fallbackApiEndpoint("/v3");
  return endpoint;
}

const foundationkit::ApiEndpointImplementation& TranslationApiEndpoint::staging() {
  static const auto endpoint = foundationkit::stagingApiEndpoint("/v3");
  return endpoint;
}

// `dialects` is copied, not moved, into the first parser because the second one needs it too.
TranslationApiClient::TranslationApiClient(const foundationkit::ApiEndpoint& endpoint,
                                           std::shared_ptr<DialectProvider> dialects,
                                           std::optional<double> timeoutInterval,
                                           foundationkit::TranslationApp application,
                                           foundationkit::DeviceInfo deviceInfo)
    : ApiClient(endpoint.url(),
                std::make_shared<foundationkit::HttpSession>(application, std::move(deviceInfo))),
      timeoutInterval_(timeoutInterval),
      textParser_(dialects),
      multipartParser_(dialects) {}

TranslationApiClient::TranslationApiClient(const foundationkit::ApiEndpoint& endpoint,
                                           std::shared_ptr<DialectProvider> dialects,
                                           std::optional<double> timeoutInterval,
                                           foundationkit::TranslationApp application,
                                           foundationkit::DeviceInfo deviceInfo,
                                           platform::net::SessionConfiguration configuration)
    : ApiClient(endpoint.url(),
                std::make_shared<foundationkit::HttpSession>(std::move(configuration), true,
                                                             application, std::move(deviceInfo))),
      timeoutInterval_(timeoutInterval),
      textParser_(dialects),
      multipartParser_(dialects) {}

// There is nothing to load, so readiness is reported at once, on the calling thread and for any
// pair of dialects.
void TranslationApiClient::prepare(const Dialect&, const Dialect&, std::function<void(bool)> done) {
  done(true);
}

// Leaves running requests alone; ending them takes `cancelAll`.
void TranslationApiClient::destroy() {}

// The qualified name matters: a bare `cancelAll()` would call this override again without end.
void TranslationApiClient::cancelAll() { HttpApiClient::cancelAll(); }

platform::Result<platform::net::Request> TranslationApiClient::request(
    std::string_view path, const Dialect& source, const Dialect& target,
    std::vector<std::string> components, nlohmann::json body, TranslationInputType input) const {
  using Out = platform::Result<platform::net::Request>;
  // Comes before the configuration check, so an "auto" target is reported as bad input even when
  // the service is not configured.
  if (target.key() == DialectKey::auto_) {
    return Out::failure(TranslatorError::make(
        TranslatorError::invalidInputParameters(std::string(autoTargetMessage))));
  }
  // Fetched for each request instead of being stored in the client.
  const auto parts = TranslationKeyParts::current();
  if (!baseUrl() || !parts.usable()) return Out::failure(notConfigured());
  // Text that is not valid UTF-8, such as "caf" followed by a lone byte 0xE9, fails here and is
  // never sent.
  auto bytes = serialize(body);
  if (bytes.isFailure()) return Out::failure(bytes.failureError());
  // Measured now because the bytes move into the request in the next statement.
  const std::size_t length = bytes.successValue().size();
  auto built = createRequest(foundationkit::HttpVerb::post, path, std::nullopt,
                             std::move(bytes).value().value());
  // "Content-Type" came with the request; the rest in this order.
  built.setValue(std::to_string(length), "Content-Length");
  built.setValue(std::to_string(rawValue(input)), "Input-Source");
  built.setValue("1", "Secure");
  // The components must be the strings that the body carries: the text itself, or the keys of all
  // the parts.
  built.setValue(
      translationkit::calculateApiKey(parts, keyOf(source), keyOf(target), std::move(components)),
      "API-Key");
  if (timeoutInterval_) built.setTimeoutInterval(*timeoutInterval_);
  return Out::success(std::move(built));
}

// `parse` takes the answer's JSON object and returns a Result. The callers' `parse` captures a
// bare `this`, so it relies on the client being held by `self` until the answer has been handled.
template <typename Value, typename Parse>
void TranslationApiClient::sendParsed(const platform::net::Request& request, Parse parse,
                                      std::function<void(platform::Result<Value>)> callback) {
  // The running request keeps the client, and with it the session that
  // would otherwise drop the completion.
  auto self = weak_from_this().lock();
  JsonHttpApiClient::send(request, [self, parse = std::move(parse), callback = std::move(callback)](
                                       platform::Result<foundationkit::Json> answer) {
    // The decoded answer moves into the result as its `data`.
    platform::Result<Value> result = [&] {
      // Transport and HTTP failures pass through unchanged; `parse` sees only answers that arrived
      // and decoded.
      if (answer.isFailure()) return platform::Result<Value>::failure(answer.failureError());
      auto json = std::move(answer).value();
      // The parsers work on an object, so valid JSON of another form, such as an array around a
      // correct answer, ends here as an invalid type.
      if (json->form() != foundationkit::Json::Form::object) {
        return platform::Result<Value>::failure(
            foundationkit::JSONError::invalidType("Dictionary", json->json()));
      }
      return parse(std::move(*json).json());
    }();
    // `self` is captured again so that the client lives until the callback has run, not just until
    // parsing is over.
    platform::dispatch::RunLoop::main().async(
        [self, callback, result = std::move(result)] { callback(result); });
  });
}

void TranslationApiClient::translate(const std::string& text, const Dialect& source,
                                     const Dialect& target,
                                     const std::vector<TargetAddition>& targetAdditions,
                                     TranslationInputType input, TextTranslationCallback callback) {
  using Out = platform::Result<std::shared_ptr<const TextTranslationResult>>;
  // Trimming only decides whether the text is blank; otherwise the text is sent and signed with
  // its outer spaces. As this precedes the target check, blank text succeeds even with an "auto"
  // target.
  if (platform::text::trimmingWhitespaceAndNewlines(text).empty()) {
    const auto empty = TextTranslation::plain("", Dialect::auto_());
    // The result's data is serialized from the same empty values, so it has the form the parser
    // writes.
    callback(Out::success(std::make_shared<const TextTranslationResult>(
        empty, empty, std::nullopt, std::nullopt,
        TextTranslationResultParser::serialize(empty, empty, std::nullopt, std::nullopt))));
    return;
  }
  nlohmann::json targetObject = {{"dialect", keyOf(target)}};
  // "with" is left out when nothing was asked for; repeated additions are passed on as often as
  // they were given.
  if (!targetAdditions.empty()) {
    nlohmann::json with = nlohmann::json::array();
    for (auto addition : targetAdditions) with.push_back(std::string(rawValue(addition)));
    targetObject["with"] = std::move(with);
  }
  nlohmann::json body = {{"source", {{"dialect", keyOf(source)}, {"text", text}}},
                         {"target", std::move(targetObject)}};
  auto built = request(textPath, source, target, {text}, std::move(body), input);
  if (built.isFailure()) {
    callback(Out::failure(built.failureError()));
    return;
  }
  sendParsed<std::shared_ptr<const TextTranslationResult>>(
      built.successValue(),
      [this](nlohmann::json answer) { return textParser_.parse(std::move(answer)); },
      std::move(callback));
}

void TranslationApiClient::translate(const MultipartTranslation::Texts& multipart,
                                     const Dialect& source, const Dialect& target,
                                     TranslationInputType input,
                                     MultipartTranslationCallback callback) {
  using Out = platform::Result<MultipartTranslationResult>;
  std::vector<std::string> keys;
  bool anyKey = false;
  for (const auto& [key, value] : multipart) {
    // The keys decide, not the values: {"": "a"} counts as blank and is answered here, while {"a":
    // ""} is sent.
    anyKey = anyKey || !platform::text::trimmingWhitespaceAndNewlines(key).empty();
    // Blank keys are collected too, because the body carries the whole map and the request key has
    // to cover the same parts.
    keys.push_back(key);
  }
  if (!anyKey) {
    callback(Out::success(MultipartTranslationResult(MultipartTranslation({}, Dialect::auto_()),
                                                     MultipartTranslation({}, Dialect::auto_()),
                                                     nlohmann::json::object())));
    return;
  }
  nlohmann::json body = {{"source", {{"dialect", keyOf(source)}, {"data", multipart}}},
                         {"target", {{"dialect", keyOf(target)}}}};
  auto built = request(multipartPath, source, target, std::move(keys), std::move(body), input);
  if (built.isFailure()) {
    callback(Out::failure(built.failureError()));
    return;
  }
  sendParsed<MultipartTranslationResult>(
      built.successValue(),
      [this](nlohmann::json answer) { return multipartParser_.parse(answer); },
      std::move(callback));
}

}  // namespace translationkit
