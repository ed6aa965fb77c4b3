#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FoundationKit/Api/ApiClient.h"
#include "FoundationKit/Api/ApiEndpoint.h"
#include "FoundationKit/AppContext/TranslationApp.h"
#include "FoundationKit/Identity/DeviceInfo.h"
#include "TranslationKit/Api/TranslationApiKey.h"
#include "TranslationKit/Dialects/DialectProvider.h"
#include "TranslationKit/Translation/Parsing/MultipartTranslationParser.h"
#include "TranslationKit/Translation/Parsing/TextTranslationResultParser.h"
#include "TranslationKit/Translation/TranslationService.h"
#include "platform/net/SessionConfiguration.h"

namespace translationkit {

// Where the translation service is reached: the API hosts with "/v3", all
// over verified TLS. An endpoint whose host is not configured has no URL.
class TranslationApiEndpoint {
 public:
  static const foundationkit::ApiEndpointImplementation& secure();
  static const foundationkit::ApiEndpointImplementation& fallback();
  static const foundationkit::ApiEndpointImplementation& staging();
};

// The online translation service: one POST per request, its JSON answer
// parsed on the session's queue and delivered on the main queue. Blank
// input, an "auto" target, a body that cannot be written and a service
// that is not configured (no host, or no usable request-key parts) complete
// at once on the calling thread, and nothing is sent. Made with
// std::make_shared: a running request holds the client, and so its session,
// until its completion has run.
class TranslationApiClient final : public foundationkit::ApiClient,
                                   public TranslationService,
                                   public std::enable_shared_from_this<TranslationApiClient> {
 public:
  static constexpr std::string_view textPath = "texts/translate";
  static constexpr std::string_view multipartPath = "multiparts/translate";
  static constexpr std::string_view autoTargetMessage =
      "Target language key must not be `AutoLanguageDetectionKey`.";

  TranslationApiClient(const foundationkit::ApiEndpoint& endpoint,
                       std::shared_ptr<DialectProvider> dialects,
                       std::optional<double> timeoutInterval,
                       foundationkit::TranslationApp application,
                       foundationkit::DeviceInfo deviceInfo);
  // The same over a session of the given configuration (its CA file, say).
  TranslationApiClient(const foundationkit::ApiEndpoint& endpoint,
                       std::shared_ptr<DialectProvider> dialects,
                       std::optional<double> timeoutInterval,
                       foundationkit::TranslationApp application,
                       foundationkit::DeviceInfo deviceInfo,
                       platform::net::SessionConfiguration configuration);

  const std::optional<double>& timeoutInterval() const { return timeoutInterval_; }

  void prepare(const Dialect& source, const Dialect& target,
               std::function<void(bool)> done) override;
  void destroy() override;
  using TranslationService::translate;
  void translate(const std::string& text, const Dialect& source, const Dialect& target,
                 const std::vector<TargetAddition>& targetAdditions, TranslationInputType input,
                 TextTranslationCallback callback) override;
  void translate(const MultipartTranslation::Texts& multipart, const Dialect& source,
                 const Dialect& target, TranslationInputType input,
                 MultipartTranslationCallback callback) override;
  // Cancels every task of the client's session, whoever started it.
  void cancelAll() override;

  static std::string calculateApiKey(const Dialect& source, const Dialect& target,
                                     std::vector<std::string> components) {
    return translationkit::calculateApiKey(source, target, std::move(components));
  }
  static std::string calculateApiKey(const Dialect& source, std::string_view suffix,
                                     std::vector<std::string> components) {
    return translationkit::calculateApiKey(source, suffix, std::move(components));
  }

 private:
  // The request, or the failure that ends the call at once.
  platform::Result<platform::net::Request> request(std::string_view path, const Dialect& source,
                                                   const Dialect& target,
                                                   std::vector<std::string> components,
                                                   nlohmann::json body,
                                                   TranslationInputType input) const;
  // Sends, parses the answer on the session's queue with `parse`, and
  // delivers on main.
  template <typename Value, typename Parse>
  void sendParsed(const platform::net::Request& request, Parse parse,
                  std::function<void(platform::Result<Value>)> callback);

  std::optional<double> timeoutInterval_;
  TextTranslationResultParser textParser_;
  MultipartTranslationResultParser multipartParser_;
};

}  // namespace translationkit
