// The fake text-checking server's synonyms and mood routes
// (apps/stilora-keyboard/tests/text_checking_routes.py) over TLS with a
// certificate made at test time: curl sees the documented shapes, and the
// keyboard's two clients read their answers.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "StiloraKeyboard/Mood/MoodDetectionClassifier.h"
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/Bundle.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"

// The environment is handed on to the spawned server unchanged; POSIX leaves this declaration to
// the program.
extern char** environ;

namespace stilora {
namespace {

namespace fs = std::filesystem;
using translationkit::DialectKey;

constexpr const char* kApiKey = "fake-server-key-0123456789abcdefghijklmn";

// The server as a child process for the life of the object.
class FakeServer {
 public:
  // Starts the server and returns only once it has announced its port on standard output, so the
  // object is ready for requests as soon as it exists. Throws when the source folder is unknown,
  // the pipe cannot be made or the announcement does not come.
  FakeServer(const fs::path& folder, const platform::net::testing::TestCertificates& certificates,
             const fs::path& synonyms)
      : log_(folder / "requests.jsonl"), script_(folder / "script.json") {
    const char* source = std::getenv("STILORA_SOURCE_DIR");
    if (!source) throw std::runtime_error("STILORA_SOURCE_DIR is not set");
    std::vector<std::string> arguments = {
        "/usr/bin/python3",
        std::string(source) + "/apps/stilora-keyboard/tests/text_checking_routes.py",
        "--cert",
        certificates.serverCertificate.string(),
        "--key",
        certificates.serverKey.string(),
        "--synonyms",
        synonyms.string(),
        "--api-key",
        kApiKey,
        "--log",
        log_.string(),
        "--script",
        script_.string()};
    // posix_spawn wants a null-terminated array of writable pointers. They point into arguments,
    // which must not change before the call.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    int ends[2];
    // Close-on-exec keeps both original pipe ends out of the server. The copy that dup2 places on
    // standard output does not inherit the flag, so it is the one end the server keeps.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string line;
    // Reads byte by byte up to the first newline. The parent has closed its own write end by then;
    // otherwise a server that dies early would leave this read waiting forever instead of
    // reporting end of file.
    char c = 0;
    while (spawned == 0 && ::read(ends[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(ends[0]);
    if (line.rfind("port ", 0) != 0) {
      // A constructor that throws gets no destructor call, so the child has to be ended here. If
      // the spawn itself failed, there is no child to end.
      if (spawned == 0) stop();
      throw std::runtime_error("the fake text-checking server did not start: " + line);
    }
    // "port 8443" gives 8443: the prefix with its blank is five characters long.
    port_ = std::stoi(line.substr(5));
  }
  ~FakeServer() { stop(); }

  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Replaces the whole script on each call, so routes left out of the new one lose their earlier
  // entry. The write is atomic because the server process runs alongside and may read the file at
  // any moment.
  void script(const nlohmann::json& behaviour) const {
    if (platform::files::writeFileAtomically(script_, behaviour.dump()).isFailure())
      throw std::runtime_error("cannot write the server's script");
  }
  // Reads the log from the start on each call, one JSON document per line.
  std::vector<nlohmann::json> requests() const {
    std::ifstream in(log_);
    std::vector<nlohmann::json> out;
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second call harmless: the process id could belong to another process once the child
    // has been waited for.
    pid_ = -1;
  }
  fs::path log_, script_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct CurlAnswer {
  int status = 0;
  std::string body;
};

class FakeTextCheckingServerTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home{"org.stilora.fake-text-checking"};
  platform::net::testing::TemporaryFolder folder;
  // The order of these members matters. The certificates are written below folder, and the server
  // needs both; destruction runs in reverse, so the server is stopped before the folder object
  // goes.
  platform::net::testing::TestCertificates certificates =
      platform::net::testing::TestCertificates::create(folder.path() / "ca");
  FakeServer server{folder.path(), certificates, database()};

  // Gives an empty path when the bundle lacks the database. The server member is started with this
  // path before a test body runs, so the tests assert early that it is not empty.
  static fs::path database() {
    return platform::files::Bundle::main().pathForResource("synonyms", "sqlite").value_or("");
  }

  // POSTs `body` with curl, trusting only the test CA.
  CurlAnswer curl(const std::string& path, const std::string& body,
                  const std::string& key = kApiKey) {
    // The body travels in a file because its JSON quotes would otherwise have to survive the
    // shell.
    const fs::path bodyFile = folder.path() / "body.json";
    std::ofstream(bodyFile) << body;
    const std::string command = "curl -s --max-time 60 --cacert '" + certificates.caFile.string() +
                                "' -H 'Content-Type: application/json' --data-binary @'" +
                                bodyFile.string() + "' -w '\\n%{http_code}' '" + server.base() +
                                path + "?key=" + key + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // The check of pipe is needed because a failed EXPECT does not leave the function.
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // Without its fail option curl exits with 0 for a 403 or 500 too, so a non-zero exit here
    // means that the transfer itself failed, for example in the TLS handshake.
    EXPECT_EQ(pipe ? pclose(pipe) : -1, 0) << command;
    // The -w option adds a newline and the status after the body, so the last newline is the
    // divider even if the body contains others. "{}" with status 404 arrives as "{}", a newline
    // and "404".
    const auto split = out.rfind('\n');
    return {std::stoi(out.substr(split + 1)), out.substr(0, split)};
  }
};

TEST_F(FakeTextCheckingServerTest, CurlSeesTheDocumentedShapes) {
  ASSERT_FALSE(database().empty()) << "the build writes the synonym database into the bundle";
  const std::string sentence = "\U0001F600 The house is big.";
  // Counted in code points, the emoji and its blank take 0 and 1, so "big" lies at 15 to 18. In
  // UTF-16 the emoji takes two units and the word would start at 16.
  CurlAnswer synonyms = curl(
      "/contextual_synonyms/v1",
      nlohmann::json{{"dialect", "en"}, {"text", sentence}, {"start", 15}, {"end", 18}}.dump());
  ASSERT_EQ(synonyms.status, 200) << synonyms.body;
  const nlohmann::json answer = nlohmann::json::parse(synonyms.body);
  for (const char* key : {"dialect", "text", "total_time", "start", "end", "result"})
    EXPECT_TRUE(answer.contains(key)) << key;
  EXPECT_EQ(answer["text"], sentence);
  ASSERT_FALSE(answer["result"].empty());
  EXPECT_EQ(answer["result"][0]["token"], "large");  // the emoji counts as one character
  // Scores must fall strictly; two equal neighbours would fail as well.
  for (std::size_t i = 1; i < answer["result"].size(); ++i)
    EXPECT_LT(answer["result"][i]["score"].get<double>(),
              answer["result"][i - 1]["score"].get<double>());

  CurlAnswer mood = curl("/detect_mood/v1", R"({"dialect":"multi","text":"I am so happy today!"})");
  ASSERT_EQ(mood.status, 200) << mood.body;
  const nlohmann::json moods = nlohmann::json::parse(mood.body);
  EXPECT_EQ(moods["dialect"], "multi");
  EXPECT_EQ(moods["result"][0], (nlohmann::json{{"emotion", "joy"}, {"score", 0.92}}));

  struct Case {
    const char* name;
    std::string path;
    std::string body;
    std::string key;
    int status;
  };
  // An empty key still sends the parameter, but without a value. The unknown route gets the right
  // key, so its 404 cannot be a refused key.
  const Case refusals[] = {
      {"wrong key", "/detect_mood/v1", R"({"dialect":"multi","text":"x"})", "nope", 403},
      {"no key", "/contextual_synonyms/v1", R"({"dialect":"en","text":"x","start":0,"end":1})", "",
       403},
      {"not JSON", "/detect_mood/v1", "{", kApiKey, 400},
      {"start as text", "/contextual_synonyms/v1",
       R"({"dialect":"en","text":"x","start":"0","end":1})", kApiKey, 400},
      {"no such route", "/autocorrect/v2", "{}", kApiKey, 404},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(curl(c.path, c.body, c.key).status, c.status);
  }

  // Scripted misbehaviour, route by route.
  server.script(
      {{"/detect_mood/v1", {{"fail", 500}}}, {"/contextual_synonyms/v1", {{"body", "bad-json"}}}});
  const CurlAnswer failed = curl("/detect_mood/v1", R"({"dialect":"multi","text":"sad"})");
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(nlohmann::json::parse(failed.body).contains("result"));  // it would decode
  const CurlAnswer broken =
      curl("/contextual_synonyms/v1", R"({"dialect":"en","text":"big","start":0,"end":3})");
  // The status stays 200, so only decoding the body reveals this failure.
  EXPECT_EQ(broken.status, 200);
  EXPECT_TRUE(nlohmann::json::parse(broken.body, nullptr, false).is_discarded());

  // Every request was logged, the key never.
  const auto logged = server.requests();
  // Two plain requests, five refusals and two scripted ones make nine; refused requests are logged
  // too.
  EXPECT_EQ(logged.size(), 9u);
  std::ifstream log(folder.path() / "requests.jsonl");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_EQ(text.str().find(kApiKey), std::string::npos);
}

TEST_F(FakeTextCheckingServerTest, TheKeyboardsClientsReadItsAnswers) {
  ASSERT_FALSE(database().empty());
  // The clients below get no address or key as arguments, so this configuration has to stay in
  // scope while they are used.
  foundationkit::testing::ScopedConfiguration configuration(
      folder.path(), {{"textChecking", {{"base", server.base()}, {"key", kApiKey}}}});
  // The server's certificate comes from the test CA, which a session with default trust would not
  // accept.
  platform::net::SessionConfiguration trusting = platform::net::SessionConfiguration::ephemeral();
  trusting.caFile = certificates.caFile;
  auto& main = platform::dispatch::RunLoop::main();

  auto cache = SynonymsCache::make(
      std::make_shared<SynonymsAPIClient>(foundationkit::testing::testDeviceInfo(), trusting));
  // "big" starts at unit 13 of the sentence and is 3 long; the whole sentence has 17 units, which
  // is the range passed below.
  const Word big{"big", "Adjective", keyboardkit::Utf16Range{13, 3}, {}};
  cache->fetchContextualSynonyms(big, "The house is big.", keyboardkit::StringIndexRange(0, 17),
                                 translationkit::LanguageKey::en);
  // The main run loop has to be run here for the fetch to finish, since the test itself occupies
  // the main thread.
  ASSERT_TRUE(main.runUntil([&] { return !cache->isWorking(); }, 30));
  const auto found = cache->contextualSynonyms("The house is big.");
  ASSERT_TRUE(found.contains(big));
  ASSERT_FALSE(found.at(big).empty());
  EXPECT_EQ(found.at(big).front().token, "large");

  auto classifier = MoodDetectionClassifier::make(
      std::make_shared<MoodDetectionAPICLient>(foundationkit::testing::testDeviceInfo(), trusting));
  // Captured by reference in the callback, so it must outlive the answer.
  platform::net::testing::Recorder<std::vector<MoodDetectionResult>> done;
  classifier->classify("I am so happy today!", DialectKey::en_us,
                       [&](const std::string&, DialectKey, std::vector<MoodDetectionResult> r) {
                         done.record(std::move(r));
                       });
  ASSERT_TRUE(done.waitForCount(1, std::chrono::seconds(30)));
  const auto moods = done.entries().at(0).value;
  // The low optimism score is filtered out; joy stays.
  ASSERT_EQ(moods.size(), 1u);
  EXPECT_EQ(MoodDetectionClassifier::displayName(moods[0].label), "Joyful");
  // Compared as float, which tolerates the rounding of a score that may have been stored with less
  // precision than a double.
  EXPECT_FLOAT_EQ(static_cast<float>(moods[0].confidence), 0.92f);

  // A stalled route holds the answer until released; a cancel ends it empty.
  server.script({{"/detect_mood/v1", {{"stall", true}}}});
  platform::net::testing::Recorder<std::vector<MoodDetectionResult>> stalled;
  classifier->classify("So angry!", DialectKey::en_us,
                       [&](const std::string&, DialectKey, std::vector<MoodDetectionResult> r) {
                         stalled.record(std::move(r));
                       });
  // Nothing may arrive within 300 milliseconds; this shows that the later empty answer comes from
  // the cancel and not from the server.
  EXPECT_FALSE(stalled.waitForCount(1, std::chrono::milliseconds(300)));
  classifier->cancelCurrentTask();
  ASSERT_TRUE(stalled.waitForCount(1));
  EXPECT_TRUE(stalled.entries().at(0).value.empty());
  // An empty script lifts the stall again before the fixture is torn down.
  server.script(nlohmann::json::object());
}

}  // namespace
}  // namespace stilora
