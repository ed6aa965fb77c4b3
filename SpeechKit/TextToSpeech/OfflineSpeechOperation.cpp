/*
 * Turns an utterance into speech by a device voice. main() runs on the queue's thread, makes the
 * synthesizer, picks the voice, rate and volume, and posts the actual speaking to the main run
 * loop. The synthesizer then reports back through the delegate methods, which pass start and range
 * on to the caller's blocks and write finished at an end of speech. cancel() ends the operation
 * first and silences the synthesizer from the main run loop, so the synthesizer pointer is shared
 * between threads under the mutex.
 */
#include "SpeechKit/TextToSpeech/OfflineSpeechOperation.h"

#include <algorithm>

#include "FoundationKit/Logging/Log.h"
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/speech/EspeakSynthesizer.h"

namespace speechkit {
namespace {

using platform::speech::SpeechVoice;
using platform::speech::VoiceCatalogue;
using platform::speech::VoiceGender;
using translationkit::Voice;

// A voice without a stated gender matches no request, so it can be chosen only by identifier, by
// name or as the language's default.
bool gendersMatch(const SpeechVoice& voice, Voice::Gender requested) {
  if (!voice.gender) return false;
  return (*voice.gender == VoiceGender::male && requested == Voice::Gender::male) ||
         (*voice.gender == VoiceGender::female && requested == Voice::Gender::female);
}

}  // namespace

std::string providerText(const Voice::Provider& provider) {
  std::string text(provider.rawValue());
  if (auto language = provider.appleLanguage())
    text += "(" + std::string(translationkit::rawValue(*language)) + ")";
  return text;
}

OfflineSpeechOperation::OfflineSpeechOperation(Utterance utterance,
                                               DownloadFinished downloadFinished,
                                               PlaybackStartedBlock playbackStartedBlock,
                                               SpeakingRangeBlock speakingRangeBlock,
                                               SynthesizerFactory makeSynthesizer)
    : utterance(std::move(utterance)),
      downloadFinished_(std::move(downloadFinished)),
      playbackStartedBlock_(std::move(playbackStartedBlock)),
      speakingRangeBlock_(std::move(speakingRangeBlock)),
      makeSynthesizer_(std::move(makeSynthesizer)) {}

// Tries the closest match first and accepts voices that are not installed only in the last two
// steps, after every installed candidate has failed.
std::optional<SpeechVoice> OfflineSpeechOperation::selectVoice(const Voice& voice) {
  const VoiceCatalogue& catalogue = VoiceCatalogue::current();
  // This comes before the provider is examined, so an online voice with a mapped identifier can
  // also be spoken by the device. Gender is not compared: a request for Samantha marked male still
  // gets Samantha.
  if (auto identifier = translationkit::appleIdentifier(voice.key)) {
    auto found = catalogue.voiceWithIdentifier(*identifier);
    if (found && found->installed) return found;
  }
  const auto language = voice.provider.appleLanguage();
  // Without a device language there is nothing to narrow the catalogue by, so an online voice not
  // found by identifier ends here.
  if (!language) return std::nullopt;
  const std::string tag = VoiceCatalogue::comparableTag(translationkit::rawValue(*language));
  std::vector<SpeechVoice> voices = catalogue.speechVoices();
  // Both tags go through comparableTag so they are compared in one form. Erasing keeps the
  // catalogue's order, which decides what "first" means below.
  std::erase_if(voices, [&](const SpeechVoice& candidate) {
    return VoiceCatalogue::comparableTag(candidate.language) != tag;
  });
  const std::string_view name = translationkit::rawValue(voice.key);
  auto first = [&](auto&& predicate) -> std::optional<SpeechVoice> {
    auto it = std::find_if(voices.begin(), voices.end(), predicate);
    if (it == voices.end()) return std::nullopt;
    return *it;
  };
  if (auto named = first([&](const SpeechVoice& v) { return v.name == name && v.installed; }))
    return named;
  const auto languageDefault = catalogue.voiceForLanguage(translationkit::rawValue(*language));
  // The default is passed over when its gender differs. For Alex, male and not installed, with
  // Samantha as the en-US default, the next step gives the first installed male voice, Fred.
  if (languageDefault && languageDefault->installed && gendersMatch(*languageDefault, voice.gender))
    return languageDefault;
  if (auto matching =
          first([&](const SpeechVoice& v) { return v.installed && gendersMatch(v, voice.gender); }))
    return matching;
  if (auto named = first([&](const SpeechVoice& v) { return v.name == name; })) return named;
  // The last resort ignores both gender and installation, and is absent when the language has no
  // default.
  return languageDefault;
}

// Maps the utterance's range linearly onto the device's range, so the two minimums and the two
// maximums meet. With 0.0 giving 0.1 and 1.0 giving 0.7, a rate of 0.5 gives 0.1 + 0.5 * 0.6 =
// 0.4. An absent rate stays absent.
std::optional<float> OfflineSpeechOperation::platformRate(std::optional<double> rate) {
  if (!rate) return std::nullopt;
  const AppleTTSConfiguration scale;
  const double span = Utterance::maximumSpeechRate - Utterance::minimumSpeechRate;
  return static_cast<float>(scale.minimumSpeechRate() +
                            (*rate - Utterance::minimumSpeechRate) / span *
                                (scale.maximumSpeechRate() - scale.minimumSpeechRate()));
}

std::shared_ptr<platform::speech::Synthesizer> OfflineSpeechOperation::synthesizer() const {
  std::lock_guard lock(mutex_);
  return synthesizer_;
}

std::shared_ptr<platform::speech::SynthesizerDelegate> OfflineSpeechOperation::asDelegate() {
  // The pointer shares ownership with the operation but points at its delegate base, which
  // shared_from_this() does not return by itself. It throws if no shared_ptr owns the operation.
  return std::shared_ptr<platform::speech::SynthesizerDelegate>(
      shared_from_this(), static_cast<platform::speech::SynthesizerDelegate*>(this));
}

void OfflineSpeechOperation::main() {
  foundationkit::logInfo("Offline Playback " + providerText(utterance.voice.provider), "TTS");
  auto synthesizer = makeSynthesizer_
                         ? makeSynthesizer_()
                         : platform::speech::EspeakSynthesizer::make(configuredSpeechOutput());
  {
    // Stored before anything is posted, so that the block posted by cancel() can find the
    // synthesizer to stop.
    std::lock_guard lock(mutex_);
    synthesizer_ = synthesizer;
  }
  auto platformUtterance = std::make_shared<platform::speech::SpeechUtterance>();
  platformUtterance->speechString = utterance.speechString;
  platformUtterance->rate = platformRate(utterance.rate);
  platformUtterance->volume = static_cast<float>(utterance.normalizedVolume());
  platformUtterance->voice = selectVoice(utterance.voice);
  if (!platformUtterance->voice) {
    foundationkit::logError(providerText(utterance.voice.provider) + " is an invalid TTS voice.",
                            "TTS");
    // eSpeak NG's own voice for the dialect's language, when it has one.
    const std::string language(translationkit::rawValue(utterance.dialect));
    // With no language to fall back on, the operation ends here without calling any block or
    // setting an error, and its queue slot becomes free.
    if (!platform::speech::EspeakVoiceCatalogue::shared().espeakLanguage(language)) {
      setState(State::finished);
      return;
    }
    platformUtterance->voice = SpeechVoice{"", "", language, std::nullopt, true};
  }
  // The posted block holds the operation weakly, so waiting on the main run loop does not keep it
  // alive.
  auto weak = std::weak_ptr<Operation>(weak_from_this());
  platform::dispatch::RunLoop::main().async([weak, synthesizer, platformUtterance] {
    auto self = std::static_pointer_cast<OfflineSpeechOperation>(weak.lock());
    // cancel() sets the flag before posting its own block. Either the flag is seen here and
    // nothing is spoken, or the stop runs after this block and silences what it began.
    if (!self || self->isCancelled()) return;
    // A device voice needs no download, so success is reported straight away, before speaking
    // starts.
    if (self->downloadFinished_) self->downloadFinished_(true, std::nullopt);
    synthesizer->setDelegate(self->asDelegate());
    synthesizer->speak(platformUtterance);
  });
}

void OfflineSpeechOperation::cancel() {
  ConcurrentTTSOperation::cancel();
  auto weak = std::weak_ptr<Operation>(weak_from_this());
  platform::dispatch::RunLoop::main().async([weak] {
    auto self = std::static_pointer_cast<OfflineSpeechOperation>(weak.lock());
    if (!self) return;
    // There is no synthesizer yet when the operation is cancelled before main() has run.
    if (auto synthesizer = self->synthesizer()) {
      // The delegate is removed before the stop, so the stop itself is not reported back to this
      // operation.
      synthesizer->setDelegate({});
      synthesizer->stopSpeaking(true);
    }
  });
}

void OfflineSpeechOperation::synthesizerDidStart(platform::speech::Synthesizer&,
                                                 const platform::speech::SpeechUtterance&) {
  // A cancelled operation no longer reports, also for what was under way.
  platform::dispatch::RunLoop::main().async(
      [weak = weak_from_this(), block = playbackStartedBlock_] {
        auto self = weak.lock();
        // The synthesizer's start report carries no duration, so the block receives none.
        if (self && !self->isCancelled() && block) block(std::nullopt);
      });
}

void OfflineSpeechOperation::synthesizerDidFinish(platform::speech::Synthesizer&,
                                                  const platform::speech::SpeechUtterance&) {
  setState(State::finished);
}

void OfflineSpeechOperation::synthesizerDidPause(platform::speech::Synthesizer&,
                                                 const platform::speech::SpeechUtterance&) {
  setState(State::finished);
}

void OfflineSpeechOperation::synthesizerDidContinue(platform::speech::Synthesizer&,
                                                    const platform::speech::SpeechUtterance&) {
  setState(State::finished);
}

void OfflineSpeechOperation::synthesizerDidCancel(platform::speech::Synthesizer&,
                                                  const platform::speech::SpeechUtterance&) {
  // Reached when the synthesizer cancels by itself; unlike cancel(), this leaves the error unset.
  setState(State::finished);
}

void OfflineSpeechOperation::synthesizerWillSpeakRange(platform::speech::Synthesizer&,
                                                       platform::speech::SpeechRange range,
                                                       const platform::speech::SpeechUtterance&) {
  // The range is copied into the block, while the utterance reference is not kept past this call.
  platform::dispatch::RunLoop::main().async(
      [weak = weak_from_this(), block = speakingRangeBlock_, range] {
        auto self = weak.lock();
        if (self && !self->isCancelled() && block) block(range);
      });
}

}  // namespace speechkit
