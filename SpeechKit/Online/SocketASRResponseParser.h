#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "SpeechKit/Recognition/SpeechRecognitionService.h"

namespace speechkit {

// One recognised text with the server's integer confidence (1000 is 1.0).
struct QueryTranscription {
  std::string text;
  int64_t confidence = 0;

  Transcription transcription() const;
  // "<Transcription text=<text>, confidence=<n>>".
  std::string description() const;
};

// One result part of the server's answer.
struct QueryResult {
  std::vector<QueryTranscription> transcriptions;
  bool isFinal = false;
  // Only a final result carries one.
  TranslationResultPtr translation;

  // The highest confidence; the later one among equals.
  std::optional<QueryTranscription> bestTranscription() const;
  // "<QueryResult transcriptions=[...], isFinal=<true|false>>".
  std::string description() const;
};

// Reads the server's streamed answer: a response head naming a multipart
// boundary, then a chunked body carrying one part per recognition result.
// Takes the bytes in whatever pieces the socket delivers. Bounded: a head,
// chunk, backlog or result count past its limit fails the response, as does
// a head that names no boundary; a failed response takes no more bytes.
class SocketASRResponseParser {
 public:
  // Why the most recent rejected part was rejected.
  struct SocketError {
    enum class Kind { invalidHeader, invalidBody, queryError };
    Kind kind;
    std::map<std::string, std::string> header;
    // The raw body, or the decoded object written out for `queryError`.
    std::string body;
  };

  struct Limits {
    size_t head = 16 * 1024;
    size_t chunk = 1024 * 1024;
    size_t backlog = 4 * 1024 * 1024;  // undecoded plus unsplit bytes
    size_t results = 10000;
  };

  SocketASRResponseParser() = default;
  explicit SocketASRResponseParser(Limits limits) : limits_(limits) {}

  void reset();
  void parse(std::span<const uint8_t> data);
  std::optional<QueryResult> latestResult() const;

  bool finalResponseReceived() const { return finalResponseReceived_; }
  const std::vector<QueryResult>& queryResults() const { return queryResults_; }
  const std::optional<SocketError>& error() const { return error_; }
  const std::optional<std::string>& multipartBoundary() const { return boundary_; }
  // Why the response was given up (a head without a boundary names its
  // status line); none while it is read.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  void readHead(std::span<const uint8_t> data);
  bool decodeChunk();
  bool splitPart();
  void readPart(std::string_view bytes);
  void handlePart(const std::map<std::string, std::string>& fields, std::string_view body);
  void fail(std::string reason);
  void compact();

  Limits limits_;
  std::mutex lock_;
  std::string head_;
  size_t headSearch_ = 0;
  std::string chunked_;
  size_t chunkedPos_ = 0;
  size_t chunkedSearch_ = 0;
  bool decodingStopped_ = false;
  std::string buffer_;
  size_t bufferPos_ = 0;
  size_t bufferSearch_ = 0;
  std::optional<std::string> boundary_;
  std::string delimiter_;  // CR LF "--" boundary
  std::optional<SocketError> error_;
  std::vector<QueryResult> queryResults_;
  bool finalResponseReceived_ = false;
  std::optional<std::string> failure_;
};

}  // namespace speechkit
