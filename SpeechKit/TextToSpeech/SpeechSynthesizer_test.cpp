// The synthesizer's callback sequences, against the stand-in speech service
// over verified TLS for online voices and eSpeak NG for device voices, both
// played into the null output on the real clock.

#include "SpeechKit/TextToSpeech/SpeechSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SpeechKit/TextToSpeech/PlayAudioFileOperation.h"
#include "SpeechKit/testing/FakeSpeechServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/speech/EspeakSynthesizer.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using translationkit::AppleVoiceLanguage;
using translationkit::DialectKey;
using translationkit::Voice;
using translationkit::VoiceKey;

fs::path fixture(const char* name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

// One voice for each branch of speak: the first is fetched and played, the second is synthesized
// on the device.
const Voice online{VoiceKey::alice, Voice::Gender::female, Voice::Provider::quorvex()};
const Voice device{VoiceKey::samantha, Voice::Gender::female,
                   Voice::Provider::apple(AppleVoiceLanguage::en_us)};

// What the callbacks of one request said, in order.
struct Calls {
  // Filled without a lock, since the callbacks run on main, where the test itself runs.
  std::vector<std::string> lines;
  std::optional<double> duration;
  bool finished = false;

  // Gives domain and code only, so the expected lines do not depend on the wording of a message.
  static std::string describe(const std::optional<platform::Error>& error) {
    if (!error) return "none";
    return error->domain() + " " + std::to_string(error->code());
  }
};

// The speech server is started once for the suite, while the home, the configuration and the
// server's script are renewed for each test.
class SpeechSynthesizerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::SuiteSpeechServer::start(fixture("hello.mp3")); }
  static void TearDownTestSuite() { testing::SuiteSpeechServer::stop(); }
  static testing::FakeSpeechServer& server() { return testing::SuiteSpeechServer::server(); }
  static const platform::net::testing::TestCertificates& certificates() {
    return testing::SuiteSpeechServer::certificates();
  }
  // Clears the script of the test before, which may have left the server failing or dripping.
  void SetUp() override { server().script(nlohmann::json::object()); }

  std::unique_ptr<SpeechSynthesizer> synthesizer(bool configured = true) {
    std::optional<QuorvexTTS::Configuration> quorvex;
    if (configured) {
      const auto url = foundationkit::secureApiEndpoint("/v3/speak").url();
      // The last argument allows the disk cache, which the "cached online" case relies on.
      quorvex.emplace(url ? url->text() : "", "salt", true);
    }
    // Online and device voices play into this same output. The factory captures the shared
    // pointer, so the output lives as long as device voices can be made.
    auto output = std::make_shared<platform::audio::NullOutput>();
    return std::make_unique<SpeechSynthesizer>(
        foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo(), quorvex,
        SpeechSynthesizer::Devices{
            output, [output] { return platform::speech::EspeakSynthesizer::make(output); }});
  }

  // The callbacks hold calls by reference, so it has to outlive the request.
  static void speak(SpeechSynthesizer& synthesizer, const Utterance& utterance, Calls& calls) {
    synthesizer.speak(
        utterance,
        [&calls](bool cached, std::optional<platform::Error> error) {
          calls.lines.push_back("download " + std::string(cached ? "cached" : "fetched") + " " +
                                Calls::describe(error));
        },
        [&calls](std::optional<double> duration) {
          calls.duration = duration;
          calls.lines.push_back(duration ? "started with duration" : "started");
        },
        [&calls](std::optional<platform::Error> error) {
          calls.lines.push_back("finished " + Calls::describe(error));
          calls.finished = true;
        },
        [&calls](platform::speech::SpeechRange) {
          // How many ranges arrive depends on the synthesizer, so a run of them is folded into one
          // line. back() needs an earlier line, which the download and start callbacks have left
          // by then.
          if (calls.lines.back() != "range") calls.lines.push_back("range");
        });
  }

  static bool waitFor(const Calls& calls) {
    // Running the main loop is what delivers the callbacks; without it finished would stay false.
    // A false result means the time limit passed first.
    return platform::dispatch::RunLoop::main().runUntil([&] { return calls.finished; }, 60);
  }

  // The service's HTTP status serves as the error code, so status(500) is the retrieval's domain
  // followed by 500.
  static std::string status(int code) {
    return std::string(RetreiveAudioFileOperation::errorDomain) + " " + std::to_string(code);
  }

  // Declared before the configuration, whose initializer uses its path; members are made in this
  // order and destroyed in reverse.
  platform::files::testing::TemporaryHome home{"org.stilora.tests"};
  foundationkit::testing::ScopedConfiguration configuration{
      home.path() / "config",
      {{"api", {{"secureHost", server().host()}}},
       {"net", {{"caFile", certificates().caFile.string()}}}}};
};

TEST_F(SpeechSynthesizerTest, CallbackSequences) {
  // What playback reports when the retrieval has left it no file.
  const std::string noInputData = std::string(PlayAudioFileOperationError::errorDomain) + " -1";
  struct Case {
    const char* name;
    Voice voice;
    nlohmann::json script;
    std::vector<std::string> lines;
  };
  // The order matters, as the cases share one synthesizer and one cache: the first fetches
  // "hello", and the second finds it there because text, voice, dialect and rate are the same. In
  // the failure case both callbacks report, the download with the status and playback with its
  // missing input.
  const Case cases[] = {
      {"fresh online",
       online,
       nlohmann::json::object(),
       {"download fetched none", "started with duration", "finished none"}},
      {"cached online",
       online,
       nlohmann::json::object(),
       {"download cached none", "started with duration", "finished none"}},
      {"service failure",
       online,
       {{"status", 500}, {"body", "down"}},
       {"download fetched " + status(500), "finished " + noInputData}},
      {"device voice",
       device,
       nlohmann::json::object(),
       {"download cached none", "started", "range", "finished none"}},
  };
  auto speech = synthesizer();
  // The expected length is measured from the file the server sends; soxi -D prints it in seconds.
  const double helloSeconds = std::stod(
      platform::files::testing::commandOutput("soxi -D '" + fixture("hello.mp3").string() + "'"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server().script(c.script);
    // The failure asks for another text, which nothing has cached.
    const std::string text = c.script.contains("status") ? "not cached" : "hello";
    Calls calls;
    speak(*speech, Utterance(text, c.voice, DialectKey::en_us, 0.5, std::nullopt), calls);
    ASSERT_TRUE(waitFor(calls));
    EXPECT_EQ(calls.lines, c.lines);
    // Whether a duration came at all is already settled by the lines. The failure case never
    // starts, so it has none to compare.
    if (c.voice == online && calls.duration) {
      EXPECT_NEAR(*calls.duration, helloSeconds, 0.1);
    }
  }
  EXPECT_EQ(speech->operationQueue().operationCount(), 0u);
}

TEST_F(SpeechSynthesizerTest, OnlineVoiceWithoutAConfigurationSaysNothing) {
  auto speech = synthesizer(false);
  // The server is shared by the whole suite, so only the difference in its request count says
  // anything.
  const size_t before = server().requests().size();
  Calls silent;
  speak(*speech, Utterance("hello", online, DialectKey::en_us, 0.5, std::nullopt), silent);
  EXPECT_EQ(speech->operationQueue().operationCount(), 0u);
  // A device voice after it is heard, and is all that is heard.
  Calls spoken;
  speak(*speech, Utterance("hi", device, DialectKey::en_us, 1.0, std::nullopt), spoken);
  ASSERT_TRUE(waitFor(spoken));
  // The condition is never true, so main runs for the whole time and a stray late callback would
  // still get into silent.lines.
  platform::dispatch::RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_TRUE(silent.lines.empty());
  EXPECT_EQ(server().requests().size(), before);
}

TEST_F(SpeechSynthesizerTest, ANewRequestCancelsTheOneBefore) {
  const std::string cancelled = std::string(ConcurrentTTSOperationError::errorDomain) + " -1";
  auto speech = synthesizer();
  {
    // Online first: still downloading (a slow drip) when the second comes.
    server().script({{"body", "drip"}, {"intervalMs", 200}});
    Calls first, second;
    speak(*speech, Utterance("drip one", online, DialectKey::en_us, 0.5, std::nullopt), first);
    // Makes sure that the cancel meets a running download and not a retrieval still waiting in the
    // queue.
    ASSERT_TRUE(server().waitForEvent("drip-started"));
    speak(*speech, Utterance("hi", device, DialectKey::en_us, 1.0, std::nullopt), second);
    // A replaced request is not dropped silently: its end arrives too, and has to be waited for.
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    // Two lines, the download's and the finish, mean that playback never started. The second
    // carries the cancellation error, although the playback was only waiting.
    ASSERT_EQ(first.lines.size(), 2u);
    EXPECT_EQ(first.lines[1], "finished " + cancelled);
    EXPECT_EQ(second.lines.back(), "finished none");
  }
  {
    // Device voice first: it reports no error.
    Calls first, second;
    // A long sentence at the slowest rate, so that it is still being spoken when the second
    // request replaces it.
    speak(*speech,
          Utterance("a longer sentence that is still being spoken", device, DialectKey::en_us, 0.0,
                    std::nullopt),
          first);
    platform::dispatch::RunLoop::main().runUntil(
        [&] { return !first.lines.empty() && first.lines.back() == "started"; }, 60);
    speak(*speech, Utterance("hi", device, DialectKey::en_us, 1.0, std::nullopt), second);
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    // Unlike the online case, the cancellation does not show, because speak finishes device voices
    // without an error.
    EXPECT_EQ(first.lines.back(), "finished none");
    EXPECT_EQ(second.lines.back(), "finished none");
  }
}

// Requests replaced one after another from main while the queue's threads,
// the downloads and the outputs run: each still reports its end once.
TEST_F(SpeechSynthesizerTest, ManyRequestsInARowEachEndOnce) {
  auto speech = synthesizer();
  constexpr int requests = 200;
  std::vector<int> finishes(requests, 0);
  for (int i = 0; i < requests; ++i) {
    // Kinds alternate while the seven texts repeat, so later requests can meet cached audio:
    // requests 0 and 14 are both online and both say "request 0".
    const Voice& voice = i % 2 == 0 ? online : device;
    speech->speak(
        Utterance("request " + std::to_string(i % 7), voice, DialectKey::en_us, 1.0, std::nullopt),
        {}, {}, [&finishes, i](std::optional<platform::Error>) { ++finishes[i]; });
    // Adds an explicit cancel to the one that the next speak makes, so some requests are cancelled
    // twice.
    if (i % 3 == 0) speech->cancelSpeaking();
    // Gives main a moment between requests, so that callbacks of older ones arrive among the new
    // ones.
    platform::dispatch::RunLoop::main().runUntil([] { return false; }, 0.001);
  }
  const bool ended = platform::dispatch::RunLoop::main().runUntil(
      [&] {
        // An empty queue is not enough: a finish is posted to main and may arrive after its
        // operation has left the queue.
        return speech->operationQueue().operationCount() == 0 &&
               std::all_of(finishes.begin(), finishes.end(), [](int n) { return n >= 1; });
      },
      120);
  EXPECT_TRUE(ended);
  // The wait accepts one finish or more; this is where a second one for the same request would
  // show.
  for (int i = 0; i < requests; ++i) EXPECT_EQ(finishes[i], 1) << i;
}

}  // namespace
}  // namespace speechkit
