/*
 * Turns an utterance into operations on a queue that runs one at a time. A device voice takes a
 * single operation; an online voice takes a retrieval and a playback that depends on it. Each
 * request first cancels what is queued, and the completion blocks go through onMain, so the
 * caller's end callbacks run on the main queue.
 */
#include "SpeechKit/TextToSpeech/SpeechSynthesizer.h"

#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"
#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"
#include "platform/dispatch/RunLoop.h"

namespace speechkit {
namespace {

using platform::dispatch::RunLoop;

// A completion that reads the operation when the main-queue block runs. It
// holds the operation weakly: the operation keeps its completion block.
template <typename Op, typename Body>
platform::dispatch::Task onMain(const std::shared_ptr<Op>& operation, Body body) {
  return [weak = std::weak_ptr<Op>(operation), body = std::move(body)] {
    auto self = weak.lock();
    if (!self) return;
    // The posted block holds the operation strongly, so its state and error can still be read
    // after the queue has let go of it.
    RunLoop::main().async([self, body] { body(*self); });
  };
}

}  // namespace

SpeechSynthesizer::SpeechSynthesizer(foundationkit::TranslationApp application,
                                     foundationkit::DeviceInfo deviceInfo,
                                     std::optional<QuorvexTTS::Configuration> quorvex,
                                     Devices devices)
    : quorvexConfiguraiton_(std::move(quorvex)),
      application_(std::move(application)),
      deviceInfo_(std::move(deviceInfo)),
      devices_(std::move(devices)) {}

SpeechSynthesizer::~SpeechSynthesizer() = default;

platform::dispatch::OperationQueue& SpeechSynthesizer::operationQueue() {
  // The lock covers only the making of the queue. The reference stays good after it, as the queue
  // is not replaced once made.
  std::lock_guard lock(mutex_);
  if (!operationQueue_) {
    operationQueue_ = std::make_unique<platform::dispatch::OperationQueue>();
    operationQueue_->setMaxConcurrentOperationCount(1);
  }
  return *operationQueue_;
}

void SpeechSynthesizer::cancelSpeaking() { operationQueue().cancelAllOperations(); }

void SpeechSynthesizer::speak(const Utterance& utterance, DownloadFinished downloadFinished,
                              PlaybackStarted playbackStarted, PlaybackFinished playbackFinished,
                              SpeakingRangeBlock speakingRangeBlock) {
  // Comes before every early return, so a request that cannot be spoken still silences the one
  // before.
  cancelSpeaking();
  auto& queue = operationQueue();
  if (utterance.voice.provider.isApple()) {
    auto operation = std::make_shared<OfflineSpeechOperation>(
        utterance, std::move(downloadFinished), std::move(playbackStarted),
        std::move(speakingRangeBlock), devices_.makeSynthesizer);
    operation->setCompletionBlock(
        onMain(operation, [finished = std::move(playbackFinished)](OfflineSpeechOperation&) {
          // The operation is not asked for an error, so a device voice that was cancelled also
          // ends with none.
          if (finished) finished(std::nullopt);
        }));
    queue.addOperation(operation);
    return;
  }
  // Without a configuration an online request ends here, and none of its callbacks is called.
  if (!quorvexConfiguraiton_) return;
  auto provider = std::make_shared<QuorvexTTS>(*quorvexConfiguraiton_);
  auto retrieval =
      std::make_shared<RetreiveAudioFileOperation>(utterance, provider, application_, deviceInfo_);
  retrieval->setCompletionBlock(onMain(
      retrieval, [finished = std::move(downloadFinished)](RetreiveAudioFileOperation& operation) {
        if (finished)
          finished(operation.state() == ConcurrentTTSOperation::State::cached, operation.error());
      }));
  // Playback gets the retrieval itself, since the file to play is known only once that has ended.
  auto playback = std::make_shared<PlayAudioFileOperation>(retrieval, std::move(playbackStarted),
                                                           devices_.output);
  playback->setCompletionBlock(
      onMain(playback, [finished = std::move(playbackFinished)](PlayAudioFileOperation& operation) {
        if (finished) finished(operation.error());
      }));
  // Set before either is queued, as the queue may start an operation at once. A failed retrieval
  // still lets playback run, which then reports its own error.
  playback->addDependency(retrieval);
  playback->setVolume(utterance.normalizedVolume());
  queue.addOperation(retrieval);
  queue.addOperation(playback);
}

}  // namespace speechkit
