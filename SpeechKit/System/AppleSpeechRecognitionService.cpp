/*
 * Runs speech recognition for one dialect on the platform's recognizer. startRecognition() asks
 * for authorization; the answer sets up a recognizer, a request and a task. Audio is then appended
 * to the request, and results go from the task into the model, while the delegate methods at the
 * end close the session or pass news to the outer delegate. generation_ and task_ tell a live
 * session from one that was reset while an answer or a task was under way. mutex_ guards the
 * session's members, and the request, the task and the outer delegate are called with it released.
 */
#include "SpeechKit/System/AppleSpeechRecognitionService.h"

#include <utility>

#include "SpeechKit/System/SystemRecognizers.h"

namespace speechkit {

namespace speech = platform::speech;

namespace {

platform::Error serviceError(SpeechRecognitionServiceError::Code code) {
  return speechRecognitionServiceError(code);
}

ASRError recoverable(SpeechRecognitionServiceError::Code code) {
  return ASRError::recoverable(serviceError(code));
}

speech::TaskHint platformHint(SpeechRecognizableTaskHint hint) {
  switch (hint) {
    case SpeechRecognizableTaskHint::dictation:
      return speech::TaskHint::dictation;
    case SpeechRecognizableTaskHint::search:
      return speech::TaskHint::search;
    case SpeechRecognizableTaskHint::confirmation:
      return speech::TaskHint::confirmation;
    // Breaks out to the return below, which also catches a value outside the enumerators.
    case SpeechRecognizableTaskHint::unspecified:
      break;
  }
  return speech::TaskHint::unspecified;
}

// The mean of the segments' confidences, summed in order; 0 without any.
float meanConfidence(const std::vector<speech::TranscriptionSegment>& segments) {
  // Without this an empty list would divide 0 by 0 and give NaN. Otherwise confidences of 0.5 and
  // 0.7, for example, give 0.6.
  if (segments.empty()) return 0;
  float sum = 0;
  for (const auto& segment : segments) sum += segment.confidence;
  return sum / static_cast<float>(segments.size());
}

}  // namespace

std::shared_ptr<AppleSpeechRecognitionService> AppleSpeechRecognitionService::make(
    translationkit::Dialect dialect, bool requiresOnDeviceRecognition) {
  return make(std::move(dialect), requiresOnDeviceRecognition, systemRecognizers());
}

std::shared_ptr<AppleSpeechRecognitionService> AppleSpeechRecognitionService::make(
    translationkit::Dialect dialect, bool requiresOnDeviceRecognition,
    std::shared_ptr<speech::RecognizerSystem> recognizers) {
  // The dialect needs recognition data, an entry for this provider and a locale the recognizers
  // support. Each miss throws the same error, so the caller cannot tell them apart. These failures
  // are thrown, while those after startRecognition() reach the model.
  const auto& asr = dialect.asr();
  if (!asr) throw serviceError(SpeechRecognitionServiceError::Code::dialectNotSupported);
  const auto entry = asr->find(translationkit::Asr::Provider::apple);
  if (entry == asr->end())
    throw serviceError(SpeechRecognitionServiceError::Code::dialectNotSupported);
  // Takes its own copy of the key, since the dialect it was found in is moved from below.
  std::string locale(translationkit::rawValue(entry->second.key));
  if (!recognizers || !recognizers->supportsLocale(locale))
    throw serviceError(SpeechRecognitionServiceError::Code::dialectNotSupported);
  return std::shared_ptr<AppleSpeechRecognitionService>(new AppleSpeechRecognitionService(
      std::move(dialect), std::move(locale), requiresOnDeviceRecognition, std::move(recognizers)));
}

AppleSpeechRecognitionService::AppleSpeechRecognitionService(
    translationkit::Dialect dialect, std::string locale, bool requiresOnDeviceRecognition,
    std::shared_ptr<speech::RecognizerSystem> recognizers)
    : dialect_(std::move(dialect)),
      locale_(std::move(locale)),
      requiresOnDeviceRecognition_(requiresOnDeviceRecognition),
      recognizers_(std::move(recognizers)) {}

// The model is made on first use because weak_from_this() is empty until a shared_ptr owns the
// service, which rules out the constructor. It gets weak pointers as the service owns the model,
// and strong ones would keep both alive. The lock makes concurrent first callers share one model,
// so call this without holding mutex_.
std::shared_ptr<SpeechRecognizerModel> AppleSpeechRecognitionService::model() {
  std::lock_guard lock(mutex_);
  if (!model_) model_ = SpeechRecognizerModel::make(weak_from_this(), weak_from_this());
  return model_;
}

// model() is not const because it may create the model, hence the cast here and in the next two
// getters. Merely asking can therefore bring the model into being.
bool AppleSpeechRecognitionService::cancelled() const {
  return const_cast<AppleSpeechRecognitionService*>(this)->model()->state() ==
         SpeechRecognizerModel::State::cancelled;
}

bool AppleSpeechRecognitionService::hasSpeech() const {
  return const_cast<AppleSpeechRecognitionService*>(this)->model()->hasSpeech();
}

bool AppleSpeechRecognitionService::done() const {
  return const_cast<AppleSpeechRecognitionService*>(this)->model()->done();
}

// Both codes of a pair must match. 203 over 202 is recoverable; 4 over 16 is unrecoverable and
// wrapped as a failed connection. Anything else, such as 203 over another code or an error with
// nothing underneath, is unrecoverable and passed on as it is.
ASRError AppleSpeechRecognitionService::toASRError(const platform::Error& error) {
  const platform::Error* underlying = speech::underlyingError(error);
  if (underlying) {
    if (error.code() == 203 && underlying->code() == 202) return ASRError::recoverable(error);
    if (error.code() == 4 && underlying->code() == 16)
      return ASRError::unrecoverable(
          SpeechRecognitionServiceError::connectionFailed(error).toError());
  }
  return ASRError::unrecoverable(error);
}

void AppleSpeechRecognitionService::startRecognition(
    const std::vector<std::string>& contextualStrings, bool shouldReportPartialResults,
    SpeechRecognizableTaskHint taskHint) {
  model()->started();
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // Numbers this session so that a late answer can be recognized. If this start gets 1 and a
    // reset then raises the count to 2, the answer that still carries 1 is dropped.
    generation = ++generation_;
  }
  // The handler holds the service strongly, so it lives until the answer comes. The strings are
  // copied because the caller's vector may be gone by then.
  recognizers_->requestAuthorization([self = shared_from_this(), generation, contextualStrings,
                                      shouldReportPartialResults, taskHint](int64_t status) {
    // An answer that comes after the session was ended or replaced starts
    // nothing: its task would feed the next session's model.
    if (!self->isCurrent(generation)) return;
    switch (status) {
      // The one answer that goes on. Any other value, known or not, ends the session with a
      // recoverable error.
      case 3:
        self->startAuthorizedRecognition(contextualStrings, shouldReportPartialResults, taskHint);
        return;
      case 0:
        self->model()->cancelWithError(
            recoverable(SpeechRecognitionServiceError::Code::authorizationNotDetermined));
        return;
      case 1:
        self->model()->cancelWithError(
            recoverable(SpeechRecognitionServiceError::Code::authorizationDenied));
        return;
      case 2:
        self->model()->cancelWithError(
            recoverable(SpeechRecognitionServiceError::Code::authorizationRestricted));
        return;
      default:
        self->model()->cancelWithError(
            recoverable(SpeechRecognitionServiceError::Code::futureUndefined));
        return;
    }
  });
}

void AppleSpeechRecognitionService::startAuthorizedRecognition(
    const std::vector<std::string>& contextualStrings, bool shouldReportPartialResults,
    SpeechRecognizableTaskHint taskHint) {
  std::shared_ptr<speech::Recognizer> recognizer = recognizers_->make(locale_);
  if (!recognizer) {
    model()->cancelWithError(recoverable(SpeechRecognitionServiceError::Code::couldNotInitialize));
    return;
  }
  auto request = std::make_shared<speech::RecognitionRequest>();
  request->contextualStrings = contextualStrings;
  request->taskHint = platformHint(taskHint);
  // The first contextual string doubles as the interaction identifier; without strings the field
  // keeps its default.
  if (!contextualStrings.empty()) request->interactionIdentifier = contextualStrings.front();
  request->shouldReportPartialResults = shouldReportPartialResults;
  request->requiresOnDeviceRecognition = requiresOnDeviceRecognition_;

  // Held weakly: the service owns the task, and a task outliving its
  // service has nobody to tell.
  std::shared_ptr<speech::RecognitionTask> task = recognizer->recognitionTask(
      request, [weak = weak_from_this()](const std::optional<speech::RecognitionResult>& result,
                                         const std::optional<platform::Error>& error) {
        if (auto self = weak.lock()) self->handleResult(result, error);
      });
  {
    // Stored before the checks below, so that a reset from here on finds the task and can cancel
    // it.
    std::lock_guard lock(mutex_);
    task_ = task;
  }
  if (!task) {
    model()->cancelWithError(recoverable(SpeechRecognitionServiceError::Code::couldNotInitialize));
    return;
  }
  // A task can come back already failed. Its error is reported as recoverable here, without going
  // through toASRError().
  if (std::optional<platform::Error> error = task->error()) {
    model()->cancelWithError(ASRError::recoverable(std::move(*error)));
    return;
  }
  // The local task keeps its object alive, so no later task can have the same address and
  // comparing pointers is enough. A reset leaves task_ empty, and a newer start puts another task
  // there.
  std::lock_guard lock(mutex_);
  // A reset that came meanwhile ended this session: its request takes no
  // audio.
  if (task_ != task) return;
  recognizer_ = std::move(recognizer);
  request_ = std::move(request);
}

void AppleSpeechRecognitionService::handleResult(
    const std::optional<speech::RecognitionResult>& result,
    const std::optional<platform::Error>& error) {
  std::shared_ptr<SpeechRecognizerModel> model = this->model();
  // A result takes precedence when an error comes along with it. Partial and final results both go
  // through received(), and a final one then also closes the response.
  if (result) {
    const auto& best = result->bestTranscription;
    model->received(Transcription{best.formattedString, meanConfidence(best.segments)}, nullptr);
    if (result->isFinal) model->finalResponseReceived();
  } else if (error) {
    model->cancelWithError(toASRError(*error));
  } else {
    // Neither a result nor an error still has to end the session, or the model would go on
    // waiting.
    model->cancelWithError(recoverable(SpeechRecognitionServiceError::Code::couldNotInitialize));
  }
}

void AppleSpeechRecognitionService::appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) {
  // The request is copied out under the lock and used outside it. With no request, as before the
  // first set-up or after a reset, the buffer is dropped.
  std::shared_ptr<speech::RecognitionRequest> request = this->request();
  if (request) request->append(buffer);
}

bool AppleSpeechRecognitionService::isCurrent(uint64_t generation) const {
  std::lock_guard lock(mutex_);
  return generation_ == generation;
}

std::shared_ptr<speech::RecognitionRequest> AppleSpeechRecognitionService::request() const {
  std::lock_guard lock(mutex_);
  return request_;
}

// These three speak only to the model. The request and the task are ended in
// finalizeSpeechRecognitionService() and resetSpeechRecognitionService().
void AppleSpeechRecognitionService::speechDetected() { model()->speechDetected(); }
void AppleSpeechRecognitionService::cancel() { model()->cancel(); }
void AppleSpeechRecognitionService::finish() { model()->finalize(); }

std::shared_ptr<SpeechRecognitionServiceDelegate>
AppleSpeechRecognitionService::recognitionServiceDelegate() const {
  std::lock_guard lock(mutex_);
  // The caller gets a strong pointer that keeps the delegate alive during its call, or null once
  // it is gone, in which case the news is dropped.
  return delegate_.lock();
}

void AppleSpeechRecognitionService::setRecognitionServiceDelegate(
    std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::pair<std::shared_ptr<speech::RecognitionRequest>, std::shared_ptr<speech::RecognitionTask>>
AppleSpeechRecognitionService::session() const {
  // Copies both under one lock so that callers can use them after it is released. task_ is set
  // before request_, so a task may come without a request and each needs its own check.
  std::lock_guard lock(mutex_);
  return {request_, task_};
}

std::optional<platform::Error> AppleSpeechRecognitionService::finalizeSpeechRecognitionService(
    SpeechRecognitionService&) {
  auto [request, task] = session();
  // Ends the audio and lets the task finish. The members and generation_ stay as they are, so
  // results still to come reach the model.
  if (request) request->endAudio();
  if (task) task->finish();
  return std::nullopt;
}

void AppleSpeechRecognitionService::resetSpeechRecognitionService(SpeechRecognitionService&) {
  // The session is ended before the lock is taken: should cancel() report back at once,
  // handleResult() would need mutex_ through model().
  auto [request, task] = session();
  if (request) request->endAudio();
  if (task) task->cancel();
  std::lock_guard lock(mutex_);
  // Makes an authorization answer still on its way out of date; clearing task_ does the same for a
  // set-up that is half done.
  ++generation_;
  recognizer_.reset();
  request_.reset();
  task_.reset();
}

// This and the two methods below pass *this on in place of the service they were given, so the
// outer delegate sees this object as the sender.
void AppleSpeechRecognitionService::speechRecognitionService(SpeechRecognitionService&,
                                                             const ASRError& error) {
  if (auto delegate = recognitionServiceDelegate())
    delegate->speechRecognitionService(*this, error);
}

void AppleSpeechRecognitionService::speechRecognitionService(
    SpeechRecognitionService&, const Transcription& receivedTranscription) {
  if (auto delegate = recognitionServiceDelegate())
    delegate->speechRecognitionService(*this, receivedTranscription);
}

void AppleSpeechRecognitionService::speechRecognitionServiceSessionComplete(
    SpeechRecognitionService&, const std::optional<Transcription>& bestTranscription,
    const TranslationResultPtr& translation) {
  if (auto delegate = recognitionServiceDelegate())
    delegate->speechRecognitionServiceSessionComplete(*this, bestTranscription, translation);
}

}  // namespace speechkit
