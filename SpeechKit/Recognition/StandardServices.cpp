// The chain and the translator over the real back ends.

#include <utility>

#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"
#include "SpeechKit/Recognition/SpeechRecognizer.h"
#include "SpeechKit/Recognition/SpeechTranslator.h"
#include "SpeechKit/System/AppleSpeechRecognitionService.h"

namespace speechkit {

// Wraps the two throwing make functions so that a failure comes back as a value. A service that
// can't be made then needn't stop the other: with preferSystem and no system locale for the
// dialect, the chain holds just the online service.
RecognitionServiceMakers standardRecognitionServiceMakers() {
  RecognitionServiceMakers makers;
  makers.online = [](const translationkit::Dialect& dialect,
                     const SpeechSocketConfiguration& config)
      -> platform::Result<std::shared_ptr<SpeechRecognitionService>> {
    try {
      return platform::Result<std::shared_ptr<SpeechRecognitionService>>::success(
          QuorvexOnlineSpeechRecognitionService::make(dialect, config));
    } catch (const platform::Error& error) {
      return platform::Result<std::shared_ptr<SpeechRecognitionService>>::failure(error);
    }
  };
  // Works like the online maker, but takes the on-device demand in place of a socket
  // configuration, as the system service opens no socket of its own here.
  makers.system = [](const translationkit::Dialect& dialect, bool requiresOnDeviceRecognition)
      -> platform::Result<std::shared_ptr<SpeechRecognitionService>> {
    try {
      return platform::Result<std::shared_ptr<SpeechRecognitionService>>::success(
          AppleSpeechRecognitionService::make(dialect, requiresOnDeviceRecognition));
    } catch (const platform::Error& error) {
      return platform::Result<std::shared_ptr<SpeechRecognitionService>>::failure(error);
    }
  };
  return makers;
}

// Adds the standard makers and passes everything else on. The extra argument selects the overload
// that takes makers, so this doesn't call itself.
std::shared_ptr<SpeechRecognizer> SpeechRecognizer::make(
    translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
    const SpeechSocketConfiguration& config, ServicePreference servicePreference,
    const std::optional<RecognitionServices>& additionalServices,
    bool requiresOnDeviceRecognition) {
  return make(std::move(dialect), std::move(delegate), config, servicePreference,
              standardRecognitionServiceMakers(), additionalServices, requiresOnDeviceRecognition);
}

// A shorthand with a flag: true puts the system service first, false the online one. Both values
// ask for both services, so an "only" preference needs the overload above, as do additional
// services.
std::shared_ptr<SpeechRecognizer> SpeechRecognizer::make(
    translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
    const SpeechSocketConfiguration& config, bool preferSystemSpeechRecognition,
    bool requiresOnDeviceRecognition) {
  return make(std::move(dialect), std::move(delegate), config,
              preferSystemSpeechRecognition ? ServicePreference::preferSystem
                                            : ServicePreference::preferOnline,
              std::nullopt, requiresOnDeviceRecognition);
}

// Lives beside the makers, so SpeechTranslator.cpp needs no include of a concrete service. The
// pair, the translator and the delegate are moved on, being unused afterwards; the configuration
// and the additional services go on by reference.
std::shared_ptr<SpeechTranslator> SpeechTranslator::make(
    translationkit::DialectPair dialects,
    std::shared_ptr<translationkit::TextTranslationTrait> translator,
    std::weak_ptr<SpeechTranslatorDelegate> delegate, const SpeechSocketConfiguration& config,
    ServicePreference servicePreference,
    const std::optional<RecognitionServices>& additionalServices,
    bool requiresOnDeviceRecognition) {
  return make(std::move(dialects), std::move(translator), std::move(delegate), config,
              servicePreference, standardRecognitionServiceMakers(), additionalServices,
              requiresOnDeviceRecognition);
}

}  // namespace speechkit
