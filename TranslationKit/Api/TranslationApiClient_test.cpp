/*
 * Drives the client against a local TLS server with scripted answers and checks what goes over the
 * wire and what comes back. The fixture supplies the key parts, the server and log capture, and
 * after the test body searches the captured lines for secrets. Completions arrive on the main
 * queue, so the tests pump the main run loop while waiting, and often pump a little longer to
 * catch a second completion. Request keys are recomputed by small Python scripts, independently of
 * the C++ code. Later tests put translators and a balancer on top of the client.
 */
#include "TranslationKit/Api/TranslationApiClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Http/HttpResponse.h"
#include "FoundationKit/Http/HttpSession.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "FoundationKit/Json/JSONError.h"
#include "FoundationKit/Logging/Logger.h"
#include "FoundationKit/Logging/Redaction.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/Translation/MemoryTranslationCache.h"
#include "TranslationKit/Translation/MultipartTranslationBalancer.h"
#include "TranslationKit/Translation/TextTranslator.h"
#include "TranslationKit/Translation/TranslatorError.h"
#include "TranslationKit/Translation/testing/ScriptedTranslationService.h"
#include "TranslationKit/testing/FakeTranslationServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/systemlog/testing/CapturedSystemLog.h"

namespace translationkit {
namespace {

using nlohmann::json;
using platform::dispatch::RunLoop;
using platform::net::UrlError;
using testing::FakeTranslationServer;
using TextResult = platform::Result<std::shared_ptr<const TextTranslationResult>>;
using PartsResult = platform::Result<MultipartTranslationResult>;

// Both parts have the shape `usable()` accepts; one character less in either would make the client
// refuse to send.
constexpr const char* kPrefix = "testkey01-";
constexpr const char* kSuffix = "-sfx123";

const Dialect& dialect(DialectKey key) { return Dialect::dialects().at(key); }

// The source half is fixed, so tests tell answers apart by the target text alone.
std::string answerBody(const std::string& target) {
  return json{{"source", {{"text", "house"}, {"dialect", "en-US"}}},
              {"target", {{"text", target}, {"dialect", "de"}}}}
      .dump();
}

// One completion: its result, whether it ran on main, and whether it came
// before `translate` returned.
template <typename Result>
struct Completion {
  std::optional<Result> result;
  // A count and not a flag, so that a completion delivered twice shows up.
  int calls = 0;
  bool onMain = false;
  bool beforeReturn = false;
};

// Every line handed to a logger of the registry, at the most verbose level,
// for the whole run; each test takes what came during it.
class CapturingLogger final : public foundationkit::Logger {
 public:
  // Registered once per process by the static's initializer. Calling it in each test is harmless,
  // and no second logger is added that would record lines twice.
  static CapturingLogger& shared() {
    static const auto logger = [] {
      auto made = std::make_shared<CapturingLogger>();
      foundationkit::Log::setLevel(foundationkit::Log::Level::verbose);
      foundationkit::Log::addLogger(made, foundationkit::Log::Level::verbose);
      return made;
    }();
    return *logger;
  }
  void log(const std::string& message, const std::optional<std::string>& tag,
           foundationkit::Log::Level) override {
    // Lines can come from other threads than the one running the test, which takes them.
    std::lock_guard lock(mutex_);
    lines_.push_back(formatLogMessage(message, tag));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    // Hands over the lines and leaves the list empty, so the next test starts with none.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Members are built in the order they are declared: the folder must exist before the configuration
// writes into it, and it is destroyed after the configuration.
class TranslationApiClientTest : public ::testing::Test {
 protected:
  explicit TranslationApiClientTest(json config = {}) {
    json entries = {{"translation", {{"keyPrefix", kPrefix}, {"keySuffix", kSuffix}}}};
    // The default argument is a null value, and merging a null patch would replace all the
    // entries, key parts included.
    if (config.is_object()) entries.merge_patch(config);
    configuration_.emplace(folder_.path() / "config", entries);
    // Throws away what earlier tests logged, which TearDown would otherwise check against this
    // test's secrets.
    CapturingLogger::shared().take();
  }

  // No log line of the test holds a part of the key or a key that was sent.
  void TearDown() override {
    // Both channels are searched: the logger registry and the system log.
    std::vector<std::string> lines = CapturingLogger::shared().take();
    for (const auto& entry : systemLog_.entries()) lines.push_back(entry.message);
    std::vector<std::string> secrets = {kPrefix, kSuffix};
    // The full keys are taken from what the server received, so the search covers the values
    // really sent, not only the two configured parts.
    for (const auto& request : server_.requests()) {
      if (const auto key = request.header("API-Key")) secrets.push_back(*key);
    }
    for (const auto& line : lines) {
      for (const auto& secret : secrets) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
  }

  // The server's session configuration is what lets the TLS check accept it; a client made without
  // it fails, as TlsIsVerifiedAndEndpointsAreHttps shows.
  std::shared_ptr<TranslationApiClient> client(std::optional<double> timeout = std::nullopt) {
    return std::make_shared<TranslationApiClient>(
        server_.endpoint(), dialects_, timeout, foundationkit::TranslationApp::stilora,
        foundationkit::testing::testDeviceInfo(), server_.sessionConfiguration());
  }

  // Starts one translation and returns at once with a record that the callback fills in. The
  // record is shared, so it stays valid when the completion comes after this function has
  // returned.
  std::shared_ptr<Completion<TextResult>> text(TranslationApiClient& subject,
                                               const std::string& text,
                                               DialectKey source = DialectKey::en_us,
                                               DialectKey target = DialectKey::de,
                                               std::vector<TargetAddition> additions = {}) {
    auto completion = std::make_shared<Completion<TextResult>>();
    // Still false while `translate` runs, so a callback that reads false was called from inside
    // it.
    auto returned = std::make_shared<bool>(false);
    subject.translate(text, dialect(source), dialect(target), additions,
                      TranslationInputType::keyboardExtension, [=](TextResult result) {
                        completion->result = std::move(result);
                        ++completion->calls;
                        completion->onMain = RunLoop::isMainThread();
                        completion->beforeReturn = !*returned;
                      });
    *returned = true;
    return completion;
  }

  template <typename Result>
  bool wait(const std::shared_ptr<Completion<Result>>& completion, double seconds = 20) {
    // The loop has to be pumped here: completions are queued on the main thread, and a blocking
    // wait on that thread would hold them back.
    return RunLoop::main().runUntil([&] { return completion->calls > 0; }, seconds);
  }

  platform::net::testing::TemporaryFolder folder_;
  std::optional<foundationkit::testing::ScopedConfiguration> configuration_;
  FakeTranslationServer server_;
  platform::systemlog::testing::CapturedSystemLog systemLog_;
  std::shared_ptr<DialectProvider> dialects_ =
      std::make_shared<DialectDataSource>(nullptr, platform::text::Locale{"en_US", "en", "US"});
};

TEST_F(TranslationApiClientTest, ImmediateAnswersSendNothing) {
  auto subject = client();
  // The second target would be an error for real text; blank text is settled first and succeeds
  // with both.
  for (const auto target : {DialectKey::de, DialectKey::auto_}) {
    const auto blank = text(*subject, " \n\t ", DialectKey::en_us, target);
    ASSERT_EQ(blank->calls, 1);
    EXPECT_TRUE(blank->beforeReturn);
    const auto& result = *blank->result->successValue();
    EXPECT_EQ(result.source().text(), "");
    EXPECT_EQ(result.target().dialect().key(), DialectKey::auto_);
    // An immediate answer carries the same data as one serialized from its own source and target,
    // here without the optional parts.
    EXPECT_EQ(result.data(),
              TextTranslationResultParser::serialize(result.source(), result.target(), {}, {}));
  }
  // The values are not blank but the keys are, and the keys decide; an empty map counts as blank
  // as well.
  for (const MultipartTranslation::Texts& parts :
       {MultipartTranslation::Texts{{"", "a"}, {"  ", "b"}, {"\n", "c"}},
        MultipartTranslation::Texts{}}) {
    // A local captured by reference is enough, because these completions run before `translate`
    // returns.
    int calls = 0;
    subject->translate(parts, dialect(DialectKey::en_us), dialect(DialectKey::de),
                       TranslationInputType::lens, [&](PartsResult result) {
                         ++calls;
                         EXPECT_TRUE(result.successValue().target().data().empty());
                         EXPECT_EQ(result.successValue().data(), json::object());
                       });
    EXPECT_EQ(calls, 1);
  }
  const auto autoTarget = text(*subject, "house", DialectKey::en_us, DialectKey::auto_);
  ASSERT_EQ(autoTarget->calls, 1);
  EXPECT_TRUE(autoTarget->beforeReturn);
  EXPECT_EQ(autoTarget->result->failureError().message(),
            "Target language key must not be `AutoLanguageDetectionKey`.");
  EXPECT_EQ(autoTarget->result->failureError().code(), 0);
  // A lone byte 0xE9 is not valid UTF-8, so the body cannot be serialized and the call fails
  // before sending.
  const auto invalid = text(*subject, "caf\xe9");
  ASSERT_EQ(invalid->calls, 1);
  EXPECT_TRUE(invalid->result->isFailure());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(TranslationApiClientTest, RequestsCarryTheirBodyAndHeaders) {
  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("Haus"), 0});
  auto subject = client();
  // The rows cover a plain text, characters outside ASCII and a long text with a repeated
  // addition. The 9999 * 3 = 29997 letters must arrive whole, since the client itself does not
  // shorten, and the repeated addition must arrive twice.
  const struct {
    std::string text;
    DialectKey source;
    std::vector<TargetAddition> additions;
    json target;
  } rows[] = {
      {"house", DialectKey::en_us, {}, {{"dialect", "de"}}},
      {"Gr\u00fc\u00dfe \U0001F44B\U0001F3FD",
       DialectKey::auto_,
       {TargetAddition::alternatives},
       {{"dialect", "de"}, {"with", {"alternatives"}}}},
      {std::string(9999 * 3, 'x'),
       DialectKey::en_us,
       {TargetAddition::alternatives, TargetAddition::alternatives},
       {{"dialect", "de"}, {"with", {"alternatives", "alternatives"}}}},
  };
  // Each completion is awaited before the next call, so `requests[i]` belongs to `rows[i]` below.
  for (const auto& row : rows) {
    const auto completion = text(*subject, row.text, row.source, DialectKey::de, row.additions);
    ASSERT_TRUE(wait(completion));
    EXPECT_TRUE(completion->onMain);
    EXPECT_FALSE(completion->beforeReturn);
    EXPECT_EQ(completion->result->successValue()->target().text(), "Haus");
  }
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  const auto deviceInfo = foundationkit::testing::testDeviceInfo();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& request = requests[i];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(json::parse(request.body),
              (json{{"source",
                     {{"dialect", std::string(rawValue(rows[i].source))}, {"text", rows[i].text}}},
                    {"target", rows[i].target}}));
    // Counted over the whole header list, because a lookup by name would not show a second
    // Content-Length, one from the client and one from the transport.
    int lengths = 0;
    for (const auto& [name, value] : request.headers) {
      if (name == "Content-Length" || name == "content-length") {
        ++lengths;
        EXPECT_EQ(value, std::to_string(request.body.size()));
      }
    }
    EXPECT_EQ(lengths, 1);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Input-Source"), "10");
    EXPECT_EQ(request.header("Secure"), "1");
    EXPECT_EQ(request.header("User-Agent"), deviceInfo.userAgent());
    EXPECT_EQ(request.header("GUDID"), request.header("x-correlation-id"));
    EXPECT_TRUE(request.header("Device-Name").has_value());
    EXPECT_FALSE(request.header("IDFA").has_value());
    // An MD5 digest written in hexadecimal has 32 digits.
    EXPECT_EQ(request.header("API-Key")->size(), 32u);
  }
}

// Sends four requests, stores them as the server saw them and lets Python compute the keys from
// the bodies alone. A difference between what is signed and what is sent would show here.
TEST_F(TranslationApiClientTest, RequestKeysAgreeWithPython) {
  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("Haus"), 0});
  server_.setAnswer(FakeTranslationServer::multipartPath,
                    {200,
                     json{{"source", {{"dialect", "en-US"}, {"data", {{"a", "x"}}}}},
                          {"target", {{"dialect", "de"}, {"data", {{"a", "y"}}}}}}
                         .dump(),
                     0});
  auto subject = client();
  ASSERT_TRUE(wait(text(*subject, "house")));
  ASSERT_TRUE(wait(text(*subject, "house", DialectKey::de, DialectKey::en_us)));
  // The outer spaces belong to the key: blank input is detected on a trimmed copy, but the text is
  // signed as given.
  ASSERT_TRUE(wait(text(*subject, " \u00e9 ", DialectKey::en_us, DialectKey::de)));
  // Two of the keys look alike, a precomposed é and an e with a combining accent. They are equal
  // once normalized, so the order falls back to bytes: 0x65 sorts before 0xC3, which puts the
  // combining form first.
  for (const MultipartTranslation::Texts& parts :
       {MultipartTranslation::Texts{{"b", "1"}, {"a", "2"}, {"e\u0301", "3"}, {"\u00e9", "4"}}}) {
    auto completion = std::make_shared<Completion<PartsResult>>();
    subject->translate(parts, dialect(DialectKey::en_us), dialect(DialectKey::de),
                       TranslationInputType::lens, [completion](PartsResult result) {
                         completion->result = std::move(result);
                         ++completion->calls;
                       });
    ASSERT_TRUE(wait(completion));
  }
  const auto file = folder_.path() / "requests.jsonl";
  server_.writeRequests(file);
  // For each stored request the script joins prefix, dialects, sorted components and suffix,
  // hashes them and compares the digest with the API-Key headers sent. Comparing whole lists makes
  // a missing or doubled header count as a difference. It prints the number of differences and of
  // distinct keys.
  const std::string script = R"(
import hashlib, json, sys, unicodedata
prefix, suffix = sys.argv[2], sys.argv[3]
keys, differences = [], 0
for line in open(sys.argv[1], encoding="utf-8"):
    request = json.loads(line)
    body = json.loads(request["body"])
    src, tgt = body["source"]["dialect"], body["target"]["dialect"]
    comps = [body["source"]["text"]] if "text" in body["source"] else list(body["source"]["data"])
    key = hashlib.md5((prefix + src + "-" + tgt + "".join("-" + c for c in sorted(comps, key=lambda s: (unicodedata.normalize("NFC", s), s.encode()))) + suffix).encode()).hexdigest()
    sent = [v for n, v in request["headers"] if n.lower() == "api-key"]
    differences += sent != [key]
    keys.append(key)
print(differences, len(set(keys)))
)";
  // The temporary stream is closed at the end of this statement, so the script is fully on disk
  // before Python starts.
  std::ofstream(folder_.path() / "keys.py") << script;
  const std::string command = "python3 " + (folder_.path() / "keys.py").string() + " " +
                              file.string() + " " + kPrefix + " " + kSuffix;
  // The pointer's deleter is pclose, which also waits for the child process, so an early return
  // from a failed assertion leaves none behind.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[64] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr);
  // No difference, and four requests with four keys: swapped dialects give
  // another key.
  EXPECT_EQ(std::string(line), "0 4\n");
}

// Only the absence of both parts is checked, not what stands in their place.
TEST_F(TranslationApiClientTest, TheKeyPartsAreMaskedInLogs) {
  const auto parts = TranslationKeyParts::current();
  EXPECT_EQ(parts.prefix, kPrefix);
  const std::string line = std::string("sent with ") + kPrefix + " and " + kSuffix;
  const std::string masked = foundationkit::Redaction::redact(line);
  EXPECT_EQ(masked.find(kPrefix), std::string::npos) << masked;
  EXPECT_EQ(masked.find(kSuffix), std::string::npos) << masked;
}

// Works on the key function directly, without a client. The components are the same set in three
// orders, including the two forms of é that normalize to the same string, so a sort without a
// tie-break would give different keys.
TEST(TranslationApiKeyTest, ComponentOrderNeverChangesTheKey) {
  const TranslationKeyParts parts{kPrefix, kSuffix};
  EXPECT_TRUE(parts.usable());
  const auto key = calculateApiKey(parts, "en-US", "de", {"b", "a", "e\u0301", "\u00e9"});
  EXPECT_EQ(calculateApiKey(parts, "en-US", "de", {"\u00e9", "e\u0301", "a", "b"}), key);
  EXPECT_EQ(calculateApiKey(parts, "en-US", "de", {"e\u0301", "b", "\u00e9", "a"}), key);
  // The dialects, unlike the components, are not sorted: swapping source and target must change
  // the key.
  EXPECT_NE(calculateApiKey(parts, "de", "en-US", {"a", "b", "e\u0301", "\u00e9"}), key);
  // md5sum of "testkey01-en-US-de-house-sfx123".
  EXPECT_EQ(calculateApiKey(parts, "en-US", "de", {"house"}), "21566ac7e5b664df6d04fb25c8b31dd2");
  // The refused rows depart from the accepted pair in one respect: a prefix of nine characters, a
  // prefix without its closing dash, a suffix without its opening dash, a suffix one character
  // short, and a prefix holding é, which has ten bytes but nine characters.
  const struct {
    const char* prefix;
    const char* suffix;
    bool usable;
  } rows[] = {{"testkey01-", "-sfx123", true},  {"testkey1-", "-sfx123", false},
              {"testkey01x", "-sfx123", false}, {"testkey01-", "sfx1234", false},
              {"testkey01-", "-sfx12", false},  {"t\u00e9stkey1-", "-sfx123", false}};
  for (const auto& row : rows) {
    EXPECT_EQ((TranslationKeyParts{row.prefix, row.suffix}.usable()), row.usable) << row.prefix;
  }
}

TEST_F(TranslationApiClientTest, AnswersAndFailures) {
  auto subject = client();
  server_.setAnswer(FakeTranslationServer::textPath, {200, "not json", 0});
  const auto garbled = text(*subject, "house");
  ASSERT_TRUE(wait(garbled));
  // An answer that is not JSON keeps its raw bytes in the error, where a caller can look at them.
  EXPECT_NE(garbled->result->failureError().userInfoValue("OriginalHttpResponseData"), nullptr);
  const std::string valid = answerBody("Haus");
  // An empty domain stands for success and "*" for a failure of any kind. The 400 and 500 rows
  // carry a valid translation, so only the status can make them fail, while the error object
  // arrives with status 200 and must fail through its body. The answer wrapped in an array trips
  // the client's check for an object.
  const struct {
    int status;
    std::string body;
    std::string domain;
    int64_t code;
  } rows[] = {
      {200, valid, "", 0},
      {201, valid, "", 0},
      {400, valid, "com.quorvex.JsonHttpApiClient", 400},
      {500, valid, "com.quorvex.JsonHttpApiClient", 500},
      {200, R"({"error":{"code":7,"message":"x"}})", "HttpResponse.Error", 7},
      {200, "[" + valid + "]", "JSONError", 3},
      {200, R"({"source":{"text":"a","dialect":"en-US"}})", "JSONError", 0},
      // Last: a 204 carries no body, whatever the script says, and the
      // connection may not be reused after it.
      {204, valid, "*", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
    server_.setAnswer(FakeTranslationServer::textPath, {row.status, row.body, 0});
    const auto completion = text(*subject, "house");
    ASSERT_TRUE(wait(completion));
    EXPECT_EQ(completion->calls, 1);
    EXPECT_TRUE(completion->onMain);
    if (row.domain.empty()) {
      EXPECT_TRUE(completion->result->isSuccess());
      continue;
    }
    ASSERT_TRUE(completion->result->isFailure());
    if (row.domain == "*") continue;
    const auto& error = completion->result->failureError();
    EXPECT_EQ(error.domain(), row.domain);
    EXPECT_EQ(error.code(), row.code);
    // Both JSONError rows come through here, but only the answer without "target" is a missing
    // attribute; the array is an error of another kind.
    if (const auto* json = error.as<foundationkit::JSONError>()) {
      if (const auto* missing = json->get<foundationkit::JSONError::MissingAttribute>()) {
        EXPECT_EQ(missing->key, "target");
      }
    }
  }
}

// Nothing listens at the address, so the transport itself fails. Its error must arrive unchanged,
// on main and exactly once.
TEST_F(TranslationApiClientTest, AClosedPortFailsOnceWithTheTransportsCode) {
  // A port that was just free: bound, read back and closed again.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  // Port 0 in the zeroed address let the system choose a free port; this reads back which one it
  // took.
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(socket);
  auto subject = std::make_shared<TranslationApiClient>(
      foundationkit::ApiEndpointImplementation(
          "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v3"),
      dialects_, std::nullopt, foundationkit::TranslationApp::stilora,
      foundationkit::testing::testDeviceInfo(), server_.sessionConfiguration());
  const auto completion = text(*subject, "house");
  ASSERT_TRUE(wait(completion));
  // The condition is never true, so this pumps the loop for the full 0.1 seconds and gives a
  // second completion time to arrive.
  RunLoop::main().runUntil([] { return false; }, 0.1);
  EXPECT_EQ(completion->calls, 1);
  EXPECT_TRUE(completion->onMain);
  EXPECT_EQ(completion->result->failureError().domain(), UrlError::errorDomain);
  EXPECT_EQ(completion->result->failureError().code(),
            static_cast<int64_t>(UrlError::Code::cannotConnectToHost));
}

TEST_F(TranslationApiClientTest, CancellingAndReleasingStillCompleteOnce) {
  // The 30 second delay is longer than the 20 seconds `wait` allows, so only the cancellation can
  // complete these two in time.
  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("Haus"), 30});
  auto subject = client();
  const auto first = text(*subject, "one");
  const auto second = text(*subject, "two");
  // Both requests must have reached the server first; otherwise the test might cancel calls that
  // were not yet under way.
  ASSERT_TRUE(server_.waitForRequests(2));
  subject->cancelAll();
  ASSERT_TRUE(wait(first));
  ASSERT_TRUE(wait(second));
  for (const auto& completion : {first, second}) {
    EXPECT_EQ(completion->calls, 1);
    EXPECT_EQ(completion->result->failureError().domain(), "platform.net.UrlError");
    EXPECT_EQ(completion->result->failureError().code(), -999);
  }

  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("late"), 0.3});
  const auto released = text(*subject, "three");
  // Drops the test's only reference while the request is running. The reference held by the
  // request must keep the client and its session alive until the answer is delivered.
  subject.reset();
  ASSERT_TRUE(wait(released));
  RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_EQ(released->calls, 1);
  EXPECT_EQ(released->result->successValue()->target().text(), "late");
}

TEST_F(TranslationApiClientTest, ATimeOutEndsAStalledRequest) {
  // The server stalls for 3 seconds and the client gives up after 0.5.
  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("Haus"), 3});
  auto subject = client(0.5);
  const auto started = std::chrono::steady_clock::now();
  const auto completion = text(*subject, "house");
  ASSERT_TRUE(wait(completion, 10));
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(completion->result->failureError().code(), -1001);
  // The limit lies below the server's 3 seconds, so a request that simply waited for the answer
  // could not pass.
  EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
}

TEST_F(TranslationApiClientTest, UnconfiguredServicesSendNothing) {
  // An endpoint without a host has no URL, which stops the call although the key parts are valid.
  auto unreachable = std::make_shared<TranslationApiClient>(
      foundationkit::ApiEndpointImplementation("https://", false), dialects_, std::nullopt,
      foundationkit::TranslationApp::stilora, foundationkit::testing::testDeviceInfo(),
      server_.sessionConfiguration());
  const auto noHost = text(*unreachable, "house");
  ASSERT_EQ(noHost->calls, 1);
  EXPECT_TRUE(noHost->beforeReturn);
  EXPECT_EQ(noHost->result->failureError().message(), "service not configured");

  // Replaces the fixture's valid parts for the rest of the test; this prefix has nine characters,
  // one too few.
  foundationkit::testing::ScopedConfiguration shortPrefix(
      folder_.path() / "short",
      {{"translation", {{"keyPrefix", "testkey1-"}, {"keySuffix", kSuffix}}}});
  // The client is a temporary that is gone after this line, which does no harm because the
  // completion has run by then.
  const auto badPrefix = text(*client(), "house");
  ASSERT_EQ(badPrefix->calls, 1);
  EXPECT_TRUE(badPrefix->beforeReturn);
  EXPECT_EQ(badPrefix->result->failureError().message(), "service not configured");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(TranslationApiClientTest, TlsIsVerifiedAndEndpointsAreHttps) {
  // Uses the constructor without a session configuration, so nothing tells this client to trust
  // the test server's certificate.
  auto untrusting = std::make_shared<TranslationApiClient>(
      server_.endpoint(), dialects_, std::nullopt, foundationkit::TranslationApp::stilora,
      foundationkit::testing::testDeviceInfo());
  const auto completion = text(*untrusting, "house");
  ASSERT_TRUE(wait(completion));
  const auto code = completion->result->failureError().code();
  EXPECT_TRUE(code == -1200 || code == -1202) << code;
  // The connection ends during the handshake, before any HTTP request, and with it the text and
  // the key, is sent.
  EXPECT_TRUE(server_.requests().empty());

  // All three hosts are configured, so that each endpoint has a complete path to check.
  foundationkit::testing::ScopedConfiguration hosts(folder_.path() / "hosts",
                                                    {{"api",
                                                      {{"secureHost", "api.example.com"},
                                                       {"fallbackHost", "api.example.com"},
                                                       {"stagingHost", "staging.example.com"}}}});
  for (const auto* endpoint :
       {&TranslationApiEndpoint::secure(), &TranslationApiEndpoint::fallback(),
        &TranslationApiEndpoint::staging()}) {
    const std::string path = endpoint->path();
    EXPECT_TRUE(path.starts_with("https://")) << path;
    EXPECT_TRUE(path.ends_with("/v3")) << path;
  }
}

}  // namespace
}  // namespace translationkit

namespace translationkit {
namespace {

TEST_F(TranslationApiClientTest, ATranslatorFallsBackToItsSecondClientAndCachesTheAnswer) {
  // Answers are used up in order: the first client gets the slow one and gives up after 0.5 of its
  // 3 seconds, then the second client gets the quick one.
  server_.setAnswers(FakeTranslationServer::textPath,
                     {{200, answerBody("slow"), 3}, {200, answerBody("Haus"), 0}});
  auto translator =
      std::make_shared<TextTranslator>(client(0.5), Translator::Services{client()},
                                       std::make_shared<MemoryTranslationCache>(), nullptr);
  const auto ask = [&] {
    auto completion = std::make_shared<Completion<TextResult>>();
    translator->translate("house", dialect(DialectKey::en_us), dialect(DialectKey::de), {},
                          TextTranslationInputType::keyboardExtension,
                          [completion](TextResult result) {
                            completion->result = std::move(result);
                            ++completion->calls;
                          });
    return completion;
  };
  const auto first = ask();
  ASSERT_TRUE(wait(first));
  RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(first->result->successValue()->target().text(), "Haus");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The fallback repeats the same question, and since the request key depends only on key parts,
  // dialects and text, it is the same as well.
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_EQ(requests[0].header("API-Key"), requests[1].header("API-Key"));

  const auto again = ask();
  // Checked without pumping the loop: the cached answer arrives inside the call, and the server
  // still counts two requests.
  EXPECT_EQ(again->calls, 1);
  EXPECT_EQ(server_.requests().size(), 2u);
}

// The cut is made by the translator, since the client sends a text whole. A flag is one visible
// character made of two code points, so a cut at the wrong place would split one.
TEST_F(TranslationApiClientTest, TenThousandFlagsAreCutToWholeCharacters) {
  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("Haus"), 0});
  auto translator =
      std::make_shared<TextTranslator>(client(), Translator::Services{}, nullptr, nullptr);
  std::string flags;
  for (int i = 0; i < 10000; ++i) flags += "\U0001F1E9\U0001F1EA";
  auto completion = std::make_shared<Completion<TextResult>>();
  translator->translate(flags, dialect(DialectKey::en_us), dialect(DialectKey::de), {},
                        TextTranslationInputType::keyboardExtension,
                        [completion](TextResult result) {
                          completion->result = std::move(result);
                          ++completion->calls;
                        });
  ASSERT_TRUE(wait(completion));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string sent = json::parse(requests[0].body)["source"]["text"];
  // What was sent must be an untouched beginning of the input, not a rewritten text.
  EXPECT_TRUE(flags.starts_with(sent));
  const auto file = folder_.path() / "sent.txt";
  std::ofstream(file, std::ios::binary) << sent;
  // `\X` of Python's regex module matches one visible character, which gives a count that does not
  // depend on the C++ text code.
  const std::string command =
      "python3 -c 'import regex,sys; print(len(regex.findall(r\"\\X\", "
      "open(sys.argv[1], encoding=\"utf-8\").read())))' " +
      file.string();
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr);
  // A limit of 9999 code points instead would leave 4999 flags and a half, counted as 5000.
  EXPECT_EQ(std::string(line), "9999\n");
}

}  // namespace
}  // namespace translationkit

namespace translationkit {
namespace {

// Four threads send five texts each through one client. Nothing is awaited inside the threads;
// they only start requests, and the completions gather on the main queue.
TEST_F(TranslationApiClientTest, ThreadsShareOneClient) {
  server_.setAnswer(FakeTranslationServer::textPath, {200, answerBody("Haus"), 0});
  auto subject = client();
  constexpr int kThreads = 4;
  constexpr int kEach = 5;
  std::atomic<int> done = 0;
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run; the other
    // captures outlive the joins and the wait below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        subject->translate("text " + std::to_string(t) + "." + std::to_string(i),
                           dialect(DialectKey::en_us), dialect(DialectKey::de), {},
                           TranslationInputType::keyboardExtension, [&](TextResult result) {
                             if (result.isFailure() || !RunLoop::isMainThread()) ++failures;
                             ++done;
                           });
      }
    });
  }
  // Joining blocks the main thread, which works only because `translate` returns without waiting
  // for its completion. The loop is pumped afterwards.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return done == kThreads * kEach; }, 30));
  // A completion on another thread was counted as a failure too, so zero means that all 20
  // succeeded on main.
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(server_.requests().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace translationkit

namespace translationkit {
namespace {

// Translates every text of a multipart request as "T(<text>)"; a request
// holding `failing` gets a 500.
FakeTranslationServer::Responder multipartTranslating(std::string failing = "") {
  return [failing](const platform::net::testing::ReceivedRequest& request) {
    const auto body = json::parse(request.body);
    const auto& texts = body["source"]["data"];
    // `failing` is matched against the keys of the parts, not their texts; an empty one switches
    // the failure off.
    if (!failing.empty() && texts.contains(failing)) {
      // The body would be a readable answer for a single text; it is the status that makes the
      // chunk fail.
      return FakeTranslationServer::Answer{500, answerBody("x"), 0};
    }
    json translated = json::object();
    // The keys are kept as received, so the balancer can put the chunks' answers together again.
    for (const auto& [key, text] : texts.items())
      translated[key] = "T(" + text.get<std::string>() + ")";
    return FakeTranslationServer::Answer{200,
                                         json{{"source", {{"dialect", "en-US"}, {"data", texts}}},
                                              {"target", {{"dialect", "de"}, {"data", translated}}}}
                                             .dump(),
                                         0};
  };
}

// Starts a balanced translation of `count` numbered parts.
std::shared_ptr<Completion<PartsResult>> balance(MultipartTranslationBalancer& balancer,
                                                 int count) {
  auto completion = std::make_shared<Completion<PartsResult>>();
  balancer.translate(testing::numberedParts(count), dialect(DialectKey::en_us),
                     dialect(DialectKey::de), MultipartTranslationInputType::lens,
                     [completion](PartsResult result) {
                       completion->result = std::move(result);
                       ++completion->calls;
                     });
  return completion;
}

TEST_F(TranslationApiClientTest, TheBalancerSendsEveryChunkBeforeAnyAnswer) {
  server_.setResponder(FakeTranslationServer::multipartPath, multipartTranslating());
  // The server holds its answers until three requests are in. A balancer that waited for one chunk
  // before sending the next would never get there, and the wait below would time out.
  server_.holdUntil(3);
  // The last argument is the chunk size: 250 parts become chunks of 100, 100 and 50.
  auto balancer = std::make_shared<MultipartTranslationBalancer>(client(), Translator::Services{},
                                                                 nullptr, nullptr, 100);
  const auto completion = balance(*balancer, 250);
  ASSERT_TRUE(wait(completion));
  RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_EQ(completion->calls, 1);
  ASSERT_TRUE(completion->result->isSuccess()) << completion->result->failureError().message();
  EXPECT_EQ(completion->result->successValue().target().data().size(), 250u);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 3u);
  // A multiset, because the chunks may arrive in any order and two of them have the same size.
  std::multiset<std::size_t> sizes;
  for (const auto& request : requests) {
    sizes.insert(json::parse(request.body)["source"]["data"].size());
    EXPECT_EQ(request.header("Input-Source"), "17");
  }
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{50, 100, 100}));

  // Each chunk's key over its own parts, recomputed by Python.
  const auto file = folder_.path() / "chunks.jsonl";
  server_.writeRequests(file);
  const std::string command =
      "python3 -c '\n"
      "import hashlib, json, sys, unicodedata\n"
      "bad = 0\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
      "    r = json.loads(line); b = json.loads(r[\"body\"])\n"
      "    comps = sorted(b[\"source\"][\"data\"], key=lambda s: (unicodedata.normalize(\"NFC\", "
      "s), s.encode()))\n"
      "    key = hashlib.md5((sys.argv[2] + b[\"source\"][\"dialect\"] + \"-\" + "
      "b[\"target\"][\"dialect\"] + \"\".join(\"-\" + c for c in comps) + "
      "sys.argv[3]).encode()).hexdigest()\n"
      "    bad += [v for n, v in r[\"headers\"] if n.lower() == \"api-key\"] != [key]\n"
      "print(bad)' " +
      file.string() + " " + kPrefix + " " + kSuffix;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  char line[16] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr);
  EXPECT_EQ(std::string(line), "0\n");
}

TEST_F(TranslationApiClientTest, TheBalancerOverTheWireLosesOnlyAFailedChunk) {
  // The part "k042" fails the whole request it travels in, not just itself.
  server_.setResponder(FakeTranslationServer::multipartPath, multipartTranslating("k042"));
  auto balancer = std::make_shared<MultipartTranslationBalancer>(client(), Translator::Services{},
                                                                 nullptr, nullptr, 100);
  const auto completion = balance(*balancer, 250);
  ASSERT_TRUE(wait(completion));
  // The chunk with the failing part takes its 100 parts with it: 250 - 100 = 150. The call as a
  // whole still succeeds.
  EXPECT_EQ(completion->result->successValue().target().data().size(), 150u);

  // Cancelled while every chunk stalls: one completion.
  server_.setResponder(FakeTranslationServer::multipartPath, nullptr);
  // Takes effect because the responder was removed just before; the delay of 30 seconds keeps the
  // chunks open until they are cancelled.
  server_.setAnswer(FakeTranslationServer::multipartPath, {200, "{}", 30});
  const auto stalled = balance(*balancer, 250);
  // The server counts from the start of the test: three requests of the first translation and
  // three of this one.
  ASSERT_TRUE(server_.waitForRequests(6));
  balancer->cancelAll();
  ASSERT_TRUE(wait(stalled));
  RunLoop::main().runUntil([] { return false; }, 0.2);
  EXPECT_EQ(stalled->calls, 1);
  // With no chunk answered there is nothing to return, so here the result is a failure, unlike the
  // partial loss above.
  EXPECT_TRUE(stalled->result->isFailure());
}

}  // namespace
}  // namespace translationkit

namespace translationkit {
namespace {

// A plain TCP listener on 127.0.0.1 that keeps the first bytes a client
// sends on its first connection, then hangs up.
class RecordingListener {
 public:
  // Binds to port 0, so the system picks a free port, which is read back for the test. The socket
  // is listening before the thread starts, so a client may connect as soon as the constructor has
  // returned.
  RecordingListener() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(socket_, 1);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int connection = ::accept(socket_, nullptr, nullptr);
      if (connection < 0) return;
      // A client that connects but sends nothing ends the read after 2 seconds, so joining the
      // thread cannot block for good.
      timeval wait{2, 0};
      ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char buffer[4096];
      // One read is enough, since the test only asks what the client sends first.
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got > 0) received_.assign(buffer, static_cast<std::size_t>(got));
      ::close(connection);
    });
  }
  // On Linux, shutting down a listening socket makes a blocked accept return. Without that, the
  // join would hang when no client had connected.
  ~RecordingListener() {
    ::shutdown(socket_, SHUT_RDWR);
    ::close(socket_);
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return port_; }
  // Valid once the client's request has ended.
  std::string received() {
    // The join also orders the memory accesses: `received_` is written by the thread and must not
    // be read before it has ended. A second call finds nothing to join and returns the same bytes.
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::string received_;
};

// Points the client at a plain TCP listener to see the bytes it sends before any encryption is
// agreed. The listener never answers the handshake, so the request has to fail, and neither the
// text nor the key may have left in readable form.
TEST_F(TranslationApiClientTest, NothingGoesOutInClearText) {
  RecordingListener listener;
  foundationkit::testing::ScopedConfiguration hosts(
      folder_.path() / "plain",
      {{"translation", {{"keyPrefix", kPrefix}, {"keySuffix", kSuffix}}},
       {"api", {{"fallbackHost", "127.0.0.1:" + std::to_string(listener.port())}}}});
  // Built afresh from the configuration above; TranslationApiEndpoint::fallback() would hand out
  // the object made at its first call.
  const auto endpoint = foundationkit::fallbackApiEndpoint("/v3");
  ASSERT_TRUE(endpoint.path().starts_with("https://127.0.0.1:"));
  auto subject = std::make_shared<TranslationApiClient>(
      endpoint, dialects_, 5.0, foundationkit::TranslationApp::stilora,
      foundationkit::testing::testDeviceInfo(), server_.sessionConfiguration());
  const auto completion = text(*subject, "a secret sentence");
  ASSERT_TRUE(wait(completion));
  EXPECT_TRUE(completion->result->isFailure());
  const std::string received = listener.received();
  // Without received bytes the searches below would succeed while proving nothing.
  ASSERT_FALSE(received.empty());
  EXPECT_EQ(static_cast<unsigned char>(received[0]), 0x16);  // a TLS handshake record
  EXPECT_EQ(received.find("secret"), std::string::npos);
  EXPECT_EQ(received.find("API-Key"), std::string::npos);
  EXPECT_EQ(received.find(kPrefix), std::string::npos);
}

}  // namespace
}  // namespace translationkit
