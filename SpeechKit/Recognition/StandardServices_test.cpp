// The chain and the translator over the real online and system services: the
// system one on the scripted recognizer, the online one against the fake
// recognition server over TLS on 127.0.0.1.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "SpeechKit/Recognition/SpeechRecognizer.h"
#include "SpeechKit/Recognition/SpeechTranslator.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/TestCertificates.h"
#include "platform/speech/testing/ScriptedRecognizer.h"
#include "platform/speech/testing/WavSamples.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::RunLoop;
using platform::speech::testing::RecognizerScript;
using platform::speech::testing::ScriptedEvent;
using platform::speech::testing::ScriptedRecognizerSystem;
using Type = SpeechRecognitionServiceType;

// Takes the full entry from the dialect table, since the real services need more than a key; at
// throws if the key is missing.
translationkit::Dialect english() {
  return translationkit::Dialect::dialects().at(translationkit::DialectKey::en_us);
}

// Keeps the order of the services, because the position in the chain is what the tests check.
std::vector<Type> typesOf(const RecognitionServices& services) {
  std::vector<Type> out;
  for (const auto& service : services) out.push_back(service->serviceType());
  return out;
}

// Everything the chain or the translator tells, in order.
class Log : public SpeechRecognitionServiceDelegate, public SpeechTranslatorDelegate {
 public:
  // Gives kind and code, for example "error recoverable 5". The message is left out, so the tests
  // don't depend on its wording.
  void speechRecognitionService(SpeechRecognitionService&, const ASRError& error) override {
    add(std::string("error ") + (error.isRecoverable() ? "recoverable " : "unrecoverable ") +
        std::to_string(error.underlyingError().code()));
  }
  // Partial transcriptions are left out on purpose of the waits below: the first line in the log
  // then means that a session has ended or failed.
  void speechRecognitionService(SpeechRecognitionService&, const Transcription&) override {}
  void speechRecognitionServiceSessionComplete(SpeechRecognitionService&,
                                               const std::optional<Transcription>& best,
                                               const TranslationResultPtr&) override {
    // A session without a transcription gives "complete " with nothing after the space.
    add("complete " + (best ? best->text : std::string()));
  }
  // The same form as for the chain, so one log serves both kinds of delegate.
  void speechTranslator(SpeechTranslator&, const ASRError& error) override {
    add(std::string("error ") + (error.isRecoverable() ? "recoverable " : "unrecoverable ") +
        std::to_string(error.underlyingError().code()));
  }
  void speechTranslator(SpeechTranslator&, const Transcription&) override {}
  void speechTranslator(SpeechTranslator&, const Transcription&, const translationkit::Dialect&,
                        const translationkit::Dialect&) override {}
  void speechTranslatorSessionComplete(SpeechTranslator&, const Transcription& transcription,
                                       const TranslationResultPtr&) override {
    add("complete " + transcription.text);
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  // Mutable because lines() is const and still has to lock.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Drops the callback, so a translation asked of it is never answered. It suits tests that look at
// the services or at an error, not at a finished translation.
class NoTranslator : public translationkit::TextTranslationTrait {
 public:
  void translate(const std::string&, const translationkit::Dialect&, const translationkit::Dialect&,
                 const std::vector<translationkit::TargetAddition>&,
                 translationkit::TextTranslationInputType,
                 translationkit::TextTranslationCallback) override {}
};

// Sets up a temporary home, test certificates, a configuration and a scripted system recognizer
// for each test. The fake server is started just by the test that needs it.
class StandardServices : public ::testing::Test {
 protected:
  // Points the online service at the loopback host and names the test certificate authority, by
  // which the server's certificate can be verified. The port isn't set here; it travels in the
  // SpeechSocketConfiguration.
  void SetUp() override {
    configuration = std::make_unique<foundationkit::testing::ScopedConfiguration>(
        home.path() / "config",
        nlohmann::json{{"speechRecognition", {{"host", "127.0.0.1"}, {"connectTimeout", 10}}},
                       {"net", {{"caFile", certificates.caFile.string()}}}});
  }
  void TearDown() override {
    // pclose waits for the process to end, so the server has to finish by itself after its
    // connection. Tests that started none leave the pointer null.
    if (server) ::pclose(server);
  }

  // The fake server for one connection; its port.
  int64_t startServer() {
    // The macro is joined to the literals around it, so the build has to define it as a quoted
    // string. The single quotes keep paths with spaces together in the shell.
    const std::string command = "/usr/bin/python3 '" STILORA_FAKE_RECOGNITION_SERVER "' '" +
                                certificates.serverCertificate.string() + "' '" +
                                certificates.serverKey.string() + "' '" +
                                (home.path() / "record.json").string() + "'";
    server = ::popen(command.c_str(), "r");
    char line[64] = {};
    // The server prints its port as its first line, and fgets blocks until that line is there. A
    // result of 0 stands for a server that didn't start or printed nothing.
    if (!server || !std::fgets(line, sizeof line, server)) return 0;
    // stoll stops at the line break that fgets leaves at the end.
    return std::stoll(line);
  }
  static int64_t closedPort() { return 9; }  // discard: nothing listens on loopback

  // Only the port varies between tests; the other values are fixed.
  static SpeechSocketConfiguration config(int64_t port) {
    return SpeechSocketConfiguration(port, "/NmspServlet/", "agent", "app", "id", "key", "1234",
                                     std::nullopt, true);
  }

  // The phrase fixture in 0.1 s buffers, as the recorder gives them, then
  // the end of speech.
  static void feed(SpeechRecognitionService& service) {
    const auto buffers = platform::speech::testing::WavSamples::read(
                             fs::path(STILORA_SPEECH_FIXTURES) / "phrase-16k-s16.wav")
                             .buffers(0.1);
    for (const auto& buffer : buffers) service.appendAudioPCMBuffer(*buffer);
    // Has to follow the last buffer, as it marks the end of the speech.
    service.finish();
  }

  // The order of the members matters. The certificates are written below home, so home comes
  // first; destruction runs backwards, so the configuration and the certificates go before the
  // folder they lie in.
  platform::files::testing::TemporaryHome home;
  platform::net::testing::TestCertificates certificates =
      platform::net::testing::TestCertificates::create(home.path() / "tls");
  // A pointer, because it is built in SetUp from the paths of home and the certificates.
  std::unique_ptr<foundationkit::testing::ScopedConfiguration> configuration;
  ScriptedRecognizerSystem system;
  std::shared_ptr<Log> log = std::make_shared<Log>();
  FILE* server = nullptr;
};

// Checks which services each preference gives and in what order. The chains are built but not
// started, so no recognition runs.
TEST_F(StandardServices, BothTablesForEveryPreference) {
  using P = SpeechRecognizer::ServicePreference;
  const struct {
    P preference;
    std::vector<Type> types;
  } chains[] = {{P::onlineOnly, {Type::quorvexOnline}},
                {P::systemOnly, {Type::apple}},
                {P::preferOnline, {Type::quorvexOnline, Type::apple}},
                {P::preferSystem, {Type::apple, Type::quorvexOnline}}};
  for (const auto& c : chains) {
    auto chain =
        SpeechRecognizer::make(english(), log, config(443), c.preference, std::nullopt, false);
    EXPECT_EQ(typesOf(chain->backupRecognizerChain()), c.types) << toString(c.preference);
  }
  // The overload with a flag: true must give the same order as preferSystem.
  EXPECT_EQ(typesOf(SpeechRecognizer::make(english(), log, config(443), true, false)
                        ->backupRecognizerChain()),
            (std::vector<Type>{Type::apple, Type::quorvexOnline}));

  using T = SpeechTranslator::ServicePreference;
  const struct {
    T preference;
    std::vector<Type> types;
  } translators[] = {{T::remoteAsrOnly, {Type::quorvexOnline}},
                     {T::preferRemoteAsr, {Type::quorvexOnline, Type::apple}},
                     {T::preferLocalAsr, {Type::apple, Type::quorvexOnline}},
                     {T::localAsrOnly, {Type::apple}}};
  for (const auto& c : translators) {
    auto translator =
        SpeechTranslator::make({english(), english()}, std::make_shared<NoTranslator>(), log,
                               config(443), c.preference, std::nullopt, false);
    EXPECT_EQ(typesOf(translator->backupRecognizerChain()), c.types);
  }

  // Without a system locale only the online service is left.
  RecognizerScript german;
  german.locales = {"de-DE"};
  // The script changes after the tables are checked, since those rows need a system service that
  // knows English. With German alone the system maker fails, and the chain is built without it.
  system.setScript(german);
  EXPECT_EQ(typesOf(SpeechRecognizer::make(english(), log, config(443), P::preferSystem,
                                           std::nullopt, false)
                        ->backupRecognizerChain()),
            std::vector<Type>{Type::quorvexOnline});
}

TEST_F(StandardServices, PreferSystemFallsBackToTheOnlineService) {
  RecognizerScript failing;
  // The first argument is the number of the buffer at which the error comes, so a single buffer is
  // enough to trigger the fallback.
  failing.events = {ScriptedEvent::errorAt(1, 203, 202)};
  system.setScript(failing);
  // The server has to run before the chain is made, because its port goes into the configuration.
  const int64_t port = startServer();
  ASSERT_GT(port, 0);
  auto chain = SpeechRecognizer::make(english(), log, config(port),
                                      SpeechRecognizer::ServicePreference::preferSystem,
                                      std::nullopt, false);
  chain->startRecognition();
  chain->speechDetected();
  // The system service starts once authorized; its first buffer fails it
  // and the online service takes over before the rest comes.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !system.record().requests.empty(); }, 30));
  // 1600 frames at 16 kHz are 0.1 s, the same length as the buffers that feed sends. The frame
  // length is set separately from the capacity given to make.
  auto silence = platform::audio::PcmBuffer::make(platform::audio::PcmFormat::pcm16k(), 1600);
  silence->setFrameLength(1600);
  chain->appendAudioPCMBuffer(*silence);
  // Waiting for the switch here means the whole phrase is fed while the online service is the
  // current one.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return chain->recognizer()->serviceType() == Type::quorvexOnline; }, 30));
  feed(*chain);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !log->lines().empty(); }, 120));
  // One line alone: the error of the system service must not reach the delegate when the chain has
  // a service to fall back on.
  EXPECT_EQ(log->lines(), std::vector<std::string>{"complete hello world"});
  EXPECT_EQ(chain->recognizer()->serviceType(), Type::quorvexOnline);
}

// The online service can't connect, and the system service stands ready behind it; the translator
// must still report the error and stop.
TEST_F(StandardServices, TheTranslatorNeverFallsBack) {
  auto translator = SpeechTranslator::make(
      {english(), english()}, std::make_shared<NoTranslator>(), log, config(closedPort()),
      SpeechTranslator::ServicePreference::preferRemoteAsr, std::nullopt, false);
  translator->startRecognition();
  translator->speechDetected();
  feed(*translator);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !log->lines().empty(); }, 60));
  // The condition is never true, so this runs the loop for the full 0.2 s and gives a second line
  // or a late fallback the time to show up.
  RunLoop::main().runUntil([] { return false; }, 0.2);
  const auto lines = log->lines();
  // Asserted, not expected, because the next line reads the first element.
  ASSERT_EQ(lines.size(), 1u);
  // The kind matters: an unrecoverable error would say nothing about falling back. The code is
  // left open.
  EXPECT_TRUE(lines[0].starts_with("error recoverable")) << lines[0];
  // The system service was never started.
  EXPECT_TRUE(system.record().requests.empty());
  // Starting the system service begins with asking for authorization, so a count of 0 rules out
  // even a start that got no further.
  EXPECT_EQ(system.record().authorizationRequests, 0u);
}

}  // namespace
}  // namespace speechkit
