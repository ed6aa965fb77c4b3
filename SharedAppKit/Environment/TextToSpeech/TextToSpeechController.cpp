/*
 * Speaks the text behind a trigger when it is pressed. Each registered trigger has a callback that
 * supplies its content; a press fetches it, picks a voice configuration and a possible fallback,
 * and hands both to speakForTrigger, which drives the synthesizer. The synthesizer's callbacks
 * then tell the trigger about start and end, or begin once more with the fallback after a network
 * failure. Settings, voices and event tracking come from the current environment, which has to be
 * set before a press.
 */
#include "SharedAppKit/Environment/TextToSpeech/TextToSpeechController.h"

#include "FoundationKit/Settings/LocalSettingsKey.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"
#include "platform/audio/AudioSession.h"
#include "platform/net/UrlError.h"

namespace sharedappkit {

using translationkit::Dialect;
using translationkit::Voice;

TextToSpeechController::TextToSpeechController(
    translationkit::DialectConfigurationDataSource& dataSource,
    std::shared_ptr<speechkit::SpeechSynthesizer> synthesizer, UserEventTracker& eventTracker)
    : dataSource_(dataSource), synthesizer_(std::move(synthesizer)), eventTracker_(eventTracker) {}

bool TextToSpeechController::isNetworkFailure(const platform::Error& error) {
  if (error.domain() != platform::net::UrlError::errorDomain) return false;
  // A download cut short by a newer request is no failure of the network:
  // falling back would speak over the newer speech.
  return error.code() != static_cast<int64_t>(platform::net::UrlError::Code::cancelled);
}

// A trigger registered twice keeps its first callback. The delegate is handed over as a weak
// reference, so it does not keep the controller alive, and the controller has to be owned by a
// shared_ptr for it to work.
void TextToSpeechController::registerTrigger(const std::shared_ptr<TextToSpeechTrigger>& trigger,
                                             ContentFunction callback) {
  const std::string key = trigger->identifier().uuidString();
  if (callbacks_.contains(key)) return;
  trigger->setDelegate(weak_from_this());
  callbacks_.emplace(key, std::move(callback));
}

// Clears the delegate only for a trigger this controller knows, so one registered elsewhere keeps
// its own.
void TextToSpeechController::removeTrigger(const std::shared_ptr<TextToSpeechTrigger>& trigger) {
  if (callbacks_.erase(trigger->identifier().uuidString()) == 0) return;
  trigger->setDelegate({});
}

void TextToSpeechController::triggerDidCancel(const std::shared_ptr<TextToSpeechTrigger>&) {
  currentTrigger_.reset();
  synthesizer_->cancelSpeaking();
}

void TextToSpeechController::speak(
    const speechkit::Utterance& utterance,
    speechkit::SpeechSynthesizer::DownloadFinished downloadFinished,
    speechkit::SpeechSynthesizer::PlaybackStarted playbackStarted,
    speechkit::SpeechSynthesizer::PlaybackFinished playbackFinished) {
  synthesizer_->speak(utterance, std::move(downloadFinished), std::move(playbackStarted),
                      std::move(playbackFinished));
}

void TextToSpeechController::cancelSpeech() { synthesizer_->cancelSpeaking(); }

void TextToSpeechController::triggerPressed(const std::shared_ptr<TextToSpeechTrigger>& trigger) {
  auto found = callbacks_.find(trigger->identifier().uuidString());
  if (found == callbacks_.end()) return;
  const TextToSpeechContent content = found->second();
  auto environment = Environment::current();
  auto& configurations = environment->dialects().configurations();
  std::optional<Voice::Source> source = content.preferredSource;
  // Offline translation, when available and enabled, overrides the preferred source; the lookups
  // below then try offline first and name no source second.
  if (environment->isOfflineTranslationAvailableAndEnabled(environment->translationApp()))
    source = Voice::Source::offline;

  std::optional<Dialect::Configuration> configuration;
  if (content.dialect) {
    configuration = configurations.configurationForDialect(*content.dialect, source);
    if (!configuration)
      configuration = configurations.configurationForDialect(*content.dialect, std::nullopt);
  }
  if (!content.text || !content.dialect || !configuration) {
    auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    const std::string description =
        "text: " + flag(!content.text || content.text->empty()) +
        ", empty dialect: " + flag(!content.dialect) +
        ", empty configuration: " + flag(!configuration) + ", for language key: " +
        (content.dialect ? std::string(translationkit::rawValue(content.dialect->key()))
                         : std::string("empty key"));
    environment->eventTracker().trackEvent(userevent::Error{"tts_cant_trigger", description});
    return;
  }
  if (currentTrigger_) {
    synthesizer_->cancelSpeaking();
    currentTrigger_.reset();
  }
  // Speech already asked for offline gets no fallback, since offline is where the fallback would
  // lead.
  std::optional<Dialect::Configuration> fallback;
  if (source != Voice::Source::offline) {
    fallback = configurations.configurationForDialect(*content.dialect, Voice::Source::offline);
    if (!fallback)
      fallback = configurations.configurationForDialect(*content.dialect, std::nullopt);
  }
  // A chosen voice counts only if the dialect lists it; otherwise the configuration found above
  // stays. The fallback was worked out before this and keeps its own voice.
  if (content.voice && content.voice != configuration->voice) {
    const auto& voices = content.dialect->voices();
    if (voices && std::find(voices->begin(), voices->end(), *content.voice) != voices->end())
      configuration = Dialect::Configuration{content.dialect->key(), *content.voice, 0.5};
  }
  speakForTrigger(trigger, *content.text, *configuration, fallback);
}

void TextToSpeechController::speakForTrigger(const std::shared_ptr<TextToSpeechTrigger>& trigger,
                                             const std::string& text,
                                             const Dialect::Configuration& configuration,
                                             std::optional<Dialect::Configuration> fallback) {
  auto environment = Environment::current();
  double volume = 1.0;
  // A volume of 1.0 is used both when the setting is absent and when it does not convert to a
  // number.
  if (auto stored = environment->settings().local().objectForKey(
          foundationkit::LocalSettingsKey::speechVolume))
    volume = stored->asDouble().value_or(1.0);
  const speechkit::Utterance utterance(text, configuration, volume);
  environment->eventTracker().track(
      AnalyticsEvent::tts_audio_played,
      {{"lang", std::string(translationkit::rawValue(utterance.dialect))}});
  // Shared by the callbacks of this one attempt. Say the first download fails with a network
  // error: downloadFinished sets it to true and calls speakForTrigger again, and when
  // playbackFinished then reports the first attempt's error it returns early, so the trigger is
  // not ended while the fallback speaks. The second attempt has a flag of its own.
  auto fallbackStarted = std::make_shared<bool>(false);
  // The controller holds the synthesizer, which is given these callbacks; a strong pointer in them
  // could keep both alive.
  auto weak = weak_from_this();

  auto downloadFinished = [weak, trigger, fallbackStarted, text, fallback](
                              bool, std::optional<platform::Error> error) {
    *fallbackStarted = false;
    auto self = weak.lock();
    if (self) self->currentTrigger_ = trigger;
    if (!error) return;
    if (isNetworkFailure(*error) && fallback) {
      *fallbackStarted = true;
      // Passing no fallback limits this to one retry: a second network failure goes on to end the
      // trigger.
      if (self) self->speakForTrigger(trigger, text, *fallback, std::nullopt);
      return;
    }
    trigger->setIsIdle(true);
    trigger->speechDidEnd();
  };
  auto playbackStarted = [trigger](std::optional<double> duration) {
    trigger->speechDidStart(duration);
  };
  auto playbackFinished = [weak, trigger, fallbackStarted](std::optional<platform::Error> error) {
    if (error && *fallbackStarted) return;
    if (auto self = weak.lock()) self->currentTrigger_.reset();
    trigger->setIsIdle(true);
    platform::audio::AudioSession::shared().overrideOutputAudioPort(
        platform::audio::AudioSession::PortOverride::none);
    trigger->speechDidEnd();
  };
  synthesizer_->speak(utterance, downloadFinished, playbackStarted, playbackFinished);
}

}  // namespace sharedappkit
