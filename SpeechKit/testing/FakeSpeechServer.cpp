/*
 * Runs the Python speech server as a child process and exchanges files with it. The constructor
 * spawns it and blocks until it prints its port; `script` replaces the file that sets its answers;
 * `log`, `requests` and `waitForEvent` reread the log file on each call, so nothing is cached
 * here. The suite functions keep one server with its folder and certificates in a single static
 * slot: `server` and `certificates` may be called only between `start` and `stop`.
 */
#include "SpeechKit/testing/FakeSpeechServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/files/AtomicFile.h"

extern char** environ;

namespace speechkit::testing {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // `std::tolower` is undefined for negative values, which a plain `char` can hold, hence the
    // casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

FakeSpeechServer::FakeSpeechServer(const std::filesystem::path& folder,
                                   const platform::net::testing::TestCertificates& certificates,
                                   const std::filesystem::path& audio)
    : log_(folder / "requests.jsonl"), script_(folder / "script.json") {
  std::filesystem::create_directories(folder);
  // Leaves an empty log behind, so reading it before the first request gives no entries, and
  // entries of an earlier run in the same folder are gone.
  std::ofstream(log_).close();
  std::vector<std::string> arguments = {"/usr/bin/python3",
                                        STILORA_FAKE_SPEECH_SERVER,
                                        "--cert",
                                        certificates.serverCertificate.string(),
                                        "--key",
                                        certificates.serverKey.string(),
                                        "--audio",
                                        audio.string(),
                                        "--log",
                                        log_.string(),
                                        "--script",
                                        script_.string()};
  // The pointers lead into the strings of `arguments`, which must stay unchanged until the spawn;
  // the closing null ends the list.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  // With close-on-exec the child keeps only the copy made on its standard output. Once this
  // process closes its own write end, the child's exit ends the read loop below instead of leaving
  // it blocked.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  // `posix_spawn` returns its error number directly; on failure there is no child to stop, only
  // the read end to close.
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    throw std::runtime_error("cannot start the fake speech server");
  }
  // The first line says where it listens; the read blocks until it does.
  std::string line;
  char c = 0;
  while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipeEnds[0]);
  // A child that died early leaves an empty or partial line. It is stopped and reaped here because
  // a constructor that throws never gets its destructor run.
  if (line.rfind("port ", 0) != 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the fake speech server did not start: " + line);
  }
  // "port 8443" gives 8443: the prefix is five characters long.
  port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
}

FakeSpeechServer::~FakeSpeechServer() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

std::string FakeSpeechServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeSpeechServer::script(const nlohmann::json& answer) {
  // Whole or not at all: the server reads it on another thread.
  auto written = platform::files::writeFileAtomically(script_, answer.dump());
  if (written.isFailure()) throw std::runtime_error("cannot write the server's script");
}

std::string FakeSpeechServer::log() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<nlohmann::json> FakeSpeechServer::requests() const {
  std::vector<nlohmann::json> requests;
  std::istringstream lines(log());
  for (std::string line; std::getline(lines, line);) {
    // A line that doesn't parse, such as one still being written, becomes a discarded value rather
    // than an exception and is skipped. Entries without a "method", such as events, are left out
    // too.
    auto entry = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (entry.is_object() && entry.contains("method")) requests.push_back(std::move(entry));
  }
  return requests;
}

bool FakeSpeechServer::waitForEvent(std::string_view event, std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Searches the whole log each time, so an event logged before the call counts as well.
  auto logged = [&] {
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
      const auto entry = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
      if (entry.is_object() && entry.value("event", "") == event) return true;
    }
    return false;
  };
  // The log is read before the clock, so even a limit of zero gets one look.
  while (!logged()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string loggedHeader(const nlohmann::json& request, std::string_view name) {
  // Each header is a name and value pair in a list, so the first of several with the same name
  // wins.
  for (const auto& header : request.at("headers")) {
    if (equalIgnoringCase(header.at(0).get<std::string>(), name))
      return header.at(1).get<std::string>();
  }
  return "";
}

namespace {

// The order of the members matters: the certificates are written into the folder, and destruction
// runs backwards, ending the server before its files go.
struct Suite {
  platform::net::testing::TemporaryFolder folder;
  platform::net::testing::TestCertificates certificates =
      platform::net::testing::TestCertificates::create(folder.path() / "tls");
  std::unique_ptr<FakeSpeechServer> server;
};

std::unique_ptr<Suite>& suite() {
  static std::unique_ptr<Suite> running;
  return running;
}

}  // namespace

// The slot is filled only once the server is up; if its constructor throws, the slot keeps what it
// held.
void SuiteSpeechServer::start(const std::filesystem::path& audio) {
  auto made = std::make_unique<Suite>();
  made->server =
      std::make_unique<FakeSpeechServer>(made->folder.path() / "server", made->certificates, audio);
  suite() = std::move(made);
}

void SuiteSpeechServer::stop() { suite().reset(); }

FakeSpeechServer& SuiteSpeechServer::server() { return *suite()->server; }

const platform::net::testing::TestCertificates& SuiteSpeechServer::certificates() {
  return suite()->certificates;
}

}  // namespace speechkit::testing
