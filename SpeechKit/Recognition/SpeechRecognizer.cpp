/*
 * Builds an ordered list of recognition services and drives it as if it were one service. Caller
 * operations go to the front of `editable_`, and the services report back here because the
 * recognizer is their delegate. A recoverable failure removes the front entry and starts the next
 * one; a failure that ends the attempt copies `backup_` over `editable_` and goes on to the outer
 * delegate. `mutex_` guards the lists, the dialect and the delegate, and is released before a
 * service or delegate is called.
 */
#include "SpeechKit/Recognition/SpeechRecognizer.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace speechkit {

namespace {

platform::Error dialectNotSupported() {
  return speechRecognitionServiceError(SpeechRecognitionServiceError::Code::dialectNotSupported);
}

}  // namespace

// The order comes from three steps: online first, then the system service before or after it, then
// the additional ones in front of everything. With online O, system S at the front and additional
// A and B, the list goes from [O] to [S, O] to [A, B, S, O]. Since the first entry is the one used
// first, additional services take precedence over both made ones.
RecognitionServices makeRecognitionServices(const translationkit::Dialect& dialect,
                                            const SpeechSocketConfiguration& config,
                                            bool withOnline, SystemServicePlacement system,
                                            const RecognitionServiceMakers& makers,
                                            const std::optional<RecognitionServices>& additional,
                                            bool requiresOnDeviceRecognition) {
  RecognitionServices services;
  if (withOnline && makers.online) {
    auto online = makers.online(dialect, config);
    // A maker can succeed and still hand over a null pointer; both conditions keep nulls out of
    // the list, whose entries are later called without a check.
    if (online.isSuccess() && *online.value()) services.push_back(*online.value());
  }
  if (makers.system) {
    auto made = makers.system(dialect, requiresOnDeviceRecognition);
    if (made.isSuccess() && *made.value()) {
      std::shared_ptr<SpeechRecognitionService> service = *made.value();
      // `unused` matches neither branch, so the service made above is dropped on leaving the
      // block.
      if (system == SystemServicePlacement::front) {
        services.insert(services.begin(), service);
      } else if (system == SystemServicePlacement::back) {
        services.push_back(service);
      }
    }
  }
  if (additional) services.insert(services.begin(), additional->begin(), additional->end());
  // Checked after the additional services are in, so these alone are enough for a valid list even
  // when both makers fail.
  if (services.empty()) throw dialectNotSupported();
  return services;
}

SpeechRecognizer::SpeechRecognizer(translationkit::Dialect dialect)
    : dialect_(std::move(dialect)) {}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::make(
    translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
    RecognitionServices recognizerChain) {
  if (recognizerChain.empty()) throw dialectNotSupported();
  // Plain `new` because the constructor is protected and std::make_shared could not reach it. The
  // shared pointer must exist before init() runs: weak_from_this() gives an empty pointer until
  // then, and the services would have no delegate.
  std::shared_ptr<SpeechRecognizer> recognizer(new SpeechRecognizer(std::move(dialect)));
  recognizer->init(std::move(delegate), std::move(recognizerChain));
  return recognizer;
}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::make(
    translationkit::Dialect dialect, std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
    const SpeechSocketConfiguration& config, ServicePreference servicePreference,
    const RecognitionServiceMakers& makers,
    const std::optional<RecognitionServices>& additionalServices,
    bool requiresOnDeviceRecognition) {
  // Checked before the services are made, so a dialect without recognition entries fails even if
  // additional services were passed.
  if (!dialect.asr() || dialect.asr()->empty()) throw dialectNotSupported();
  SystemServicePlacement system = SystemServicePlacement::unused;
  // With online O and system S, the preferences give [O] for `onlineOnly`, [S] for `systemOnly`,
  // [S, O] for `preferSystem` and [O, S] for `preferOnline`. `systemOnly` shares the front
  // placement; what sets it apart is the false `withOnline` argument below.
  switch (servicePreference) {
    case ServicePreference::onlineOnly:
      break;
    case ServicePreference::systemOnly:
    case ServicePreference::preferSystem:
      system = SystemServicePlacement::front;
      break;
    case ServicePreference::preferOnline:
      system = SystemServicePlacement::back;
      break;
  }
  RecognitionServices services =
      makeRecognitionServices(dialect, config, servicePreference != ServicePreference::systemOnly,
                              system, makers, additionalServices, requiresOnDeviceRecognition);
  return make(std::move(dialect), std::move(delegate), std::move(services));
}

void SpeechRecognizer::init(std::weak_ptr<SpeechRecognitionServiceDelegate> delegate,
                            RecognitionServices recognizerChain) {
  if (recognizerChain.empty()) throw dialectNotSupported();
  {
    std::lock_guard lock(mutex_);
    // Both lists start equal. `editable_` shrinks as services fail, while `backup_` keeps the full
    // order for the next attempt.
    backup_ = recognizerChain;
    editable_ = recognizerChain;
    delegate_ = std::move(delegate);
  }
  std::weak_ptr<SpeechRecognitionServiceDelegate> self = weak_from_this();
  // Runs after the lock is released and over the local list, so a service may call back into the
  // recognizer from its setter.
  for (const auto& service : recognizerChain) service->setRecognitionServiceDelegate(self);
}

RecognitionServices SpeechRecognizer::backupRecognizerChain() const {
  std::lock_guard lock(mutex_);
  return backup_;
}

void SpeechRecognizer::setBackupRecognizerChain(RecognitionServices services) {
  std::lock_guard lock(mutex_);
  backup_ = std::move(services);
}

RecognitionServices SpeechRecognizer::editableRecognizerChain() const {
  std::lock_guard lock(mutex_);
  return editable_;
}

// Only stores the list. Unlike init(), it does not make the recognizer the delegate of the
// services, so new ones must be connected by the caller.
void SpeechRecognizer::setEditableRecognizerChain(RecognitionServices services) {
  std::lock_guard lock(mutex_);
  editable_ = std::move(services);
}

translationkit::Dialect SpeechRecognizer::dialect() const {
  std::lock_guard lock(mutex_);
  return dialect_;
}

void SpeechRecognizer::setDialect(translationkit::Dialect dialect) {
  std::lock_guard lock(mutex_);
  dialect_ = std::move(dialect);
}

std::shared_ptr<SpeechRecognitionServiceDelegate> SpeechRecognizer::recognitionServiceDelegate()
    const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void SpeechRecognizer::setRecognitionServiceDelegate(
    std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

// Returns an owning pointer taken under the lock. The callers below use it after the lock is gone,
// and the service stays alive even if a fallback removes it from the list meanwhile.
std::shared_ptr<SpeechRecognitionService> SpeechRecognizer::recognizer() const {
  std::lock_guard lock(mutex_);
  return editable_.empty() ? nullptr : editable_.front();
}

// The current service is counted too: [A, B] gives 2 although only B is left to fall back on. This
// is why the error handler compares with 1, not 0.
size_t SpeechRecognizer::numberOfFallbacksAvailable() const {
  std::lock_guard lock(mutex_);
  return editable_.size();
}

bool SpeechRecognizer::cancelled() const {
  auto current = recognizer();
  return current && current->cancelled();
}

bool SpeechRecognizer::hasSpeech() const {
  auto current = recognizer();
  return current && current->hasSpeech();
}

bool SpeechRecognizer::done() const {
  auto current = recognizer();
  return current && current->done();
}

SpeechRecognitionServiceType SpeechRecognizer::serviceType() const {
  auto current = recognizer();
  return current ? current->serviceType() : SpeechRecognitionServiceType::unknown;
}

void SpeechRecognizer::startRecognition(const std::vector<std::string>& contextualStrings,
                                        bool shouldReportPartialResults,
                                        SpeechRecognizableTaskHint taskHint) {
  if (auto current = recognizer()) {
    current->startRecognition(contextualStrings, shouldReportPartialResults, taskHint);
  }
}

void SpeechRecognizer::appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) {
  if (auto current = recognizer()) current->appendAudioPCMBuffer(buffer);
}

void SpeechRecognizer::speechDetected() {
  if (auto current = recognizer()) current->speechDetected();
}

void SpeechRecognizer::cancel() {
  if (auto current = recognizer()) current->cancel();
}

void SpeechRecognizer::finish() {
  if (auto current = recognizer()) current->finish();
}

// Take [A, B]. A recoverable error from A finds 2 entries, so the list becomes [B] and B starts
// without the delegate hearing of it. A recoverable error from B then finds 1 entry, so the list
// returns to [A, B] and the delegate gets B's error. An unrecoverable error takes that second path
// at once, whatever is left.
void SpeechRecognizer::speechRecognitionService(SpeechRecognitionService& service,
                                                const ASRError& error) {
  if (error.isRecoverable() && numberOfFallbacksAvailable() > 1) {
    // Without a delegate, nothing the failed service reports during cancel() can come back here
    // and drop a further service. The delegate is set again afterwards because the service returns
    // to use once `backup_` is restored.
    service.setRecognitionServiceDelegate({});
    service.cancel();
    service.setRecognitionServiceDelegate(weak_from_this());
    {
      std::lock_guard lock(mutex_);
      if (!editable_.empty()) editable_.erase(editable_.begin());
    }
    startRecognition();
    // The caller is not told of the switch and so has no cause to report the voice again; the flag
    // is passed on here.
    if (service.hasSpeech()) {
      if (auto current = recognizer()) current->speechDetected();
    }
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Restored before the delegate is told, so a delegate that starts again from its callback
    // already begins with the full list.
    editable_ = backup_;
  }
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionService(service, error);
  }
}

void SpeechRecognizer::speechRecognitionService(SpeechRecognitionService& service,
                                                const Transcription& receivedTranscription) {
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionService(service, receivedTranscription);
  }
}

// Completion leaves `editable_` as it is: after a fallback from A to B, the next start goes to B
// again. The delegate receives the service that finished, not the recognizer.
void SpeechRecognizer::speechRecognitionServiceSessionComplete(
    SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
    const TranslationResultPtr& translation) {
  if (auto delegate = recognitionServiceDelegate()) {
    delegate->speechRecognitionServiceSessionComplete(service, bestTranscription, translation);
  }
}

std::string SpeechRecognizer::debugDescription() const {
  char address[32];
  // "0x", 16 digits and the terminator take 19 characters, which fit the buffer.
  std::snprintf(address, sizeof address, "0x%016" PRIxPTR, reinterpret_cast<uintptr_t>(this));
  return "<SpeechRecognizer: " + std::string(address) +
         " dialect=" + std::string(translationkit::caseName(dialect().key())) +
         " service=" + std::string(toString(serviceType())) + ">";
}

std::string_view toString(SpeechRecognizer::ServicePreference preference) {
  switch (preference) {
    case SpeechRecognizer::ServicePreference::onlineOnly:
      return "onlineOnly";
    case SpeechRecognizer::ServicePreference::systemOnly:
      return "systemOnly";
    case SpeechRecognizer::ServicePreference::preferOnline:
      return "preferOnline";
    case SpeechRecognizer::ServicePreference::preferSystem:
      return "preferSystem";
  }
  return "onlineOnly";
}

}  // namespace speechkit
