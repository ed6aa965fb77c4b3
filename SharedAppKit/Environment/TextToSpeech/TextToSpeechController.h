#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "FoundationKit/AppContext/Uuid.h"
#include "SharedAppKit/Events/UserEventTracker.h"
#include "SpeechKit/TextToSpeech/SpeechSynthesizer.h"
#include "TranslationKit/Dialects/Dialect.h"
#include "TranslationKit/Dialects/DialectConfiguration.h"
#include "TranslationKit/Dialects/DialectConfigurationDataSource.h"

namespace sharedappkit {

class TextToSpeechTrigger;

// What a trigger tells the controller.
class TextToSpeechTriggerDelegate {
 public:
  virtual ~TextToSpeechTriggerDelegate() = default;
  virtual void triggerPressed(const std::shared_ptr<TextToSpeechTrigger>& trigger) = 0;
  virtual void triggerDidCancel(const std::shared_ptr<TextToSpeechTrigger>& trigger) = 0;
};

// A control that starts speech, kept informed of its start and end.
class TextToSpeechTrigger {
 public:
  virtual ~TextToSpeechTrigger() = default;
  virtual foundationkit::Uuid identifier() const = 0;
  virtual std::shared_ptr<TextToSpeechTriggerDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<TextToSpeechTriggerDelegate> delegate) = 0;
  virtual bool isIdle() const = 0;
  virtual void setIsIdle(bool idle) = 0;
  virtual void speechDidEnd() = 0;
  // With the audio's duration in seconds; none for a device voice.
  virtual void speechDidStart(std::optional<double> duration) = 0;
};

// What to speak: the text and its dialect, and optionally where the voice
// should come from or which voice.
struct TextToSpeechContent {
  std::optional<std::string> text;
  std::optional<translationkit::Dialect> dialect;
  std::optional<Trackable> trackable;
  std::optional<translationkit::Voice::Source> preferredSource;
  std::optional<translationkit::Voice> voice;

  TextToSpeechContent(std::optional<std::string> text = std::nullopt,
                      std::optional<translationkit::Dialect> dialect = std::nullopt,
                      std::optional<Trackable> trackable = std::nullopt,
                      std::optional<translationkit::Voice::Source> preferredSource = std::nullopt)
      : text(std::move(text)),
        dialect(std::move(dialect)),
        trackable(std::move(trackable)),
        preferredSource(preferredSource) {}
  TextToSpeechContent(std::string text, translationkit::Dialect dialect,
                      translationkit::Voice voice,
                      std::optional<Trackable> trackable = std::nullopt)
      : text(std::move(text)),
        dialect(std::move(dialect)),
        trackable(std::move(trackable)),
        voice(voice) {}
};

// Connects speech triggers with the synthesizer: picks the voice for the
// content's dialect, speaks it at the user's volume, keeps the trigger
// informed, falls back to a device voice when an online voice cannot be
// reached, and records the usage. Used on the main thread.
class TextToSpeechController final : public TextToSpeechTriggerDelegate,
                                     public std::enable_shared_from_this<TextToSpeechController> {
 public:
  using ContentFunction = std::function<TextToSpeechContent()>;

  // The data source and tracker are the environment's, which outlives the
  // controller; a press reads them through the current environment.
  TextToSpeechController(translationkit::DialectConfigurationDataSource& dataSource,
                         std::shared_ptr<speechkit::SpeechSynthesizer> synthesizer,
                         UserEventTracker& eventTracker);

  void registerTrigger(const std::shared_ptr<TextToSpeechTrigger>& trigger,
                       ContentFunction callback);
  void removeTrigger(const std::shared_ptr<TextToSpeechTrigger>& trigger);

  void triggerPressed(const std::shared_ptr<TextToSpeechTrigger>& trigger) override;
  void triggerDidCancel(const std::shared_ptr<TextToSpeechTrigger>& trigger) override;

  void speak(const speechkit::Utterance& utterance,
             speechkit::SpeechSynthesizer::DownloadFinished downloadFinished,
             speechkit::SpeechSynthesizer::PlaybackStarted playbackStarted,
             speechkit::SpeechSynthesizer::PlaybackFinished playbackFinished);
  void cancelSpeech();

  const std::shared_ptr<speechkit::SpeechSynthesizer>& synthesizer() const { return synthesizer_; }
  std::shared_ptr<TextToSpeechTrigger> currentTrigger() const { return currentTrigger_; }

  // Whether a speech failure is a network failure worth a device voice: the
  // transport's errors, but never a cancellation.
  static bool isNetworkFailure(const platform::Error& error);

 private:
  void speakForTrigger(const std::shared_ptr<TextToSpeechTrigger>& trigger, const std::string& text,
                       const translationkit::Dialect::Configuration& configuration,
                       std::optional<translationkit::Dialect::Configuration> fallback);

  translationkit::DialectConfigurationDataSource& dataSource_;
  std::shared_ptr<speechkit::SpeechSynthesizer> synthesizer_;
  UserEventTracker& eventTracker_;
  std::map<std::string, ContentFunction> callbacks_;
  std::shared_ptr<TextToSpeechTrigger> currentTrigger_;
};

}  // namespace sharedappkit
