#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/HeaderFields.h"
#include "platform/net/testing/TestCertificates.h"

namespace platform::net::testing {

// What a scripted route answers.
struct ScriptedResponse {
  ScriptedResponse() = default;
  ScriptedResponse(int status, std::string body, std::string contentType = "application/json")
      : status(status), body(std::move(body)), contentType(std::move(contentType)) {}

  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

// How /files/<name> answers. The route does Range, If-Range, ETag,
// Last-Modified and Accept-Ranges itself (one range "bytes=N-" or "N-M"), so
// that each can be made to misbehave.
struct FileRoute {
  enum class Validators { both, entityTagOnly, lastModifiedOnly, weakEntityTagOnly, none };

  Validators validators = Validators::both;
  // A Range request gets the whole file with 200.
  bool ignoreRange = false;
  // A 206 whose Content-Range starts one byte after the asked-for offset.
  bool wrongContentRange = false;
  bool acceptRangesNone = false;
  // Chunked, without a Content-Length.
  bool chunked = false;
  // Answer this status with `statusBody` instead of the file.
  std::optional<int> status = std::nullopt;
  std::string statusBody = {};
  // The body goes out in writes of this many bytes, `dripIntervalMs` apart.
  size_t chunkBytes = 64 * 1024;
  int dripIntervalMs = 0;
  // After this many body bytes of an answer: hold until the next
  // `releaseFilePauses()` (or until the server stops), or drop the
  // connection.
  std::optional<size_t> pauseAfter = std::nullopt;
  std::optional<size_t> cutAfter = std::nullopt;
};

// A request as a handled route received it.
struct ReceivedRequest {
  std::string method;
  std::string path;
  // Raw, without the "?"; empty when there is none.
  std::string query;
  // Names as sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value under `name`, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// An HTTP (or HTTPS) server on a loopback address and an ephemeral port,
// running on threads of its own for the life of the object. Routes:
//   /echo...            any method: a JSON object with "method", "path",
//                       "query" (raw), "headers" (name -> value, names as
//                       sent), "body" (text) and "remotePort"
//   /scripted/<name>    the response given to `script(name, ...)`, else 404
//   /status/<code>      that status with the body of the query item "body"
//   /stall              holds the answer until `releaseStalls()` or the
//                       server stops (or "seconds" passed), then 200 "late"
//   /drip?count=&interval_ms=   a chunked body, one byte per interval
//   /large?bytes=[&chunked=1]   a body of that many bytes
//   /redirect?to=<url>[&status=] a redirect to the (encoded) URL
//   /loop               redirects to itself, forever
//   /files/<name>       a file given to `serveFile`, answered as its
//                       `FileRoute` says; 404 for an unknown name
//   any other path      what `handle(path, ...)` answers, else 404
// Every route takes any method, so uploads (POST, PUT) reach them too.
class LocalServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    // Serve HTTPS with this certificate and key.
    std::optional<std::pair<std::filesystem::path, std::filesystem::path>> tls;
  };

  LocalServer();
  explicit LocalServer(Options options);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  uint16_t port() const;
  // "http://127.0.0.1:<port>" (or https, or the address given).
  std::string baseUrl() const;
  // The base URL followed by `pathAndQuery`, which starts with "/".
  std::string url(std::string_view pathAndQuery) const;

  void script(const std::string& name, ScriptedResponse response);

  // Serves `content` at /files/<name> (version 1).
  void serveFile(const std::string& name, std::string content, FileRoute route = {});
  // Serves `size` bytes made by `generatedByte` without holding them, for
  // files too large to keep in memory.
  void serveGeneratedFile(const std::string& name, uint64_t size, FileRoute route = {});
  // The same at exactly `path` (which starts with "/" and is no path of
  // the fixed routes), for clients whose URLs are not theirs to choose. The
  // other file calls take the path in place of the name.
  void serveFileAt(const std::string& path, std::string content, FileRoute route = {});
  void serveGeneratedFileAt(const std::string& path, uint64_t size, FileRoute route = {});
  void setFileRoute(const std::string& name, FileRoute route);
  // A new version of the file: new content, a new entity tag and a later
  // modification date. The generated form changes every byte.
  void changeFile(const std::string& name, std::string content);
  void changeGeneratedFile(const std::string& name);
  // The byte at `index` of a generated file's `version`.
  static uint8_t generatedByte(uint64_t index, int version);
  // The request header fields of every request the file route saw for the
  // name, oldest first.
  std::vector<HeaderFields> fileRequests(const std::string& name) const;
  // Lets the file answers held now go on; later ones pause again.
  void releaseFilePauses();
  // How many file answers reached their pause so far (see `waitFor`).
  int filePausesEntered() const;

  // Answers requests to exactly `path` (a path the routes above do not
  // take), any method, with what `handler` returns. The handler runs on a
  // server thread.
  using Handler = std::function<ScriptedResponse(const ReceivedRequest&)>;
  void handle(const std::string& path, Handler handler);

  // Lets every held /stall request answer now, and every later one at once.
  void releaseStalls();
  // Stops accepting and waits for the handlers to finish.
  void stop();

  // How many requests were answered so far (a request counts when its
  // handler returned).
  int answeredCount() const;
  int stallsEntered() const;
  // The most connections the server held open at once since it started or
  // since the last call.
  int takeMostConnectionsAtOnce();
  // Waits until `predicate` holds, checking it whenever the server's counts
  // change (bounded by `limit`); returns it. The predicate must only read
  // the server's counts.
  bool waitFor(const std::function<bool()>& predicate,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net::testing
