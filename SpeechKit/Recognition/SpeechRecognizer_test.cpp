/*
 * Checks a chain that hands recognition calls to the first service of its list and sits between
 * the services and the caller's delegate. A recoverable error drops the current service and starts
 * the next one without telling the delegate; an unrecoverable one, or the failure of the last
 * service, is reported. Fakes log what reaches the services, and a recording delegate logs what
 * comes out, tagged with the service that caused it. The later tests check how the list is built
 * from a preference and from makers that may fail, for the plain chain and for the translator
 * alike.
 */
#include "SpeechKit/Recognition/SpeechRecognizer.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SpeechKit/Recognition/SpeechTranslator.h"
#include "SpeechKit/testing/FakeRecognitionService.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace speechkit {
namespace {

using Log = std::vector<std::string>;
using testing::FakeRecognitionService;
using translationkit::Dialect;
using translationkit::DialectKey;

// Passed through to the online maker, which is a fake below and looks at the path alone.
const SpeechSocketConfiguration kConfig(443, "/NmspServlet/", "agent", "app", "id", "key", "1234",
                                        std::nullopt, true);

// Has a single recognition entry, for the system provider. The online maker is still asked for
// this dialect, so which provider the entries name does not limit the makers that are called.
Dialect dialectWithRecognition() {
  translationkit::AsrMap asr{
      {translationkit::Asr::Provider::apple,
       {translationkit::AsrKey::en_us, translationkit::Asr::Provider::apple}}};
  return Dialect(DialectKey::en_us, std::nullopt, std::nullopt, asr, 0, "English", "English", {});
}

Dialect dialectWithoutRecognition() {
  return Dialect(DialectKey::de, std::nullopt, std::nullopt, std::nullopt, 0, "German", "German",
                 {});
}

// Writes what reaches the chain's delegate, naming the service by its tag.
class RecordingDelegate : public SpeechRecognitionServiceDelegate {
 public:
  // Has to be filled before calls arrive: a service that is not in it is logged with an empty tag.
  std::map<const SpeechRecognitionService*, std::string> names;

  void speechRecognitionService(SpeechRecognitionService& service, const ASRError& error) override {
    write(testing::describe(error) + "@" + names[&service]);
  }
  void speechRecognitionService(SpeechRecognitionService& service,
                                const Transcription& transcription) override {
    write("received(" + transcription.text + ")@" + names[&service]);
  }
  void speechRecognitionServiceSessionComplete(SpeechRecognitionService& service,
                                               const std::optional<Transcription>& best,
                                               const TranslationResultPtr&) override {
    // Keeps a missing transcription, `none`, apart from an empty one, which is logged as
    // `complete()`.
    write("complete(" + (best ? best->text : std::string("none")) + ")@" + names[&service]);
  }
  Log log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

 private:
  void write(std::string entry) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(entry));
  }
  // Guards `log_`, since services may report from their own threads while a test reads it.
  std::mutex mutex_;
  Log log_;
};

const platform::Error kFailure("Transport", 3, "gone");

// The two services differ in type, so `serviceType()` shows which one is current. The tests act on
// `first->model()` to play the part of a failing or answering service.
class SpeechRecognizerTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  std::shared_ptr<FakeRecognitionService> first =
      FakeRecognitionService::make(dialectWithRecognition());
  std::shared_ptr<FakeRecognitionService> second =
      FakeRecognitionService::make(dialectWithRecognition(), SpeechRecognitionServiceType::apple);
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<SpeechRecognizer> chain;

  void SetUp() override {
    delegate->names = {{first.get(), "first"}, {second.get(), "second"}};
    chain = SpeechRecognizer::make(dialectWithRecognition(), delegate, {first, second});
  }
};

TEST_F(SpeechRecognizerTest, EveryServiceHasTheChainAsDelegate) {
  EXPECT_EQ(first->recognitionServiceDelegate(), chain);
  EXPECT_EQ(second->recognitionServiceDelegate(), chain);
  EXPECT_EQ(chain->recognizer(), first);
  // The count includes the current service: with two services and no failure yet it is 2, not 1.
  EXPECT_EQ(chain->numberOfFallbacksAvailable(), 2u);
  EXPECT_EQ(chain->serviceType(), SpeechRecognitionServiceType::quorvexOnline);
}

TEST_F(SpeechRecognizerTest, OperationsGoToTheCurrentService) {
  chain->startRecognition();
  chain->startRecognition({"x"}, false, SpeechRecognizableTaskHint::dictation);
  chain->speechDetected();
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::PcmFormat::pcm16k(), 16);
  chain->appendAudioPCMBuffer(*buffer);
  chain->finish();
  // The first start logs the default arguments. The second finds the session already started, so
  // its entry is followed by `reset`. As voice was detected, `finish` leads to `finalize` and the
  // model waits, which is why the chain is not done yet.
  EXPECT_EQ(first->log(), (Log{"start(|true|0)", "start(x|false|1)", "reset", "speechDetected",
                               "append", "finish", "finalize"}));
  EXPECT_TRUE(second->log().empty());
  EXPECT_TRUE(chain->hasSpeech());
  EXPECT_FALSE(chain->done());
  chain->cancel();
  EXPECT_TRUE(chain->cancelled());
  EXPECT_TRUE(chain->done());
}

// The chain takes the first service off its list, starts the second and tells it that voice was
// already heard. Without that, finishing before the second service detects voice itself would
// complete the session at once.
TEST_F(SpeechRecognizerTest, RecoverableErrorFallsBackSilentlyAndCarriesTheVoice) {
  chain->startRecognition({"favoured"}, false, SpeechRecognizableTaskHint::search);
  chain->speechDetected();
  first->clearLog();
  first->model()->cancelWithError(ASRError::recoverable(kFailure));

  EXPECT_EQ(chain->numberOfFallbacksAvailable(), 1u);
  EXPECT_EQ(chain->recognizer(), second);
  EXPECT_EQ(chain->serviceType(), SpeechRecognitionServiceType::apple);
  EXPECT_TRUE(delegate->log().empty());
  // The `cancel` between the error and `reset` shows that the chain cancels the failed service
  // from inside the error call. A single `reset` follows, as cancelling an already cancelled
  // session calls nothing.
  EXPECT_EQ(first->log(), (Log{"error(recoverable:Transport:3)", "cancel", "reset"}));
  // The second service is started with the default arguments, not with the ones given to the
  // first.
  EXPECT_EQ(second->log(), (Log{"start(|true|0)", "speechDetected"}));
  EXPECT_EQ(first->recognitionServiceDelegate(), chain);

  // A result of the new service names it.
  second->model()->received({"hi", 0.9f}, nullptr);
  EXPECT_EQ(delegate->log(), (Log{"received(hi)@second"}));

  // The last service's recoverable error restores the list and is reported.
  second->model()->cancelWithError(ASRError::recoverable(kFailure));
  EXPECT_EQ(chain->numberOfFallbacksAvailable(), 2u);
  EXPECT_EQ(delegate->log(), (Log{"received(hi)@second", "error(recoverable:Transport:3)@second"}));
}

// Voice is passed on at a fallback just when the failed session had some.
TEST_F(SpeechRecognizerTest, FallbackWithoutVoiceDoesNotReportVoice) {
  chain->startRecognition();
  first->model()->cancelWithError(ASRError::recoverable(kFailure));
  EXPECT_EQ(second->log(), (Log{"start(|true|0)"}));
}

// No fallback is tried: the list keeps both services in order and the second is not started.
TEST_F(SpeechRecognizerTest, UnrecoverableErrorReachesTheDelegateAtOnce) {
  chain->startRecognition();
  first->model()->cancelWithError(ASRError::unrecoverable(kFailure));
  EXPECT_EQ(delegate->log(), (Log{"error(unrecoverable:Transport:3)@first"}));
  EXPECT_EQ(chain->editableRecognizerChain(), (RecognitionServices{first, second}));
  EXPECT_TRUE(second->log().empty());
}

TEST_F(SpeechRecognizerTest, CompletionNamesTheServiceThatMadeIt) {
  chain->startRecognition();
  chain->speechDetected();
  first->model()->received({"done", 0.5f}, nullptr);
  // Has to come before the final answer, which a model ignores until it is waiting. The voice
  // reported above makes it wait instead of completing here.
  chain->finish();
  first->model()->finalResponseReceived();
  EXPECT_EQ(delegate->log(), (Log{"received(done)@first", "complete(done)@first"}));
}

// The setter accepts an empty list, although `make()` refuses one. With no current service the
// queries give neutral values and the operations do nothing.
TEST_F(SpeechRecognizerTest, EmptiedListReportsNothingAndIgnoresOperations) {
  chain->setEditableRecognizerChain({});
  EXPECT_EQ(chain->serviceType(), SpeechRecognitionServiceType::unknown);
  EXPECT_FALSE(chain->hasSpeech());
  EXPECT_FALSE(chain->done());
  EXPECT_FALSE(chain->cancelled());
  EXPECT_EQ(chain->recognizer(), nullptr);
  chain->startRecognition();
  chain->speechDetected();
  chain->finish();
  chain->cancel();
  EXPECT_TRUE(first->log().empty());
  EXPECT_TRUE(second->log().empty());
}

TEST_F(SpeechRecognizerTest, DebugDescription) {
  char address[32];
  std::snprintf(address, sizeof address, "0x%016llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(chain.get())));
  EXPECT_EQ(chain->debugDescription(),
            "<SpeechRecognizer: " + std::string(address) + " dialect=en_us service=quorvexOnline>");

  auto system =
      FakeRecognitionService::make(dialectWithRecognition(), SpeechRecognitionServiceType::apple);
  auto systemChain = SpeechRecognizer::make(dialectWithRecognition(), delegate, {system});
  const std::string text = systemChain->debugDescription();
  // 15 is the length of the expected ending, with its leading space.
  EXPECT_EQ(text.substr(text.size() - 15), " service=apple>");
}

// `make()` reports the failure by throwing, so a chain that exists starts with at least one
// service.
TEST(SpeechRecognizerMake, EmptyListIsNotSupported) {
  try {
    SpeechRecognizer::make(dialectWithRecognition(), {}, {});
    FAIL() << "made a chain without services";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.domain(), "SpeechKit.SpeechRecognitionServiceError");
    EXPECT_EQ(error.code(), 2);
  }
}

// Both ways of building the list, chain and translator, by preference and by
// which makers succeed.
TEST(RecognitionServiceList, PreferencesCrossedWithMakers) {
  // Unscoped, so that a value converts to the number that the trace below prints.
  enum Outcome { both, onlineFails, systemFails, bothFail };
  using ChainPref = SpeechRecognizer::ServicePreference;
  using TranslatorPref = SpeechTranslator::ServicePreference;
  // A row pairs the chain's preference with the translator's matching one, as both must build the
  // same list. A failed maker is left out without an error as long as something remains:
  // `preferOnline` with a failing online maker gives `system`. The order follows the preference.
  const struct {
    ChainPref chain;
    TranslatorPref translator;
    Outcome outcome;
    std::string list;  // "" when not supported
    bool onlineAsked;
  } rows[] = {
      {ChainPref::onlineOnly, TranslatorPref::remoteAsrOnly, both, "online", true},
      {ChainPref::onlineOnly, TranslatorPref::remoteAsrOnly, onlineFails, "", true},
      {ChainPref::onlineOnly, TranslatorPref::remoteAsrOnly, systemFails, "online", true},
      {ChainPref::onlineOnly, TranslatorPref::remoteAsrOnly, bothFail, "", true},
      {ChainPref::systemOnly, TranslatorPref::localAsrOnly, both, "system", false},
      {ChainPref::systemOnly, TranslatorPref::localAsrOnly, onlineFails, "system", false},
      {ChainPref::systemOnly, TranslatorPref::localAsrOnly, systemFails, "", false},
      {ChainPref::systemOnly, TranslatorPref::localAsrOnly, bothFail, "", false},
      {ChainPref::preferOnline, TranslatorPref::preferRemoteAsr, both, "online,system", true},
      {ChainPref::preferOnline, TranslatorPref::preferRemoteAsr, onlineFails, "system", true},
      {ChainPref::preferOnline, TranslatorPref::preferRemoteAsr, systemFails, "online", true},
      {ChainPref::preferOnline, TranslatorPref::preferRemoteAsr, bothFail, "", true},
      {ChainPref::preferSystem, TranslatorPref::preferLocalAsr, both, "system,online", true},
      {ChainPref::preferSystem, TranslatorPref::preferLocalAsr, onlineFails, "system", true},
      {ChainPref::preferSystem, TranslatorPref::preferLocalAsr, systemFails, "online", true},
      {ChainPref::preferSystem, TranslatorPref::preferLocalAsr, bothFail, "", true},
  };
  // Four cases for a row: chain and translator, both with and without further services.
  for (const auto& row : rows) {
    for (bool withFurther : {false, true}) {
      for (bool forTranslator : {false, true}) {
        SCOPED_TRACE(std::string(forTranslator ? toString(row.translator) : toString(row.chain)) +
                     " outcome " + std::to_string(row.outcome) +
                     (withFurther ? " with further" : ""));
        std::map<const SpeechRecognitionService*, std::string> names;
        bool onlineAsked = false;
        std::optional<bool> onDeviceGiven;
        RecognitionServiceMakers makers;
        makers.online = [&](const Dialect& dialect, const SpeechSocketConfiguration& config)
            -> platform::Result<std::shared_ptr<SpeechRecognitionService>> {
          onlineAsked = true;
          EXPECT_EQ(dialect.key(), DialectKey::en_us);
          EXPECT_EQ(config.uri(), "/NmspServlet/");
          if (row.outcome == onlineFails || row.outcome == bothFail) {
            return platform::Result<std::shared_ptr<SpeechRecognitionService>>::failure(
                speechRecognitionServiceError(
                    SpeechRecognitionServiceError::Code::dialectNotSupported));
          }
          auto service = FakeRecognitionService::make(dialect);
          names[service.get()] = "online";
          return platform::Result<std::shared_ptr<SpeechRecognitionService>>::success(service);
        };
        makers.system =
            [&](const Dialect& dialect,
                bool onDevice) -> platform::Result<std::shared_ptr<SpeechRecognitionService>> {
          onDeviceGiven = onDevice;
          if (row.outcome == systemFails || row.outcome == bothFail) {
            return platform::Result<std::shared_ptr<SpeechRecognitionService>>::failure(
                speechRecognitionServiceError(
                    SpeechRecognitionServiceError::Code::authorizationDenied));
          }
          auto service = FakeRecognitionService::make(dialect, SpeechRecognitionServiceType::apple);
          names[service.get()] = "system";
          return platform::Result<std::shared_ptr<SpeechRecognitionService>>::success(service);
        };
        std::optional<RecognitionServices> further;
        std::string expected = row.list;
        if (withFurther) {
          auto a = FakeRecognitionService::make(dialectWithRecognition());
          auto b = FakeRecognitionService::make(dialectWithRecognition());
          names[a.get()] = "a";
          names[b.get()] = "b";
          further = RecognitionServices{a, b};
          // Further services come first, as in `a,b,online,system`. They also rescue a row in
          // which both makers fail: the list is then `a,b` and `make()` succeeds.
          expected = "a,b" + (expected.empty() ? "" : "," + expected);
        }

        std::shared_ptr<SpeechRecognizer> made;
        std::optional<platform::Error> failure;
        try {
          if (forTranslator) {
            // The translator's result is held as a `SpeechRecognizer`, so the checks after this
            // apply to both.
            made =
                SpeechTranslator::make({dialectWithRecognition(), dialectWithoutRecognition()},
                                       nullptr, {}, kConfig, row.translator, makers, further, true);
          } else {
            made = SpeechRecognizer::make(dialectWithRecognition(), {}, kConfig, row.chain, makers,
                                          further, true);
          }
        } catch (const platform::Error& error) {
          failure = error;
        }
        EXPECT_EQ(onlineAsked, row.onlineAsked);
        // Holds for all rows, so the system maker is asked even for `onlineOnly`, where its
        // service does not enter the list. The value is the flag passed as the last argument of
        // `make()`.
        EXPECT_EQ(onDeviceGiven, true);
        if (expected.empty()) {
          ASSERT_TRUE(failure);
          // The code is the same whichever maker failed, and the same as for an empty list.
          EXPECT_EQ(failure->code(), 2);
          continue;
        }
        ASSERT_TRUE(made);
        std::string list;
        for (const auto& service : made->editableRecognizerChain()) {
          list += (list.empty() ? "" : ",") + names[service.get()];
          EXPECT_EQ(service->recognitionServiceDelegate(), made);
        }
        EXPECT_EQ(list, expected);
        EXPECT_EQ(made->recognitionServiceDelegate(), nullptr);
      }
    }
  }
}

// A chain for a dialect without recognition entries is refused before a maker is asked, so the
// shared counter stays at 0. The translator does not apply that check to the first dialect of its
// pair: it asks both makers and gets both services.
TEST(RecognitionServiceList, DialectWithoutRecognitionEntries) {
  int asked = 0;
  RecognitionServiceMakers makers;
  makers.online = [&](const Dialect& dialect, const SpeechSocketConfiguration&)
      -> platform::Result<std::shared_ptr<SpeechRecognitionService>> {
    ++asked;
    return platform::Result<std::shared_ptr<SpeechRecognitionService>>::success(
        FakeRecognitionService::make(dialect));
  };
  makers.system = [&](const Dialect& dialect,
                      bool) -> platform::Result<std::shared_ptr<SpeechRecognitionService>> {
    ++asked;
    return platform::Result<std::shared_ptr<SpeechRecognitionService>>::success(
        FakeRecognitionService::make(dialect, SpeechRecognitionServiceType::apple));
  };
  try {
    SpeechRecognizer::make(dialectWithoutRecognition(), {}, kConfig,
                           SpeechRecognizer::ServicePreference::preferOnline, makers, std::nullopt,
                           false);
    FAIL() << "a chain for a dialect without recognition";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.code(), 2);
  }
  EXPECT_EQ(asked, 0);

  // The dialect without recognition comes first in the pair, and `dialect()` returns that one. The
  // count of 2 is one call to each maker, since the refused chain added none.
  auto translator = SpeechTranslator::make(
      {dialectWithoutRecognition(), dialectWithRecognition()}, nullptr, {}, kConfig,
      SpeechTranslator::ServicePreference::preferRemoteAsr, makers, std::nullopt, false);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(translator->numberOfFallbacksAvailable(), 2u);
  EXPECT_EQ(translator->dialect().key(), DialectKey::de);
}

}  // namespace
}  // namespace speechkit
