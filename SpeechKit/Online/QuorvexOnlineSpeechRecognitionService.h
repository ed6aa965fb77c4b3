#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "SpeechKit/Online/SocketASRResponseParser.h"
#include "SpeechKit/Online/SpeechSocketConfiguration.h"
#include "SpeechKit/Online/SpeechSocketConnection.h"
#include "SpeechKit/Recognition/SpeechRecognitionService.h"
#include "SpeechKit/Recognition/SpeechRecognizerModel.h"
#include "SpeechKit/Recording/PCMEncoder.h"
#include "TranslationKit/Dialects/AsrKey.h"

namespace speechkit {

// Recognition over the maker's online service: the recorded audio goes as
// 16 kHz 16-bit PCM parts of one streamed request per session, and the
// server's streamed answer becomes transcriptions for the session model.
// Socket events, reads and parsing run on the main loop; audio may come from
// the recorder's thread.
class QuorvexOnlineSpeechRecognitionService
    : public SpeechRecognitionService,
      public SpeechRecognizerModelDelegate,
      public SpeechSocketConnectionDelegate,
      public std::enable_shared_from_this<QuorvexOnlineSpeechRecognitionService> {
 public:
  // Opens the socket of one request; none when it cannot be made.
  using SocketMaker = std::function<std::shared_ptr<StreamConnection>(
      const std::string& label, const std::string& host, int64_t port, bool useSSL)>;

  // Throws the `dialectNotSupported` error for a dialect without an online
  // recognition entry. The host is the configuration's default host, else
  // the configured "speechRecognition.host".
  static std::shared_ptr<QuorvexOnlineSpeechRecognitionService> make(
      translationkit::Dialect dialect, SpeechSocketConfiguration config, SocketMaker makeSocket);

  // The same over real sockets (`SocketConnection::connect`).
  static std::shared_ptr<QuorvexOnlineSpeechRecognitionService> make(
      translationkit::Dialect dialect, SpeechSocketConfiguration config);

  const std::string& host() const { return host_; }
  translationkit::AsrKey asrKey() const { return asrKey_; }
  std::shared_ptr<SpeechRecognizerModel> model();
  std::shared_ptr<SpeechSocketConnection> connection() const;
  // For tests: the boundary of the next connection.
  void setNextBoundary(std::optional<std::string> boundary);

  bool cancelled() const override;
  bool hasSpeech() const override;
  bool done() const override;
  SpeechRecognitionServiceType serviceType() const override {
    return SpeechRecognitionServiceType::quorvexOnline;
  }
  using SpeechRecognizable::startRecognition;
  void startRecognition(const std::vector<std::string>& contextualStrings,
                        bool shouldReportPartialResults,
                        SpeechRecognizableTaskHint taskHint) override;
  void appendAudioPCMBuffer(const platform::audio::PcmBuffer& buffer) override;
  void speechDetected() override;
  void cancel() override;
  void finish() override;

  translationkit::Dialect dialect() const override;
  std::shared_ptr<SpeechRecognitionServiceDelegate> recognitionServiceDelegate() const override;
  void setRecognitionServiceDelegate(
      std::weak_ptr<SpeechRecognitionServiceDelegate> delegate) override;

  // Model delegate.
  std::optional<platform::Error> finalizeSpeechRecognitionService(
      SpeechRecognitionService& service) override;
  void resetSpeechRecognitionService(SpeechRecognitionService& service) override;
  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override;
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& receivedTranscription) override;
  void speechRecognitionServiceSessionComplete(
      SpeechRecognitionService& service, const std::optional<Transcription>& bestTranscription,
      const TranslationResultPtr& translation) override;

  // Connection delegate.
  void connection(StreamConnection& connection, const platform::Error& didFailWithError) override;
  void connection(StreamConnection& connection, std::span<const uint8_t> didReceive) override;

 private:
  QuorvexOnlineSpeechRecognitionService(translationkit::Dialect dialect,
                                        translationkit::AsrKey asrKey,
                                        SpeechSocketConfiguration config, std::string host,
                                        SocketMaker makeSocket);
  void send(std::span<const uint8_t> audioChunk);

  const translationkit::AsrKey asrKey_;
  const SpeechSocketConfiguration config_;
  const std::string host_;
  const SocketMaker makeSocket_;
  mutable std::mutex mutex_;
  translationkit::Dialect dialect_;
  std::shared_ptr<PCMEncoder> pcmEncoder_;
  std::shared_ptr<SpeechSocketConnection> connection_;
  std::shared_ptr<SpeechRecognizerModel> model_;
  std::weak_ptr<SpeechRecognitionServiceDelegate> delegate_;
  std::optional<std::string> nextBoundary_;
  SocketASRResponseParser responseParser_;
};

}  // namespace speechkit
