// The trigger control over a real synthesizer: online voices from the
// stand-in speech service over verified TLS, device voices from a platform
// synthesizer that ends each utterance when the test says so.

#include "SharedAppKit/Environment/TextToSpeech/TextToSpeechController.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Settings/LocalSettingsKey.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"
#include "SpeechKit/testing/FakeSpeechServer.h"
#include "platform/audio/AudioSession.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::dispatch::RunLoop;
using translationkit::AppleVoiceLanguage;
using translationkit::DialectKey;
using translationkit::Voice;
using translationkit::VoiceKey;

// Device speech that starts at once and ends when `finishAll` is called, or
// at once unless `hold` is set; a stop cancels.
class DeviceVoices final : public platform::speech::Synthesizer {
 public:
  // Only a weak reference is kept, so this synthesizer does not keep its delegate alive; speak and
  // end lock it before use.
  void setDelegate(std::weak_ptr<platform::speech::SynthesizerDelegate> d) override {
    delegate_ = d;
  }
  // The utterance is recorded at once, but the start is reported from a later block on the main
  // loop, so the caller returns before any callback. If the delegate has gone by then, the block
  // returns before it touches this object.
  void speak(std::shared_ptr<const platform::speech::SpeechUtterance> utterance) override {
    spoken.push_back(utterance);
    speaking_ = true;
    RunLoop::main().async([this, utterance, d = delegate_] {
      auto delegate = d.lock();
      if (!delegate) return;
      delegate->synthesizerDidStart(*this, *utterance);
      if (!hold) end(false);
    });
  }
  // Reports the cancellation synchronously, before returning. With nothing speaking it returns
  // false and makes no callback, so a second stop in a row is harmless.
  bool stopSpeaking(bool) override {
    const bool was = speaking_;
    if (was) end(true);
    return was;
  }
  bool isSpeaking() const override { return speaking_; }
  // speaking_ is cleared before the delegate is told, so a delegate that calls isSpeaking or
  // stopSpeaking from its callback finds the speech already over. The empty check guards back(),
  // because SetUp clears the shared list between tests.
  void end(bool cancelled) {
    speaking_ = false;
    auto delegate = delegate_.lock();
    if (!delegate || spoken.empty()) return;
    if (cancelled)
      delegate->synthesizerDidCancel(*this, *spoken.back());
    else
      delegate->synthesizerDidFinish(*this, *spoken.back());
  }

  // Shared by every synthesizer the operations make: one list for the test.
  static inline std::vector<std::shared_ptr<const platform::speech::SpeechUtterance>> spoken;
  // Read when the start block runs, not when speak is called. While it is true an utterance stays
  // speaking until it is stopped. Being static, it keeps its value across tests, so SetUp resets
  // it.
  static inline bool hold = false;

 private:
  std::weak_ptr<platform::speech::SynthesizerDelegate> delegate_;
  bool speaking_ = false;
};

// Records what the controller tells it, so a test can check how often speech started and ended,
// and in which order the calls came.
class FakeTrigger final : public TextToSpeechTrigger {
 public:
  foundationkit::Uuid identifier() const override { return id_; }
  std::shared_ptr<TextToSpeechTriggerDelegate> delegate() const override {
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<TextToSpeechTriggerDelegate> d) override { delegate_ = d; }
  bool isIdle() const override { return idle; }
  void setIsIdle(bool value) override { idle = value; }
  void speechDidEnd() override {
    // The controller must call setIsIdle(true) before speechDidEnd, so a trigger that redraws
    // itself on the end already sees the idle state.
    EXPECT_TRUE(idle) << "idle before it is told";
    ++ends;
  }
  // One entry is kept per start, and an absent duration is stored as such. The list therefore
  // shows both how many starts came and whether they had a duration.
  void speechDidStart(std::optional<double> duration) override { starts.push_back(duration); }

  // Starts false, unlike a trigger at rest, so that a later true proves the controller set it.
  bool idle = false;
  int ends = 0;
  std::vector<std::optional<double>> starts;

 private:
  // Made once per object, so registering, pressing and removing the same trigger present the same
  // identifier.
  foundationkit::Uuid id_ = foundationkit::Uuid::random();
  std::weak_ptr<TextToSpeechTriggerDelegate> delegate_;
};

// Finds a loopback port with no listener, for a connection that has to fail. It binds without
// listening, reads the port the system chose, and closes the socket again.
uint16_t closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialisation leaves the port at 0, which asks the system to pick a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // bind does not write the chosen port back into address, so getsockname has to fetch it. The
  // length goes in as the buffer size and comes out as the size used.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class TextToSpeechControllerTest : public ::testing::Test {
 protected:
  // The server is started once for the suite, before the first fixture is constructed. That order
  // is needed because the initialiser of configuration_ already asks it for its certificates.
  static void SetUpTestSuite() {
    speechkit::testing::SuiteSpeechServer::start(fs::path(STILORA_SPEECH_FIXTURES) / "hello.mp3");
  }
  static void TearDownTestSuite() { speechkit::testing::SuiteSpeechServer::stop(); }
  static speechkit::testing::FakeSpeechServer& server() {
    return speechkit::testing::SuiteSpeechServer::server();
  }
  static const platform::net::testing::TestCertificates& certificates() {
    return speechkit::testing::SuiteSpeechServer::certificates();
  }

  // Undoes what an earlier test may have left in the shared server script and the static device
  // voice state. The recorder joins the tracker before the tracker is told that the recorders are
  // complete, and the controller is built last.
  void SetUp() override {
    server().script(nlohmann::json::object());
    DeviceVoices::spoken.clear();
    DeviceVoices::hold = false;
    auto& tracker = environment_.environment().eventTracker();
    tracker.registerRecorders(recorder_);
    tracker.didAddAllEventRecorders();
    makeController("https://" + server().host() + "/v3/speak");
  }
  // The lookup is set on Environment itself, not on this test's environment_, so without this
  // reset it would carry over into the next test.
  void TearDown() override { Environment::setOfflineTranslatorLookup({}); }

  // Replaces both the synthesizer and the controller. Registrations live in the controller, so a
  // test that wants another URL must call this before it registers a trigger.
  void makeController(const std::string& url) {
    auto output = std::make_shared<platform::audio::NullOutput>();
    synthesizer_ = std::make_shared<speechkit::SpeechSynthesizer>(
        foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo(),
        speechkit::QuorvexTTS::Configuration(url, "salt", false),
        speechkit::SpeechSynthesizer::Devices{output,
                                              [] { return std::make_shared<DeviceVoices>(); }});
    controller_ = std::make_shared<TextToSpeechController>(
        environment_.environment().dialects().configurations(), synthesizer_,
        environment_.environment().eventTracker());
  }

  // The result is dereferenced without a check, so the key must be one the environment's dialects
  // know.
  translationkit::Dialect dialect(DialectKey key) {
    return *environment_.environment().dialects().dialectForKey(key);
  }

  // The content is captured by value, so the callback returns the same content on each press, even
  // after the caller's copy is gone.
  std::shared_ptr<FakeTrigger> registered(TextToSpeechContent content) {
    auto trigger = std::make_shared<FakeTrigger>();
    controller_->registerTrigger(trigger, [content] { return content; });
    return trigger;
  }

  // Waits until the trigger was told `ends` times and the queue is empty,
  // then lets what is already on main run.
  bool settle(const FakeTrigger& trigger, int ends = 1) {
    // Both conditions are needed, since the trigger may be told of the end while an operation is
    // still in the queue. The comparison is >=, so a surplus end does not stall the wait and is
    // left for the test's own check. After 60 seconds it gives up and the result is false.
    const bool done = RunLoop::main().runUntil(
        [&] {
          return trigger.ends >= ends && synthesizer_->operationQueue().operationCount() == 0;
        },
        60);
    // The condition never holds, so the loop runs for the full 0.05 seconds. A late second end or
    // an unwanted fallback gets the chance to appear before the test looks.
    RunLoop::main().runUntil([] { return false; }, 0.05);
    return done;
  }

  // Counts the reports of AnalyticsEvent::tts_audio_played by their string. The operation is
  // tested first, so arguments[0] is read only for track calls.
  int played() const {
    int count = 0;
    for (const auto& call : recorder_->calls())
      if (call.operation == "track" && call.arguments[0] == "TTS audio played") ++count;
    return count;
  }

  // Must stay ahead of the next two members: configuration_ takes its path from it and
  // environment_ keeps its settings under it. Members are destroyed in reverse order, so the
  // folder also outlasts them.
  platform::files::testing::TemporaryHome home_{"org.stilora.tests"};
  // Names the test server's certificate file as the CA file, so that TLS verification can accept
  // the server.
  foundationkit::testing::ScopedConfiguration configuration_{
      home_.path() / "config", {{"net", {{"caFile", certificates().caFile.string()}}}}};
  testing::ScopedTestEnvironment environment_;
  std::shared_ptr<testing::RecordingEventRecorder> recorder_ =
      std::make_shared<testing::RecordingEventRecorder>();
  std::shared_ptr<speechkit::SpeechSynthesizer> synthesizer_;
  // Declared after environment_ so that it is destroyed first; the controller holds references to
  // the environment's data source and tracker.
  std::shared_ptr<TextToSpeechController> controller_;
};

TEST_F(TextToSpeechControllerTest, RegistrationAndPressesThatCannotSpeak) {
  auto trigger = std::make_shared<FakeTrigger>();
  int firstCalls = 0, secondCalls = 0;
  // Without text the press cannot speak, so the counters show which callback was asked and no
  // audio gets in the way.
  controller_->registerTrigger(trigger, [&] {
    ++firstCalls;
    return TextToSpeechContent(std::nullopt, dialect(DialectKey::en_us));
  });
  controller_->registerTrigger(trigger, [&] {
    ++secondCalls;
    return TextToSpeechContent();
  });
  EXPECT_EQ(trigger->delegate(), controller_);
  controller_->triggerPressed(trigger);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0) << "the first registration wins";

  // An unregistered trigger is ignored.
  auto stranger = std::make_shared<FakeTrigger>();
  // Drops what the press above recorded, so an empty list speaks for the stranger's press alone.
  recorder_->clear();
  controller_->triggerPressed(stranger);
  EXPECT_TRUE(recorder_->calls().empty());

  struct Case {
    TextToSpeechContent content;
    std::string description;
  };
  // A flag is true when that part is missing: the first case has no text and gives "text: true",
  // while "hello" gives "text: false". The auto dialect is present but has no configuration, so
  // only its last flag is true.
  const Case cases[] = {
      {TextToSpeechContent(std::nullopt, dialect(DialectKey::en_us)),
       "text: true, empty dialect: false, empty configuration: false, for language key: en-US"},
      {TextToSpeechContent("hello"),
       "text: false, empty dialect: true, empty configuration: true, for language key: empty key"},
      {TextToSpeechContent("hello", translationkit::Dialect::auto_()),
       "text: false, empty dialect: false, empty configuration: true, for language key: auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    recorder_->clear();
    auto cannot = registered(c.content);
    controller_->triggerPressed(cannot);
    ASSERT_EQ(recorder_->calls().size(), 1u);
    EXPECT_EQ(recorder_->calls()[0],
              (testing::RecorderCall{"recordError", {"tts_cant_trigger", c.description}}));
    // A press that cannot speak is reported to the tracker but not to the trigger: no end is
    // counted and idle keeps its initial false.
    EXPECT_EQ(cannot->ends, 0);
    EXPECT_FALSE(cannot->idle);
  }
  EXPECT_EQ(synthesizer_->operationQueue().operationCount(), 0u);

  controller_->removeTrigger(trigger);
  EXPECT_EQ(trigger->delegate(), nullptr);
  // Removal drops the callback as well as the delegate, so this press leaves firstCalls at 1.
  controller_->triggerPressed(trigger);
  EXPECT_EQ(firstCalls, 1);
}

TEST_F(TextToSpeechControllerTest, VoiceAndVolumeOfADeviceVoice) {
  auto& local = environment_.environment().settings().local();
  const Voice fred{VoiceKey::fred, Voice::Gender::male,
                   Voice::Provider::apple(AppleVoiceLanguage::en_us)};
  const Voice anna{VoiceKey::anna, Voice::Gender::female,
                   Voice::Provider::apple(AppleVoiceLanguage::de_de)};
  struct Case {
    const char* name;
    std::optional<Voice> voice;
    std::optional<double> storedVolume;
    std::string speaker;
    std::optional<float> rate;
    float volume;
  };
  // With no stored volume the speech is at 1.0. Fred replaces the speaker but keeps the
  // configuration's rate of 0.4, while the German voice Anna is not offered by en-US, so Samantha
  // speaks instead.
  const Case cases[] = {
      // The dialect's first voice is its own configuration, at its speed.
      {"configuration, full volume", std::nullopt, std::nullopt, "Samantha", 0.4f, 1.0f},
      {"stored volume", std::nullopt, 0.3, "Samantha", 0.4f, 0.3f},
      {"a voice the dialect offers", fred, std::nullopt, "Fred", 0.4f, 1.0f},
      {"a voice it does not offer", anna, std::nullopt, "Samantha", 0.4f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceVoices::spoken.clear();
    // The cases share one settings store. Without the removal, the 0.3 stored by the second case
    // would still apply to the third, which expects 1.0.
    if (c.storedVolume)
      local.saveObject(*c.storedVolume, foundationkit::LocalSettingsKey::speechVolume);
    else
      local.removeObject(foundationkit::LocalSettingsKey::speechVolume);
    TextToSpeechContent content("hello", dialect(DialectKey::en_us));
    content.voice = c.voice;
    auto trigger = registered(content);
    // The audio session is shared by the process, so the count is compared with its value before
    // the press.
    const uint64_t resets = platform::audio::AudioSession::shared().overrideResets();
    controller_->triggerPressed(trigger);
    ASSERT_TRUE(settle(*trigger));
    EXPECT_EQ(trigger->ends, 1);
    EXPECT_EQ(trigger->starts, std::vector<std::optional<double>>{std::nullopt});
    EXPECT_EQ(platform::audio::AudioSession::shared().overrideResets(), resets + 1);
    ASSERT_EQ(DeviceVoices::spoken.size(), 1u);
    const auto& spoken = *DeviceVoices::spoken[0];
    ASSERT_TRUE(spoken.voice);
    EXPECT_EQ(spoken.voice->name, c.speaker);
    ASSERT_TRUE(spoken.rate);
    EXPECT_NEAR(*spoken.rate, *c.rate, 1e-6);
    EXPECT_FLOAT_EQ(spoken.volume, c.volume);
  }
}

// The content asks for an online voice, yet with the setting on and an offline translator found,
// the device speaks and no request is sent.
TEST_F(TextToSpeechControllerTest, OfflineTranslationChoosesTheDeviceVoice) {
  Environment::setOfflineTranslatorLookup([](const translationkit::DialectPair&) { return true; });
  environment_.environment().settings().local().saveObject(
      true, foundationkit::LocalSettingsKey::offlineTranslation);
  // The server is shared by the suite and may hold requests from earlier tests, so the check is on
  // the difference.
  const size_t requests = server().requests().size();
  auto trigger = registered(TextToSpeechContent("hello", dialect(DialectKey::en_us), std::nullopt,
                                                Voice::Source::online));
  controller_->triggerPressed(trigger);
  ASSERT_TRUE(settle(*trigger));
  EXPECT_EQ(DeviceVoices::spoken.size(), 1u);
  EXPECT_EQ(server().requests().size(), requests);
}

TEST_F(TextToSpeechControllerTest, OnlineVoiceThatCannotBeReachedFallsBackOnce) {
  makeController("https://127.0.0.1:" + std::to_string(closedPort()) + "/v3/speak");
  auto trigger = registered(TextToSpeechContent("hello", dialect(DialectKey::en_us), std::nullopt,
                                                Voice::Source::online));
  controller_->triggerPressed(trigger);
  ASSERT_TRUE(settle(*trigger));
  EXPECT_EQ(trigger->ends, 1) << "told once, when the device voice ended";
  // The failed online attempt and the device voice that replaces it count one each.
  EXPECT_EQ(played(), 2);
  ASSERT_EQ(DeviceVoices::spoken.size(), 1u);
  EXPECT_EQ(DeviceVoices::spoken[0]->speechString, "hello");
}

TEST_F(TextToSpeechControllerTest, OnlineVoiceIsFetchedAndPlayed) {
  auto trigger = registered(TextToSpeechContent("hello", dialect(DialectKey::en_us), std::nullopt,
                                                Voice::Source::online));
  const size_t requests = server().requests().size();
  controller_->triggerPressed(trigger);
  ASSERT_TRUE(settle(*trigger));
  EXPECT_EQ(server().requests().size(), requests + 1);
  ASSERT_EQ(trigger->starts.size(), 1u);
  // A device voice would have recorded an absent duration here, so the value also tells which kind
  // of voice spoke.
  EXPECT_TRUE(trigger->starts[0].has_value()) << "online audio has a duration";
  EXPECT_TRUE(DeviceVoices::spoken.empty());
  EXPECT_EQ(played(), 1);
}

TEST_F(TextToSpeechControllerTest, ASecondTriggerEndsTheFirst) {
  DeviceVoices::hold = true;
  auto first = registered(TextToSpeechContent("first", dialect(DialectKey::en_us)));
  auto second = registered(TextToSpeechContent("second", dialect(DialectKey::en_us)));
  controller_->triggerPressed(first);
  // The start arrives asynchronously. Waiting for it makes sure the second press interrupts speech
  // that is under way.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !first->starts.empty(); }, 60));
  EXPECT_EQ(controller_->currentTrigger(), first);
  // The first utterance has already passed its check of hold, so this does not end it; the second
  // press does. The second utterance reads false and ends by itself.
  DeviceVoices::hold = false;
  controller_->triggerPressed(second);
  ASSERT_TRUE(settle(*second));
  EXPECT_TRUE(first->idle);
  EXPECT_EQ(first->ends, 1);
  EXPECT_EQ(second->ends, 1);
  EXPECT_EQ(controller_->currentTrigger(), nullptr);
}

// A press while the first is still downloading cancels the download: that
// is no network failure, so the first does not fall back and speak over
// the second.
TEST_F(TextToSpeechControllerTest, ACancelledDownloadDoesNotFallBack) {
  // The reply is sent slowly, so the first download is still running when the second trigger is
  // pressed.
  server().script({{"body", "drip"}, {"intervalMs", 200}});
  const size_t requests = server().requests().size();
  auto first = registered(TextToSpeechContent("first", dialect(DialectKey::en_us), std::nullopt,
                                              Voice::Source::online));
  auto second = registered(TextToSpeechContent("second", dialect(DialectKey::en_us), std::nullopt,
                                               Voice::Source::online));
  controller_->triggerPressed(first);
  ASSERT_TRUE(server().waitForEvent("drip-started"));
  // Changed only once the first reply has begun, so that the second request gets the ordinary
  // reply.
  server().script(nlohmann::json::object());
  controller_->triggerPressed(second);
  ASSERT_TRUE(settle(*second));
  // A lower bound, because what matters here is that the first trigger learns of its end at all.
  EXPECT_GE(first->ends, 1);
  EXPECT_TRUE(first->starts.empty());
  EXPECT_TRUE(DeviceVoices::spoken.empty()) << "no fallback spoke";
  EXPECT_EQ(server().requests().size(), requests + 2);
  ASSERT_EQ(second->starts.size(), 1u);
  EXPECT_TRUE(second->starts[0].has_value()) << "spoken online";
  // One for each press. A fallback would have added a third, as it adds a second in the test of
  // the unreachable voice.
  EXPECT_EQ(played(), 2);
}

}  // namespace
}  // namespace sharedappkit
