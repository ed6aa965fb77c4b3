// The audio retrieval against tools/fake-speech-server.py over verified TLS:
// one server for the suite, a fresh home, cache and configuration for each
// test. The provider's URL is the secure API's speech path made from the
// test's configuration (the shared endpoint keeps the host of its first use).

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "SpeechKit/TextToSpeech/RetreiveAudioFileOperation.h"
#include "SpeechKit/testing/FakeSpeechServer.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/files/Files.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/TemporaryFolder.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using platform::net::Bytes;
using platform::net::UrlError;
using State = ConcurrentTTSOperation::State;

// Serves both as the configured fallback and as the folder name expected when the bundle has no
// identifier.
constexpr const char* kFallbackFolder = "com.quorvex.tts-fallback";
// hashlib.md5(b"_hello + en-US + female + 0.5").hexdigest()
constexpr const char* kHelloFile = "quorvexTTS_802bc3ac7c63d1098b58456038daedcd.mp3";

// A missing file reads as no bytes, so a comparison with the fixture fails instead of throwing.
Bytes readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  return Bytes(s.begin(), s.end());
}

// Makes the folders first, as a fresh home has no cache folder yet. The stream closes with the
// statement, so the operation sees the whole content.
void writeBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path fixture(const char* name) { return fs::path(STILORA_SPEECH_FIXTURES) / name; }

// The defaults are the values behind kHelloFile; changing any of them changes the name under which
// the answer is cached.
Utterance hello(std::optional<double> rate = 0.5, std::string text = "hello") {
  return Utterance(
      std::move(text),
      translationkit::Voice{translationkit::VoiceKey::alice, translationkit::Voice::Gender::female,
                            translationkit::Voice::Provider::quorvex()},
      translationkit::DialectKey::en_us, rate, std::nullopt);
}

// Runs one operation on a one-slot queue, as the synthesizer does, and waits
// for its completion block.
struct QueuedRun {
  // Members are destroyed in reverse order, so the queue goes before the promise and the counter
  // that the completion block uses.
  std::shared_ptr<RetreiveAudioFileOperation> operation;
  std::atomic<int> completions{0};
  std::promise<void> completed;
  platform::dispatch::OperationQueue queue{"speech"};

  explicit QueuedRun(std::shared_ptr<RetreiveAudioFileOperation> op) : operation(std::move(op)) {
    queue.setMaxConcurrentOperationCount(1);
    // Set before the operation is queued, as it could otherwise end unobserved. Only the first
    // call fulfils the promise, because a second set_value() would throw; later calls still count,
    // so a test can detect them.
    operation->setCompletionBlock([this] {
      if (++completions == 1) completed.set_value();
    });
    queue.addOperation(operation);
  }
  // Can be called once per run, since a promise gives out its future a single time. The limit
  // turns a hang into a failure.
  bool wait() {
    return completed.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  }
};

class RetrievalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::SuiteSpeechServer::start(fixture("hello.mp3")); }
  static void TearDownTestSuite() { testing::SuiteSpeechServer::stop(); }
  static testing::FakeSpeechServer& server() { return testing::SuiteSpeechServer::server(); }
  static const platform::net::testing::TestCertificates& certificates() {
    return testing::SuiteSpeechServer::certificates();
  }
  // The server outlives each test, so a script left by the previous one is cleared. With an empty
  // script it answers 200 with hello.mp3.
  void SetUp() override { server().script(nlohmann::json::object()); }

  static nlohmann::json entries(bool trustTestCa = true) {
    nlohmann::json entries = {{"api", {{"secureHost", server().host()}}},
                              {"identity", {{"fallbackBundleIdentifier", kFallbackFolder}}}};
    // Without this entry the client has no reason to accept the test server's certificate.
    if (trustTestCa) entries["net"]["caFile"] = certificates().caFile.string();
    return entries;
  }

  static std::shared_ptr<QuorvexTTS> provider(bool caching = true) {
    // The URL comes from the configuration in force at this moment, so a test that swaps the
    // configuration must do so before calling this.
    const auto url = foundationkit::secureApiEndpoint("/v3/speak").url();
    return std::make_shared<QuorvexTTS>(
        QuorvexTTSConfiguration(url ? url->text() : "", "salt", caching));
  }

  static std::shared_ptr<RetreiveAudioFileOperation> operation(const Utterance& utterance = hello(),
                                                               bool caching = true) {
    return std::make_shared<RetreiveAudioFileOperation>(utterance, provider(caching),
                                                        foundationkit::TranslationApp::stilora,
                                                        foundationkit::testing::testDeviceInfo());
  }

  // Runs it to its end; the completion block ran exactly once.
  static std::shared_ptr<RetreiveAudioFileOperation> run(
      std::shared_ptr<RetreiveAudioFileOperation> op) {
    QueuedRun running(op);
    EXPECT_TRUE(running.wait());
    EXPECT_EQ(running.completions, 1);
    return op;
  }

  // The default is the identifier given to the temporary home below, whose caches folder this path
  // lies in.
  fs::path cacheFolder(const std::string& bundle = "org.stilora.tests") const {
    return *platform::files::caches() / bundle / "tts";
  }

  // The order matters: the configuration is written inside the home, so the home must be built
  // first and removed last. entries() also needs the running server, which the suite's set-up has
  // started by then.
  platform::files::testing::TemporaryHome home{"org.stilora.tests"};
  foundationkit::testing::ScopedConfiguration configuration{home.path() / "config", entries()};
  const Bytes helloMp3 = readBytes(fixture("hello.mp3"));
};

TEST_F(RetrievalTest, FirstRequestIsFetchedAndCachedTheSecondIsServedFromDisk) {
  // The request list grows over the whole suite, so tests compare it with its length beforehand.
  const size_t before = server().requests().size();
  auto first = run(operation());
  EXPECT_EQ(first->state(), State::finished);
  EXPECT_FALSE(first->error()) << first->error()->message();
  EXPECT_EQ(first->ttsData(), helloMp3);
  EXPECT_FALSE(first->playbackDuration());

  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), before + 1);
  const nlohmann::json& request = requests.back();
  EXPECT_EQ(request["status"], 200);  // the server's own checks passed
  EXPECT_EQ(request["path"], "/v3/speak");
  const auto device = foundationkit::testing::testDeviceInfo();
  EXPECT_EQ(testing::loggedHeader(request, "User-Agent"), device.userAgent());
  EXPECT_EQ(testing::loggedHeader(request, "GUDID"), device.identifier);
  EXPECT_EQ(testing::loggedHeader(request, "x-correlation-id"), device.identifier);
  EXPECT_EQ(testing::loggedHeader(request, "Device-Name"), device.name);
  // No header may carry a credential. Names are lowered first because HTTP header names ignore
  // case, and the cast to unsigned char keeps tolower() defined for negative chars.
  for (const auto& header : request["headers"]) {
    std::string name = header[0];
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(name.find("key"), std::string::npos) << name;
    EXPECT_NE(name, "authorization");
  }

  const fs::path file = cacheFolder() / kHelloFile;
  EXPECT_EQ(readBytes(file), helloMp3);

  // Comparing the whole log, not just the number of requests, also reveals any other activity the
  // server records.
  const std::string log = server().log();
  auto second = run(operation());
  EXPECT_EQ(second->state(), State::cached);
  EXPECT_FALSE(second->isExecuting());
  EXPECT_EQ(second->ttsData(), helloMp3);
  EXPECT_EQ(server().log(), log);
}

TEST_F(RetrievalTest, WithCachingOffEveryRequestIsSentAndRewritesTheFile) {
  const fs::path file = cacheFolder() / kHelloFile;
  // The first four bytes of the real file are enough for looksLikeAudio(), while the total of five
  // bytes cannot be mistaken for the real answer.
  const std::string other = std::string(reinterpret_cast<const char*>(helloMp3.data()), 4) + "x";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    writeBytes(file, other);  // looks like audio, so only a rewrite replaces it
    const size_t before = server().requests().size();
    // If the flag were ignored, the planted file would be served, the state would be cached and no
    // request would arrive. Turning caching off stops the reading, not the writing.
    auto op = run(operation(hello(), /*caching=*/false));
    EXPECT_EQ(op->state(), State::finished);
    EXPECT_EQ(server().requests().size(), before + 1);
    EXPECT_EQ(readBytes(file), helloMp3);
  }
}

TEST_F(RetrievalTest, RatesShareAFileOnlyWhenTheyWriteTheSame) {
  struct Case {
    const char* name;
    std::optional<double> first;
    std::optional<double> second;
    size_t files;
    State secondState;
  };
  // An absent rate is written as "0.0" in the key. It therefore shares a file with 0.0 but not
  // with 0.5, even though the provider sends 0.5 for an absent speed.
  const Case cases[] = {
      {"0.5 and absent", 0.5, std::nullopt, 2, State::finished},
      {"0.0 and absent", 0.0, std::nullopt, 1, State::cached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case without files, so the count and the second run's state depend on this case
    // alone.
    fs::remove_all(cacheFolder());
    run(operation(hello(c.first)));
    EXPECT_EQ(run(operation(hello(c.second)))->state(), c.secondState);
    const auto entries = fs::directory_iterator(cacheFolder());
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::begin(entries), fs::end(entries))), c.files);
  }
}

// The answer decides what is kept: only audio under 200 or 201 is cached;
// other statuses are errors of the retrieval's domain with the status as
// the code; an empty 200 leaves neither data nor error; a login page is
// handed on but never cached.
TEST_F(RetrievalTest, AnswersAreJudgedAndOnlyAudioIsCached) {
  // Has to equal the server's page byte for byte, because the operation hands the body on
  // unchanged.
  const Bytes page = [] {
    const std::string html =
        "<!DOCTYPE html><html><head><title>Sign in</title></head>"
        "<body><form method=\"post\" action=\"/login\"></form></body></html>";
    return Bytes(html.begin(), html.end());
  }();
  struct Case {
    nlohmann::json script;
    std::optional<int64_t> errorCode;
    std::optional<Bytes> data;
    bool cached;
  };
  // The 204 row shows that success codes in general are not enough: only 200 and 201 are accepted,
  // and 204 becomes an error with that code.
  const Case cases[] = {
      {{{"status", 201}}, std::nullopt, helloMp3, true},
      {{{"status", 204}, {"body", "empty"}}, 204, std::nullopt, false},
      {{{"status", 500}, {"body", "server error"}}, 500, std::nullopt, false},
      {{{"body", "empty"}}, std::nullopt, std::nullopt, false},
      {{{"body", "html"}}, std::nullopt, page, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script.dump());
    // Otherwise the file cached by the 201 row would answer the later rows from disk, and their
    // scripts would never be used.
    fs::remove_all(cacheFolder());
    server().script(c.script);
    auto op = run(operation());
    EXPECT_EQ(op->state(), State::finished);
    if (c.errorCode) {
      ASSERT_TRUE(op->error());
      EXPECT_EQ(op->error()->domain(), RetreiveAudioFileOperation::errorDomain);
      EXPECT_EQ(op->error()->code(), *c.errorCode);
    } else {
      EXPECT_FALSE(op->error()) << op->error()->message();
    }
    EXPECT_EQ(op->ttsData(), c.data);
    EXPECT_EQ(fs::exists(cacheFolder() / kHelloFile), c.cached);
  }
}

TEST_F(RetrievalTest, CachedFileThatIsNotAudioIsRemovedAndTheServiceAsked) {
  const fs::path file = cacheFolder() / kHelloFile;
  writeBytes(file, "<html><body>Sign in</body></html>");
  const size_t before = server().requests().size();
  // A failing answer makes the removal visible. With a good one the file would be written again at
  // once, and nothing would show that it had been gone.
  server().script({{"status", 500}});
  auto op = run(operation());
  EXPECT_EQ(server().requests().size(), before + 1);
  EXPECT_FALSE(fs::exists(file));  // the failed answer wrote nothing back
  server().script(nlohmann::json::object());
  run(operation());
  EXPECT_EQ(readBytes(file), helloMp3);
}

TEST_F(RetrievalTest, CancellingDuringADripClosesTheConnectionAndEndsOnce) {
  server().script({{"body", "drip"}, {"intervalMs", 50}});
  auto op = operation();
  // Every announcement into "isFinished": one from the cancel, one from the
  // transport's report of the cancelled task.
  std::atomic<int> finishedAnnouncements{0};
  std::promise<void> transportReported;
  // Added before the operation is queued, so that no announcement is missed. The comparison with 2
  // fulfils the promise exactly once, even if more follow.
  op->addObserver([&](platform::dispatch::Operation&, std::string_view key, bool did) {
    if (did && key == "isFinished" && ++finishedAnnouncements == 2) transportReported.set_value();
  });
  QueuedRun running(op);
  // Waits until bytes are flowing, so that the cancel meets a running download and not a request
  // still being sent.
  ASSERT_TRUE(server().waitForEvent("drip-started"));
  op->cancel();
  EXPECT_TRUE(running.wait());
  EXPECT_TRUE(server().waitForEvent("drip-closed"));
  // The checks below wait for the transport's report, since complete() runs with it and could
  // still change the state or the data. The observer also refers to locals of this test, which
  // must still exist then.
  ASSERT_EQ(transportReported.get_future().wait_for(std::chrono::seconds(30)),
            std::future_status::ready);
  EXPECT_EQ(op->state(), State::finished);
  EXPECT_TRUE(op->isCancelled());
  EXPECT_EQ(running.completions, 1);
  EXPECT_FALSE(op->ttsData());
  EXPECT_FALSE(fs::exists(cacheFolder() / kHelloFile));
}

TEST_F(RetrievalTest, CacheThatCannotBeWrittenIsIgnored) {
  // A folder where the file should be: neither read nor replaced.
  fs::create_directories(cacheFolder() / kHelloFile);
  // readCachedAudio() turns the folder away before it reaches the removal step, and complete()
  // ignores the write that fails. The audio therefore arrives without an error and the folder
  // stays.
  auto op = run(operation());
  EXPECT_EQ(op->state(), State::finished);
  EXPECT_FALSE(op->error());
  EXPECT_EQ(op->ttsData(), helloMp3);
  EXPECT_TRUE(fs::is_directory(cacheFolder() / kHelloFile));
}

TEST_F(RetrievalTest, WithoutABundleIdentifierTheFallbackFolderIsUsed) {
  const fs::path bundle = home.path() / "anonymous-bundle";
  writeBytes(bundle / "Info.json", "{}");
  // Makes a folder whose Info.json names no identifier the main bundle for this scope. It must be
  // set before the run, as the cache path is worked out during it.
  platform::files::testing::ScopedEnvironment main("STILORA_BUNDLE", bundle.string());
  run(operation());
  EXPECT_EQ(readBytes(cacheFolder(kFallbackFolder) / kHelloFile), helloMp3);
}

TEST_F(RetrievalTest, ResourceTimeOutEndsADripThatOutlastsIt) {
  EXPECT_EQ(RetreiveAudioFileHTTPClient(foundationkit::TranslationApp::stilora,
                                        foundationkit::testing::testDeviceInfo())
                .sessionConfiguration()
                .timeoutIntervalForResource,
            30.0);
  // A piece every 50 ms keeps the connection busy, so a limit on silence would not trigger. Only
  // the bound on the whole transfer, one second here, can end it.
  server().script({{"body", "drip"}, {"intervalMs", 50}});
  auto op = run(std::make_shared<RetreiveAudioFileOperation>(
      hello(), provider(),
      std::make_shared<RetreiveAudioFileHTTPClient>(foundationkit::TranslationApp::stilora,
                                                    foundationkit::testing::testDeviceInfo(),
                                                    /*resourceTimeout=*/1.0)));
  // The bytes received before the time-out are not handed on: a failed transfer sets the error and
  // leaves the data absent.
  ASSERT_TRUE(op->error());
  EXPECT_EQ(UrlError::codeOf(*op->error()), UrlError::Code::timedOut) << op->error()->message();
  EXPECT_FALSE(op->ttsData());
}

TEST_F(RetrievalTest, WithoutTheTestCaTheServerIsRefused) {
  // Takes the place of the fixture's configuration until the test ends, in a folder of its own.
  // operation() is called after it and so works with these entries.
  foundationkit::testing::ScopedConfiguration untrusting(home.path() / "untrusting",
                                                         entries(/*trustTestCa=*/false));
  const size_t before = server().requests().size();
  auto op = run(operation());
  ASSERT_TRUE(op->error());
  const auto code = UrlError::codeOf(*op->error());
  // Either code counts, since both report that the secure connection was refused.
  EXPECT_TRUE(code == UrlError::Code::serverCertificateUntrusted ||
              code == UrlError::Code::secureConnectionFailed)
      << op->error()->message();
  // The handshake fails before any HTTP is sent, so the server has no request to record.
  EXPECT_EQ(server().requests().size(), before);
}

TEST_F(RetrievalTest, RequestThatCannotBeBuiltSendsNothing) {
  const size_t before = server().requests().size();
  auto op = std::make_shared<RetreiveAudioFileOperation>(
      hello(), std::make_shared<QuorvexTTS>(QuorvexTTSConfiguration("", "salt", true)),
      foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo());
  // generateRequest() throws, so main() sets the error and returns before send(). That is why
  // there is no task and no new request.
  run(op);
  EXPECT_EQ(op->state(), State::finished);
  ASSERT_TRUE(op->error());
  // The error keeps the provider's domain, which tells a request that could not be built from an
  // answer that was turned down.
  EXPECT_EQ(op->error()->domain(), OnlineTTSRequestProviderError::errorDomain);
  EXPECT_FALSE(op->downloadTask());
  EXPECT_EQ(server().requests().size(), before);
}

}  // namespace
}  // namespace speechkit
