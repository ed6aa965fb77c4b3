/*
 * Runs a recognition session by passing events between a session model and a socket connection.
 * startRecognition sets up a new encoder and connection; appendAudioPCMBuffer then pushes audio
 * through the encoder to send, and received bytes go through the response parser to the model.
 * finish and cancel only tell the model, whose delegate calls end the request, close the
 * connection or pass results to the service's own delegate. One mutex guards the changing fields.
 * It is released before calls on the model, connection or delegate, since such a call may come
 * back here and lock it again.
 */
#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"

#include <utility>

#include "FoundationKit/Configuration/Configuration.h"
#include "SpeechKit/Online/SocketConnection.h"
#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/dispatch/NotificationCenter.h"

namespace speechkit {

namespace {

platform::Error serviceError(SpeechRecognitionServiceError::Code code) {
  return speechRecognitionServiceError(code);
}

}  // namespace

std::shared_ptr<QuorvexOnlineSpeechRecognitionService> QuorvexOnlineSpeechRecognitionService::make(
    translationkit::Dialect dialect, SpeechSocketConfiguration config, SocketMaker makeSocket) {
  const auto& asr = dialect.asr();
  // A dialect without asr has no map to search, so a default iterator stands in, and the test
  // below checks asr before it compares iterators.
  const auto entry =
      asr ? asr->find(translationkit::Asr::Provider::quorvexOnline) : decltype(asr->end()){};
  if (!asr || entry == asr->end()) {
    throw serviceError(SpeechRecognitionServiceError::Code::dialectNotSupported);
  }
  // An empty host is not an error here; it surfaces in startRecognition, which then makes no
  // socket.
  std::string host;
  if (config.defaultHost()) {
    host = *config.defaultHost();
  } else if (const auto configuration = foundationkit::Configuration::current()) {
    host = configuration->text("speechRecognition.host").value_or("");
  }
  // Copied out now because entry points into dialect, which is moved in the next statement.
  const translationkit::AsrKey key = entry->second.key;
  return std::shared_ptr<QuorvexOnlineSpeechRecognitionService>(
      new QuorvexOnlineSpeechRecognitionService(std::move(dialect), key, std::move(config),
                                                std::move(host), std::move(makeSocket)));
}

std::shared_ptr<QuorvexOnlineSpeechRecognitionService> QuorvexOnlineSpeechRecognitionService::make(
    translationkit::Dialect dialect, SpeechSocketConfiguration config) {
  return make(std::move(dialect), std::move(config),
              [](const std::string& label, const std::string& host, int64_t port,
                 bool useSSL) -> std::shared_ptr<StreamConnection> {
                return SocketConnection::connect(label, host, port, useSSL);
              });
}

QuorvexOnlineSpeechRecognitionService::QuorvexOnlineSpeechRecognitionService(
    translationkit::Dialect dialect, translationkit::AsrKey asrKey,
    SpeechSocketConfiguration config, std::string host, SocketMaker makeSocket)
    : asrKey_(asrKey),
      config_(std::move(config)),
      host_(std::move(host)),
      makeSocket_(std::move(makeSocket)),
      dialect_(std::move(dialect)) {}

std::shared_ptr<SpeechRecognizerModel> QuorvexOnlineSpeechRecognitionService::model() {
  std::lock_guard lock(mutex_);
  // Built on first use, because weak_from_this is still empty in the constructor. The model is
  // handed weak pointers, so this call gives it no ownership of the service that holds it.
  if (!model_) model_ = SpeechRecognizerModel::make(weak_from_this(), weak_from_this());
  return model_;
}

std::shared_ptr<SpeechSocketConnection> QuorvexOnlineSpeechRecognitionService::connection() const {
  std::lock_guard lock(mutex_);
  return connection_;
}

void QuorvexOnlineSpeechRecognitionService::setNextBoundary(std::optional<std::string> boundary) {
  std::lock_guard lock(mutex_);
  nextBoundary_ = std::move(boundary);
}

bool QuorvexOnlineSpeechRecognitionService::cancelled() const {
  // model() may have to create the model and so is not const. It takes the mutex itself and must
  // not be called with the mutex held.
  return const_cast<QuorvexOnlineSpeechRecognitionService*>(this)->model()->state() ==
         SpeechRecognizerModel::State::cancelled;
}

bool QuorvexOnlineSpeechRecognitionService::hasSpeech() const {
  return const_cast<QuorvexOnlineSpeechRecognitionService*>(this)->model()->hasSpeech();
}

bool QuorvexOnlineSpeechRecognitionService::done() const {
  return const_cast<QuorvexOnlineSpeechRecognitionService*>(this)->model()->done();
}

translationkit::Dialect QuorvexOnlineSpeechRecognitionService::dialect() const {
  std::lock_guard lock(mutex_);
  return dialect_;
}

std::shared_ptr<SpeechRecognitionServiceDelegate>
QuorvexOnlineSpeechRecognitionService::recognitionServiceDelegate() const {
  std::lock_guard lock(mutex_);
  // Returns null once the delegate is gone, and callers then drop the event.
  return delegate_.lock();
}

void QuorvexOnlineSpeechRecognitionService::setRecognitionServiceDelegate(
    std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// Starts a session in a fixed order: model, fresh encoder and parser, closing of the old
// connection, new connection, first send. The contextual strings, partial-results flag and task
// hint are not used.
void QuorvexOnlineSpeechRecognitionService::startRecognition(const std::vector<std::string>&, bool,
                                                             SpeechRecognizableTaskHint) {
  std::shared_ptr<SpeechRecognizerModel> model = this->model();
  model->started();
  std::shared_ptr<SpeechSocketConnection> previous;
  std::optional<std::string> boundary;
  std::string label;
  {
    std::lock_guard lock(mutex_);
    // A new encoder and a reset parser keep leftovers of the previous session out of this one.
    pcmEncoder_ = std::make_shared<PCMEncoder>();
    responseParser_.reset();
    previous = connection_;
    // The exchange clears the preset boundary, so it applies to one connection only.
    boundary = std::exchange(nextBoundary_, std::nullopt);
    label = "quorvex-" + std::string(translationkit::rawValue(dialect_.language()));
  }
  // The local copy keeps the old connection alive so that it can be closed after the lock is
  // released.
  if (previous) previous->close();

  // A missing maker, an empty host and a maker that returns null all end the same way, with no
  // connection and a couldNotInitialize error below.
  std::shared_ptr<StreamConnection> socket =
      makeSocket_ && !host_.empty() ? makeSocket_(label, host_, config_.port(), config_.useSSL())
                                    : nullptr;
  std::shared_ptr<SpeechSocketConnection> connection =
      socket ? SpeechSocketConnection::make(host_, asrKey_, config_, socket, boundary) : nullptr;
  {
    std::lock_guard lock(mutex_);
    // Also stored when null, so that later audio is dropped instead of going to the closed
    // connection.
    connection_ = connection;
  }
  if (!connection) {
    model->cancelWithError(ASRError::recoverable(
        serviceError(SpeechRecognitionServiceError::Code::couldNotInitialize)));
    return;
  }
  // Set before the first send, so that events caused by sending already have a receiver.
  connection->setDelegate(weak_from_this());
  try {
    // No audio and not final: this send begins the request, and audio follows through send below.
    connection->send(std::nullopt, false);
  } catch (const platform::Error& error) {
    model->cancelWithError(ASRError::recoverable(error));
  }
  platform::dispatch::NotificationCenter::defaultCenter()->post(
      quorvexOnlineSpeechRecognitionServiceStartedRecognition());
}

void QuorvexOnlineSpeechRecognitionService::appendAudioPCMBuffer(
    const platform::audio::PcmBuffer& buffer) {
  std::shared_ptr<PCMEncoder> encoder;
  {
    std::lock_guard lock(mutex_);
    // The shared copy keeps this encoder alive even if startRecognition replaces it on another
    // thread meanwhile.
    encoder = pcmEncoder_;
  }
  // Audio that comes before the first startRecognition is dropped.
  if (!encoder) return;
  std::weak_ptr<QuorvexOnlineSpeechRecognitionService> weakSelf = weak_from_this();
  // The callback holds the service weakly, so an encoder that outlives it does not keep it alive,
  // and late chunks are ignored.
  encoder->encodeBuffer(buffer, [weakSelf](std::span<const uint8_t> chunk) {
    if (auto self = weakSelf.lock()) self->send(chunk);
  });
}

void QuorvexOnlineSpeechRecognitionService::send(std::span<const uint8_t> audioChunk) {
  std::shared_ptr<SpeechSocketConnection> connection = this->connection();
  if (!connection) return;
  try {
    connection->send(audioChunk, false);
  } catch (const platform::Error& error) {
    // A failed send ends the session through the model, since the audio caller gets no result.
    model()->cancelWithError(ASRError::recoverable(error));
  }
}

void QuorvexOnlineSpeechRecognitionService::speechDetected() { model()->speechDetected(); }
void QuorvexOnlineSpeechRecognitionService::cancel() { model()->cancel(); }
void QuorvexOnlineSpeechRecognitionService::finish() { model()->finalize(); }

std::optional<platform::Error>
QuorvexOnlineSpeechRecognitionService::finalizeSpeechRecognitionService(SpeechRecognitionService&) {
  // The closing send has no audio but is marked final. A failure is returned to the model instead
  // of being reported to it by a call, as the model is the caller here.
  std::shared_ptr<SpeechSocketConnection> connection = this->connection();
  if (!connection) return serviceError(SpeechRecognitionServiceError::Code::couldNotInitialize);
  try {
    connection->send(std::nullopt, true);
  } catch (const platform::Error& error) {
    return error;
  }
  return std::nullopt;
}

void QuorvexOnlineSpeechRecognitionService::resetSpeechRecognitionService(
    SpeechRecognitionService&) {
  std::shared_ptr<SpeechSocketConnection> connection = this->connection();
  if (!connection) return;
  // The delegate is removed first, so that closing does not come back as a connection failure.
  connection->setDelegate({});
  connection->close();
}

void QuorvexOnlineSpeechRecognitionService::speechRecognitionService(SpeechRecognitionService&,
                                                                     const ASRError& error) {
  // The model's events are passed on with this service as the sender, in place of the service
  // argument.
  if (auto delegate = recognitionServiceDelegate())
    delegate->speechRecognitionService(*this, error);
}

void QuorvexOnlineSpeechRecognitionService::speechRecognitionService(
    SpeechRecognitionService&, const Transcription& receivedTranscription) {
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionService(*this, receivedTranscription);
  }
}

void QuorvexOnlineSpeechRecognitionService::speechRecognitionServiceSessionComplete(
    SpeechRecognitionService&, const std::optional<Transcription>& bestTranscription,
    const TranslationResultPtr& translation) {
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionServiceSessionComplete(*this, bestTranscription, translation);
  }
}

void QuorvexOnlineSpeechRecognitionService::connection(StreamConnection&,
                                                       const platform::Error& didFailWithError) {
  const StreamConnectionError* kind = asStreamConnectionError(didFailWithError);
  // The end of the stream cancels the session without an error. Other errors, including those that
  // are not a StreamConnectionError, are wrapped as connectionFailed.
  if (kind && kind->code == StreamConnectionError::Code::endOfStream) {
    model()->cancel();
    return;
  }
  model()->cancelWithError(ASRError::recoverable(
      SpeechRecognitionServiceError::connectionFailed(didFailWithError).toError()));
}

// On main, where socket events arrive.
void QuorvexOnlineSpeechRecognitionService::connection(StreamConnection&,
                                                       std::span<const uint8_t> didReceive) {
  // Bytes that arrive after cancellation are not even parsed.
  if (cancelled()) return;
  std::optional<QueryResult> latest;
  bool final = false;
  std::optional<std::string> failure;
  {
    // The parser's state is copied out under the lock, so that the model can be called without it.
    std::lock_guard lock(mutex_);
    responseParser_.parse(didReceive);
    latest = responseParser_.latestResult();
    final = responseParser_.finalResponseReceived();
    failure = responseParser_.failure();
  }
  std::shared_ptr<SpeechRecognizerModel> model = this->model();
  // A failure outranks a result or final mark found in the same bytes, and neither is delivered.
  if (failure) {
    model->cancelWithError(ASRError::recoverable(
        SpeechRecognitionServiceError::connectionFailed(platform::Error::text(*failure))
            .toError()));
    return;
  }
  if (latest) {
    // A result without a best transcription is skipped, and its translation with it.
    if (const auto best = latest->bestTranscription()) {
      model->received(best->transcription(), latest->translation);
    }
  }
  // Comes after received, so that a transcription in the last bytes reaches the model before it is
  // finalized.
  if (final) {
    model->finalize();
    model->finalResponseReceived();
  }
}

}  // namespace speechkit
