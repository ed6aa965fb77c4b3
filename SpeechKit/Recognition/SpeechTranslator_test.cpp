/*
 * Tests what a translator tells its delegate, with fake services and a fake text translator in
 * place of real ones. The tests drive the model of the first fake service step by step, the
 * translator turns its events into delegate calls, and RecordingTranslatorDelegate writes these
 * down as text to compare with the expected order. Translations can be held back and answered
 * later from another thread, so a test can replace the delegate or release the translator in
 * between. The fakes guard their records with mutexes for that reason.
 */
#include "SpeechKit/Recognition/SpeechTranslator.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SpeechKit/testing/FakeRecognitionService.h"
#include "TranslationKit/Dialects/DialectKey.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"

namespace speechkit {
namespace {

using Log = std::vector<std::string>;
using testing::FakeRecognitionService;
using translationkit::Dialect;
using translationkit::DialectKey;
using translationkit::TextTranslation;
using translationkit::TextTranslationResult;
using ResultPtr = std::shared_ptr<const TextTranslationResult>;

// Merely fills a parameter: the makers are empty and the services are handed in, so none is built
// from it.
const SpeechSocketConfiguration kConfig(443, "/NmspServlet/", "agent", "app", "id", "key", "1234",
                                        std::nullopt, true);
// The form RecordingTranslatorDelegate gives an error: kind, domain, code and message.
const std::string kInconclusive =
    "error(unrecoverable:SpeechTranslator:0:Your voice input was inconclusive. Please try again.)";

// Name and language are the same for every key, so dialects differ here by their key alone.
Dialect plainDialect(DialectKey key) {
  return Dialect(key, std::nullopt, std::nullopt, std::nullopt, 0, "name", "language", {});
}

// The dialects are fixed at en_us and de whatever was asked for; the tests compare just the target
// text.
ResultPtr translationOf(const std::string& source, const std::string& target) {
  return std::make_shared<const TextTranslationResult>(
      TextTranslation::plain(source, plainDialect(DialectKey::en_us)),
      TextTranslation::plain(target, plainDialect(DialectKey::de)), std::nullopt, std::nullopt,
      nlohmann::json::object());
}

// Answers from its cache before returning, later from another thread, or
// with a failure from another thread.
class FakeTextTranslator : public translationkit::TextTranslationTrait {
 public:
  // cache answers inside translate. later and fails keep the callback until answerOnThread is
  // called.
  enum class Mode { cache, later, fails };
  explicit FakeTextTranslator(Mode mode) : mode_(mode) {}

  // Notes the arguments as one line. "good day|en_us|de|0|3" means the text, both dialect keys, no
  // additions, and 3 as the number of the application input type.
  void translate(const std::string& text, const Dialect& source, const Dialect& target,
                 const std::vector<translationkit::TargetAddition>& additions,
                 translationkit::TextTranslationInputType input,
                 translationkit::TextTranslationCallback callback) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(text + "|" + std::string(translationkit::caseName(source.key())) + "|" +
                       std::string(translationkit::caseName(target.key())) + "|" +
                       std::to_string(additions.size()) + "|" +
                       std::to_string(static_cast<int>(input)));
      pending_ = std::move(callback);
    }
    // Stands outside the locked block, because answer locks the same mutex, which isn't recursive.
    if (mode_ == Mode::cache) answer(text);
  }

  // Runs the pending callback on a thread of its own and waits for it.
  void answerOnThread() {
    // Joining means the callback has finished on return, so the logs can be compared at once
    // without waiting.
    std::thread([this] { answer(lastText()); }).join();
  }
  Log calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  // Cuts the last noted call at its first bar: "thanks|en_us|de|0|3" gives "thanks". This holds
  // for texts that contain no bar themselves.
  std::string lastText() {
    std::lock_guard lock(mutex_);
    return calls_.empty() ? "" : calls_.back().substr(0, calls_.back().find('|'));
  }
  // Takes the callback out under the lock but runs it after the lock is released, so the callback
  // may use this object again.
  void answer(const std::string& text) {
    translationkit::TextTranslationCallback callback;
    {
      std::lock_guard lock(mutex_);
      // The exchange leaves null behind, so a callback runs once and a further answer does
      // nothing.
      callback = std::exchange(pending_, nullptr);
    }
    if (!callback) return;
    if (mode_ == Mode::fails) {
      callback(platform::Result<ResultPtr>::failure(platform::Error("Translate", 5, "offline")));
    } else {
      // The translation is the text in angle brackets, so "thanks" becomes "<thanks>" and shows
      // which text was translated.
      callback(platform::Result<ResultPtr>::success(translationOf(text, "<" + text + ">")));
    }
  }

  const Mode mode_;
  std::mutex mutex_;
  Log calls_;
  // Holds one callback; a new translate call before the answer replaces the earlier one.
  translationkit::TextTranslationCallback pending_;
};

// Writes each call as one line, so that a test checks content and order in one comparison. The
// mutex is needed because results can arrive on the thread of the fake translator.
class RecordingTranslatorDelegate : public SpeechTranslatorDelegate {
 public:
  void speechTranslator(SpeechTranslator&, const ASRError& error) override {
    // The description ends in a bracket, and the message goes in just before it:
    // "error(unrecoverable:Translate:5)" becomes "error(unrecoverable:Translate:5:offline)".
    write(testing::describe(error).insert(testing::describe(error).size() - 1,
                                          ":" + error.underlyingError().message()));
  }
  void speechTranslator(SpeechTranslator&, const Transcription& transcription) override {
    write("received(" + transcription.text + ")");
  }
  void speechTranslator(SpeechTranslator&, const Transcription& transcription,
                        const Dialect& source, const Dialect& target) override {
    write("willTranslate(" + transcription.text + "," +
          std::string(translationkit::caseName(source.key())) + "," +
          std::string(translationkit::caseName(target.key())) + ")");
  }
  void speechTranslatorSessionComplete(SpeechTranslator&, const Transcription& transcription,
                                       const ResultPtr& translation) override {
    write("complete(" + transcription.text + "," + translation->target().text() + ")");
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
  std::mutex mutex_;
  Log log_;
};

// Offers two services and a recording delegate. first is the one in use; second stands behind it
// and shows by its empty log that it wasn't called on.
class SpeechTranslatorTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  std::shared_ptr<FakeRecognitionService> first =
      FakeRecognitionService::make(plainDialect(DialectKey::en_us));
  std::shared_ptr<FakeRecognitionService> second = FakeRecognitionService::make(
      plainDialect(DialectKey::en_us), SpeechRecognitionServiceType::apple);
  std::shared_ptr<RecordingTranslatorDelegate> delegate =
      std::make_shared<RecordingTranslatorDelegate>();

  // Reads first and delegate at the time of the call, so a test that replaces them beforehand gets
  // a translator over the new ones. The makers are empty, which leaves the two given services as
  // the whole chain.
  std::shared_ptr<SpeechTranslator> make(std::shared_ptr<FakeTextTranslator> translator) {
    return SpeechTranslator::make({plainDialect(DialectKey::en_us), plainDialect(DialectKey::de)},
                                  std::move(translator), delegate, kConfig,
                                  SpeechTranslator::ServicePreference::preferRemoteAsr, {},
                                  RecognitionServices{first, second}, false);
  }
};

// Each row plays a list of steps on the service's model and compares both what the delegate heard
// and what the text translator was asked.
TEST_F(SpeechTranslatorTest, SessionsEndInOneResultOrError) {
  using Mode = FakeTextTranslator::Mode;
  using Step = std::function<void(SpeechRecognizerModel&)>;
  const Step speak = [](SpeechRecognizerModel& m) { m.speechDetected(); };
  // Captures text and translation by value, because the step runs after this call has returned.
  // Without a second argument the service brings no translation, and the text translator has to
  // supply one.
  const auto say = [](std::string text, ResultPtr translation = nullptr) -> Step {
    return [text, translation](SpeechRecognizerModel& m) { m.received({text, 0.5f}, translation); };
  };
  const Step finalize = [](SpeechRecognizerModel& m) { m.finalize(); };
  const Step answer = [](SpeechRecognizerModel& m) { m.finalResponseReceived(); };

  // expected lists the delegate's lines in order. translateCalls stays empty where the translator
  // must not be asked: without text, or when the service brought its own translation. In "text
  // answered from the cache" just the last text, "good day", is translated, not the earlier
  // "good".
  const struct Row {
    std::string name;
    Mode mode;
    std::vector<Step> steps;
    bool answerOnThread;
    Log expected;
    Log translateCalls;
  } rows[] = {
      {"no transcription", Mode::cache, {finalize}, false, {kInconclusive}, {}},
      {"empty text",
       Mode::cache,
       {speak, say(""), finalize},
       false,
       {"error(unrecoverable:SpeechKit.SpeechRecognitionServiceError:1:The operation couldn't be "
        "completed. (SpeechKit.SpeechRecognitionServiceError error 1.))",
        "received()", kInconclusive},
       {}},
      {"translation from the service",
       Mode::cache,
       {speak, say("hallo"), say("hello", translationOf("hello", "hallo!")), finalize, answer},
       false,
       {"received(hallo)", "received(hello)", "complete(hello,hallo!)"},
       {}},
      {"text answered from the cache",
       Mode::cache,
       {speak, say("good"), say("good day"), finalize, answer},
       false,
       {"received(good)", "received(good day)", "willTranslate(good day,en_us,de)",
        "complete(good day,<good day>)"},
       {"good day|en_us|de|0|3"}},
      {"text answered later on another thread",
       Mode::later,
       {speak, say("thanks"), finalize, answer},
       true,
       {"received(thanks)", "willTranslate(thanks,en_us,de)", "complete(thanks,<thanks>)"},
       {"thanks|en_us|de|0|3"}},
      {"translation fails",
       Mode::fails,
       {speak, say("thanks"), finalize, answer},
       true,
       {"received(thanks)", "willTranslate(thanks,en_us,de)",
        "error(unrecoverable:Translate:5:offline)"},
       {"thanks|en_us|de|0|3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh service and delegate for each row, made before the translator that is built over
    // them; otherwise lines and model state of the previous row would leak in.
    first = FakeRecognitionService::make(plainDialect(DialectKey::en_us));
    delegate = std::make_shared<RecordingTranslatorDelegate>();
    auto textTranslator = std::make_shared<FakeTextTranslator>(row.mode);
    auto speechTranslator = make(textTranslator);
    speechTranslator->startRecognition();
    // The model is fetched anew for each step, since the steps act on the service and not on the
    // translator.
    for (const Step& step : row.steps) step(*first->model());
    if (row.answerOnThread) {
      // Before the answer the log lacks just its last line. For "thanks" that is 2 of 3: the
      // received text and the notice, but no result.
      EXPECT_EQ(delegate->log().size(), row.expected.size() - 1) << "answered before its time";
      textTranslator->answerOnThread();
    }
    EXPECT_EQ(delegate->log(), row.expected);
    EXPECT_EQ(textTranslator->calls(), row.translateCalls);
    // Virtual time moves on after the comparisons, so these cover what happened without any time
    // passing.
    advance(10);
  }
}

// The pending callback captured the delegate in use when translation began, so a later setDelegate
// must not redirect its answer.
TEST_F(SpeechTranslatorTest, AnswerGoesToTheDelegateOfWhenTranslationBegan) {
  auto textTranslator = std::make_shared<FakeTextTranslator>(FakeTextTranslator::Mode::later);
  auto speechTranslator = make(textTranslator);
  speechTranslator->startRecognition();
  first->model()->received({"words", 0.5f}, nullptr);
  first->model()->finalize();
  first->model()->finalResponseReceived();

  auto replacement = std::make_shared<RecordingTranslatorDelegate>();
  // The notice has gone out and the answer is still pending; this is the gap in which the delegate
  // changes.
  speechTranslator->setDelegate(replacement);
  textTranslator->answerOnThread();
  EXPECT_EQ(delegate->log(),
            (Log{"received(words)", "willTranslate(words,en_us,de)", "complete(words,<words>)"}));
  // The replacement must not get a result for a session whose beginning it didn't hear.
  EXPECT_TRUE(replacement->log().empty());
}

// The callback outlives the translator here, and must notice this before it touches the delegate.
TEST_F(SpeechTranslatorTest, ReleasedTranslatorHearsNothing) {
  auto textTranslator = std::make_shared<FakeTextTranslator>(FakeTextTranslator::Mode::later);
  auto speechTranslator = make(textTranslator);
  speechTranslator->startRecognition();
  first->model()->received({"words", 0.5f}, nullptr);
  first->model()->finalize();
  first->model()->finalResponseReceived();
  std::weak_ptr<SpeechTranslator> gone = speechTranslator;
  speechTranslator.reset();
  // Proves that neither the service nor the pending callback owns the translator. If one did, the
  // rest of the test would show nothing.
  ASSERT_TRUE(gone.expired());
  // The callback still runs, finds its weak pointer empty and returns, although the delegate
  // itself is alive.
  textTranslator->answerOnThread();
  EXPECT_EQ(delegate->log(), (Log{"received(words)", "willTranslate(words,en_us,de)"}));
}

TEST_F(SpeechTranslatorTest, RecoverableErrorIsReportedAndNothingFallsBack) {
  auto speechTranslator =
      make(std::make_shared<FakeTextTranslator>(FakeTextTranslator::Mode::cache));
  // Two different delegates: the translator has none of the service kind, while the service in use
  // reports to the translator.
  EXPECT_EQ(speechTranslator->recognitionServiceDelegate(), nullptr);
  EXPECT_EQ(first->recognitionServiceDelegate(), speechTranslator);
  speechTranslator->startRecognition();
  // A recoverable error is the telling case, as it is the kind on which a chain could move to its
  // next service.
  first->model()->cancelWithError(ASRError::recoverable(platform::Error("Net", 1, "down")));
  EXPECT_EQ(delegate->log(), (Log{"error(recoverable:Net:1:down)"}));
  EXPECT_TRUE(second->log().empty());
  // The count and the current service are as before the error, so no backup was used up.
  EXPECT_EQ(speechTranslator->numberOfFallbacksAvailable(), 2u);
  EXPECT_EQ(speechTranslator->recognizer(), first);
}

}  // namespace
}  // namespace speechkit
