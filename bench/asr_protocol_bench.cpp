// The recognition response parser on a 10 MB chunked multipart answer fed in
// 1-, 7- and 2048-byte pieces (how a slow, an odd and a typical socket read
// hands it over), against Python's h11 plus email reading the same bytes.
// Targets: faster than the Python peer, and linear: 1-byte pieces at most
// 10 times the time of 2048-byte pieces.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "SpeechKit/Online/QuorvexOnlineSpeechRecognitionService.h"
#include "SpeechKit/Online/SocketASRResponseParser.h"
#include "TranslationKit/Dialects/DialectTable.h"
#include "platform/dispatch/RunLoop.h"

namespace {

// Used in the Content-Type header and in the body's separator lines, which must agree for the
// parts to be found.
const std::string kBoundary = "bench-boundary-6a1f";

// About 10 MB: 2,400 results of about 4 KB each, in chunks of 1,500 bytes.
const std::string& response() {
  // Built once, on first use, and shared by the parser runs and the Python peer, so both read the
  // same bytes.
  static const std::string bytes = [] {
    std::string body;
    const std::string words(3900, 'w');
    for (int i = 0; i < 2400; ++i) {
      body += "--" + kBoundary +
              "\r\nContent-Disposition: form-data; name=\"QueryResult\"\r\nContent-Type: "
              "application/json\r\n\r\n";
      // The running number makes each transcription distinct. Only the last part, 2399, carries
      // the final flag, so seeing that flag shows that the parser got to the end.
      body += "{\"transcriptions\":[\"" + words + std::to_string(i) +
              "\"],\"confidences\":[875],\"final_response\":" + (i == 2399 ? "1" : "0") + "}\r\n";
    }
    body += "--" + kBoundary + "--\r\n";
    std::string out =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: "
        "multipart/form-data; boundary=" +
        kBoundary + "\r\n\r\n";
    // The chunk size is unrelated to the part size, so parts of about 4 KB spread over several
    // chunks and a separator line can be cut in two. The last chunk holds whatever remains.
    for (size_t at = 0; at < body.size(); at += 1500) {
      const std::string piece = body.substr(at, 1500);
      char size[16];
      // Chunk sizes are written in hexadecimal: 1500 becomes 5DC.
      std::snprintf(size, sizeof size, "%zX", piece.size());
      out += size + std::string("\r\n") + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
  }();
  return bytes;
}

void BM_Parse(benchmark::State& state) {
  const std::string& bytes = response();
  const size_t piece = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    // The parser accumulates results, so each iteration needs a new one for the count of 2400 to
    // hold.
    speechkit::SocketASRResponseParser parser;
    for (size_t at = 0; at < bytes.size(); at += piece) {
      // The last piece is cut to the bytes left, so the view never runs past the response.
      const size_t n = std::min(piece, bytes.size() - at);
      parser.parse({reinterpret_cast<const uint8_t*>(bytes.data() + at), n});
    }
    // A parser that dropped parts would look fast, so a run counts only if all results and the
    // final flag arrived. The check comes once per iteration, after the last piece.
    if (parser.queryResults().size() != 2400 || !parser.finalResponseReceived()) {
      state.SkipWithError("the parser lost results");
      return;
    }
    benchmark::DoNotOptimize(parser.latestResult());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// The arguments become part of the run names, such as BM_Parse/2048, and main looks the runs up by
// them.
BENCHMARK(BM_Parse)->Arg(1)->Arg(7)->Arg(2048)->Unit(benchmark::kMillisecond);

// The raw string leaves the \r\n escapes for Python to interpret. The script's clock starts after
// the imports and the file read, so it covers HTTP decoding, multipart parsing and JSON. The
// Content-Type from the HTTP header is put in front of the body because the email parser needs it
// to learn the boundary. A wrong part count trips the assert, which gives a nonzero exit status.
const char* kPeer = R"(
import email, email.policy, json, sys, time, h11
data = open(sys.argv[1], 'rb').read()
best = None
for _ in range(3):
    start = time.perf_counter()
    conn = h11.Connection(our_role=h11.CLIENT)
    conn.send(h11.Request(method='POST', target='/', headers=[('Host', 'x'), ('Transfer-Encoding', 'chunked')]))
    conn.receive_data(data)
    body = bytearray(); ctype = None
    while True:
        event = conn.next_event()
        if isinstance(event, h11.Response):
            ctype = dict(event.headers)[b'content-type']
        elif isinstance(event, h11.Data):
            body += event.data
        elif event is h11.NEED_DATA or isinstance(event, h11.EndOfMessage):
            break
    message = email.message_from_bytes(b'Content-Type: ' + ctype + b'\r\n\r\n' + bytes(body), policy=email.policy.HTTP)
    count = sum(1 for part in message.iter_parts() if json.loads(part.get_payload(decode=True)))
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
assert count == 2400, count
print(best)
)";

// One timing of the Python peer, best of three, as manual time.
void BM_PythonPeer(benchmark::State& state) {
  // The process id keeps simultaneous runs out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("asr-protocol-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // Both streams are temporaries that close at the end of their statement, so the files are
  // complete before Python opens them.
  std::ofstream(folder / "response.bin", std::ios::binary) << response();
  std::ofstream(folder / "peer.py") << kPeer;
  for (auto _ : state) {
    const std::string command = "/usr/bin/python3 '" + (folder / "peer.py").string() + "' '" +
                                (folder / "response.bin").string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    char line[64] = {};
    const bool read = pipe && std::fgets(line, sizeof line, pipe);
    // pclose waits for the script and returns its status; -1 stands for a pipe that never opened.
    // A printed line is not enough, the status must be 0 too.
    const int status = pipe ? ::pclose(pipe) : -1;
    if (!read || status != 0) {
      state.SkipWithError("the Python peer failed (python3-h11 missing?)");
      break;
    }
    // The script prints seconds, the unit manual time expects. Interpreter start and imports
    // therefore do not count against the peer.
    state.SetIterationTime(std::atof(line));
  }
  std::filesystem::remove_all(folder);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * response().size()));
}
BENCHMARK(BM_PythonPeer)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;

// Completes the session and notes when.
class Completion : public speechkit::SpeechRecognitionServiceDelegate {
 public:
  // Set last by the completion callback, so whoever sees it true can also read the time, which is
  // not atomic itself.
  std::atomic<bool> done{false};
  // Keeps its default value, the clock's epoch, unless the session completes; the benchmark takes
  // that value as no completion.
  Clock::time_point at;
  void speechRecognitionService(speechkit::SpeechRecognitionService&,
                                const speechkit::ASRError&) override {
    // An error ends the wait at once but leaves the time unset, so the benchmark reports a failure
    // instead of a duration.
    done = true;
  }
  void speechRecognitionService(speechkit::SpeechRecognitionService&,
                                const speechkit::Transcription&) override {}
  void speechRecognitionServiceSessionComplete(speechkit::SpeechRecognitionService&,
                                               const std::optional<speechkit::Transcription>&,
                                               const speechkit::TranslationResultPtr&) override {
    at = Clock::now();
    done = true;
  }
};

// A plain server on 127.0.0.1: it reads the request to its last chunk,
// answers all but the answer's last chunk, notes the time and sends it.
void serve(int listener, std::atomic<int64_t>& sentAt) {
  // Serves a single connection; each iteration starts its own server thread.
  const int conn = ::accept(listener, nullptr, nullptr);
  if (conn < 0) return;
  std::string request;
  char buffer[65536];
  // The request is over when its last five bytes are the empty chunk. The length test comes first
  // because size() - 5 would wrap around on a shorter request.
  while (request.size() < 5 || request.compare(request.size() - 5, 5, "0\r\n\r\n") != 0) {
    const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  const std::string body =
      "--" + kBoundary +
      "\r\nContent-Disposition: form-data; name=\"QueryResult\"\r\nContent-Type: "
      "application/json\r\n\r\n{\"transcriptions\":[\"hello\"],\"confidences\":[900],"
      "\"final_response\":1}\r\n--" +
      kBoundary + "--\r\n";
  // The whole multipart body, closing separator included, goes out as one chunk. What is still
  // missing is the empty chunk that ends the HTTP message.
  char size[16];
  std::snprintf(size, sizeof size, "%zX", body.size());
  const std::string head =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: "
      "multipart/form-data; boundary=" +
      kBoundary + "\r\n\r\n" + size + "\r\n" + body + "\r\n";
  ::send(conn, head.data(), head.size(), MSG_NOSIGNAL);
  // Gives the client time to take in the first part, so that the measured span covers the last
  // chunk and not the body.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Stored before the send, so that the completion cannot be earlier than this time.
  sentAt = Clock::now().time_since_epoch().count();
  ::send(conn, "0\r\n\r\n", 5, MSG_NOSIGNAL);
  ::close(conn);
}

// From the last chunk leaving the server to the completion on main, over a
// plain loopback socket.
void BM_LastChunkToCompletion(benchmark::State& state) {
  // The dialect is looked up once, outside the measured iterations.
  const translationkit::Dialect dialect =
      translationkit::Dialect::dialects().at(translationkit::DialectKey::en_us);
  for (auto _ : state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, so the system picks a free one. getsockname writes
    // it back into the address, from which the service's configuration takes it.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    // Zero means that the server never got as far as the last chunk.
    std::atomic<int64_t> sentAt{0};
    // The socket is already listening, so a client that connects before the thread reaches accept
    // waits in the queue. std::ref is needed because std::thread copies its arguments.
    std::thread server(serve, listener, std::ref(sentAt));
    auto service = speechkit::QuorvexOnlineSpeechRecognitionService::make(
        dialect, speechkit::SpeechSocketConfiguration(ntohs(address.sin_port), "/NmspServlet/",
                                                      "bench", "bench", "id", "key", "1234",
                                                      std::string("127.0.0.1"), false));
    auto completion = std::make_shared<Completion>();
    service->setRecognitionServiceDelegate(completion);
    // No audio is handed over between start and finish: the server waits for the end of the
    // request and sends the same answer whatever it contains.
    service->startRecognition();
    service->speechDetected();
    service->finish();
    // Runs the main loop in this thread until the completion or an error sets the flag, or the
    // limit of 30 is reached.
    platform::dispatch::RunLoop::main().runUntil([&] { return completion->done.load(); }, 30);
    // After the join the server no longer uses the listener or sentAt, both of which belong to
    // this iteration.
    server.join();
    ::close(listener);
    if (sentAt == 0 || completion->at == Clock::time_point()) {
      state.SkipWithError("no completion");
      break;
    }
    // The stored ticks become a time point of the same steady clock, so the two times can be
    // subtracted directly.
    const auto sent = Clock::time_point(Clock::duration(sentAt.load()));
    state.SetIterationTime(std::chrono::duration<double>(completion->at - sent).count());
  }
}
BENCHMARK(BM_LastChunkToCompletion)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

// Collects each run's real time (milliseconds) to check the targets.
class Collector : public benchmark::ConsoleReporter {
 public:
  // Keyed by full run name. The runs that main compares are registered with kMillisecond, and the
  // adjusted time is given in the unit of its run.
  std::map<std::string, double> milliseconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A failed run is left out, so main finds it missing instead of comparing a meaningless
      // time.
      if (!run.error_occurred) milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const auto& ms = collector.milliseconds;
  // Matches the start of the name, because the library appends settings to it: BM_PythonPeer is
  // listed with its iteration count and manual time. The first match in name order wins.
  const auto find = [&](const std::string& prefix) -> std::optional<double> {
    for (const auto& [name, value] : ms) {
      if (name.rfind(prefix, 0) == 0) return value;
    }
    return std::nullopt;
  };
  const auto one = find("BM_Parse/1"), seven = find("BM_Parse/7"), large = find("BM_Parse/2048");
  const auto peer = find("BM_PythonPeer");
  // A run excluded by a filter on the command line counts as missing too, and the program then
  // returns 1.
  if (!one || !seven || !large || !peer) {
    std::printf("asr_protocol_bench: a run is missing, targets not checked\n");
    return 1;
  }
  bool met = true;
  // With 20 ms for the large pieces, 200 ms for the 1-byte pieces still passes and 201 ms does
  // not.
  if (*one > 10 * *large) {
    std::printf("MISSED: 1-byte pieces take %.1f times the 2048-byte time (target 10)\n",
                *one / *large);
    met = false;
  }
  // Every piece size is compared, even after a miss, so that one run reports all missed targets. A
  // tie with the peer counts as a miss.
  for (const auto& [name, value] :
       {std::pair{"1-byte", *one}, std::pair{"7-byte", *seven}, std::pair{"2048-byte", *large}}) {
    if (value >= *peer) {
      std::printf("MISSED: %s pieces take %.1f ms, the Python peer %.1f ms\n", name, value, *peer);
      met = false;
    }
  }
  std::printf("1-byte / 2048-byte: %.1f (target <= 10); Python peer / 2048-byte: %.1f\n",
              *one / *large, *peer / *large);
  // The exit status lets a script see a missed target without reading the output.
  return met ? 0 : 1;
}
