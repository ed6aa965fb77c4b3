/*
 * Turns the server's streamed HTTP answer into recognition results, whatever pieces the bytes
 * arrive in. Bytes move through three stages: `head_` until the blank line, `chunked_` until a
 * whole chunk is present, and `buffer_` until a multipart delimiter closes a part, whose JSON then
 * becomes a QueryResult. The two later buffers each have a read position and a search position
 * relative to it, so waiting for more input does not rescan old bytes. parse drives all stages
 * under the lock; once fail has recorded a reason, input is dropped until reset.
 */
#include "SpeechKit/Online/SocketASRResponseParser.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "TranslationKit/Translation/TextTranslation.h"
#include "platform/text/Utf8.h"

namespace speechkit {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEndOfHead = "\r\n\r\n";

std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 would
  // be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "Name: value" lines up to the end of the head; lines without a colon
// (such as a part's opening delimiter) are passed over.
std::map<std::string, std::string> headerFields(std::string_view head) {
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < head.size()) {
    size_t end = head.find(kCrLf, start);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = head.substr(start, end - start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      // A repeated name with the same spelling keeps its last value. Names that differ in case
      // stay separate entries, and field returns the first match in map order.
      fields[std::string(trimmed(line.substr(0, colon)))] =
          std::string(trimmed(line.substr(colon + 1)));
    }
    start = end + kCrLf.size();
  }
  return fields;
}

// Compares names without regard to case. The pointer refers into `fields`, so it is valid only
// while that map lives.
const std::string* field(const std::map<std::string, std::string>& fields, std::string_view name) {
  const std::string wanted = lowered(name);
  for (const auto& [key, value] : fields) {
    if (lowered(key) == wanted) return &value;
  }
  return nullptr;
}

// Optional white space, then hex digits; the rest is an extension. None for
// a line without digits or a size past a signed 64-bit count.
std::optional<uint64_t> chunkSize(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  uint64_t size = 0;
  size_t digits = 0;
  // Stops at the first character that is not a hex digit, so "1A;name=value" gives 26. For "C92"
  // the size grows 12, 201, 3218.
  for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i, ++digits) {
    const char c = line[i];
    const uint64_t value = std::isdigit(static_cast<unsigned char>(c))
                               ? static_cast<uint64_t>(c - '0')
                               : static_cast<uint64_t>(std::tolower(c) - 'a' + 10);
    // Tested before multiplying, so the arithmetic cannot wrap. 7FFFFFFFFFFFFFFF is still
    // accepted; 8000000000000000 is refused at its last digit.
    if (size > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - value) / 16) {
      return std::nullopt;
    }
    size = size * 16 + value;
  }
  if (digits == 0) return std::nullopt;
  return size;
}

}  // namespace

Transcription QueryTranscription::transcription() const {
  return Transcription{text, static_cast<float>(confidence) / 1000.0f};
}

std::string QueryTranscription::description() const {
  return "<Transcription text=" + text + ", confidence=" + std::to_string(confidence) + ">";
}

std::optional<QueryTranscription> QueryResult::bestTranscription() const {
  std::optional<QueryTranscription> best;
  for (const QueryTranscription& candidate : transcriptions) {
    // The first candidate is taken whatever its confidence, so even negative values give a best
    // one; an empty list gives none.
    if (!best || candidate.confidence >= best->confidence) best = candidate;
  }
  return best;
}

std::string QueryResult::description() const {
  std::string list = "[";
  for (size_t i = 0; i < transcriptions.size(); ++i) {
    if (i > 0) list += ", ";
    list += transcriptions[i].description();
  }
  list += "]";
  return "<QueryResult transcriptions=" + list + ", isFinal=" + (isFinal ? "true" : "false") + ">";
}

// Returns everything except the limits to its starting value. Dropping the boundary is what makes
// the next bytes be read as a response head again.
void SocketASRResponseParser::reset() {
  head_.clear();
  headSearch_ = 0;
  chunked_.clear();
  chunkedPos_ = 0;
  chunkedSearch_ = 0;
  decodingStopped_ = false;
  buffer_.clear();
  bufferPos_ = 0;
  bufferSearch_ = 0;
  boundary_.reset();
  delimiter_.clear();
  error_.reset();
  queryResults_.clear();
  finalResponseReceived_ = false;
  failure_.reset();
}

void SocketASRResponseParser::fail(std::string reason) {
  // The first reason is kept. Results, the last part error and the final flag also survive a
  // failure; only the pending bytes are thrown away.
  if (failure_) return;
  failure_ = std::move(reason);
  head_.clear();
  chunked_.clear();
  chunkedPos_ = 0;
  buffer_.clear();
  bufferPos_ = 0;
}

void SocketASRResponseParser::parse(std::span<const uint8_t> data) {
  std::lock_guard lock(lock_);
  if (failure_) return;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // The boundary doubles as the mark that the head is finished. readHead may set it and pass on
  // the bytes behind the head, so decoding can follow in the same call.
  if (!boundary_) {
    readHead(data);
  } else {
    chunked_.append(bytes);
  }
  const size_t decodedBefore = buffer_.size() - bufferPos_;
  bool decoded = false;
  while (!failure_ && decodeChunk()) decoded = true;
  // Splitting is worth trying only after a chunk was decoded, because the previous call already
  // took every part it could from the older bytes.
  if (boundary_ && (decoded || buffer_.size() - bufferPos_ != decodedBefore)) {
    while (!failure_ && splitPart()) {
    }
  }
  // Measured after decoding and splitting, so a large piece that was fully used up does not count.
  // It also bounds the growth once decoding has stopped or when an empty boundary keeps parts from
  // being split.
  if (!failure_ &&
      (chunked_.size() - chunkedPos_) + (buffer_.size() - bufferPos_) > limits_.backlog) {
    fail("the response's undecoded bytes passed their limit");
  }
  compact();
}

void SocketASRResponseParser::readHead(std::span<const uint8_t> data) {
  head_.append(reinterpret_cast<const char*>(data.data()), data.size());
  const size_t end = head_.find(kEndOfHead, headSearch_);
  if (end == std::string::npos) {
    if (head_.size() > limits_.head) {
      fail("the response head passed its limit");
      return;
    }
    // The last three bytes may be the start of the four-byte terminator, for example CR LF CR with
    // the LF still to come, so the next search begins there.
    headSearch_ = head_.size() >= 3 ? head_.size() - 3 : 0;
    return;
  }
  // Repeated for a head that arrives complete in one large piece; the outcome is then the same as
  // for a head that trickles in.
  if (end + kEndOfHead.size() > limits_.head) {
    fail("the response head passed its limit");
    return;
  }
  const std::string_view head(head_.data(), end);
  const std::string statusLine(head.substr(0, head.find(kCrLf)));
  // With a status line and no fields, the offset would lie two past the end and substr would
  // throw; the minimum gives an empty view instead.
  const auto fields = headerFields(head.substr(std::min(head.size(), statusLine.size() + 2)));
  if (const std::string* type = field(fields, "Content-Type")) {
    // The marker is found in a lowered copy but the boundary is cut from the original, since
    // delimiters are matched case by case. Lowering keeps the length, so the position fits both; 9
    // is the length of "boundary=".
    const size_t marker = lowered(*type).find("boundary=");
    if (marker != std::string::npos) {
      boundary_ = type->substr(marker + 9);
      delimiter_ = "\r\n--" + *boundary_;
    }
  }
  if (!boundary_) {
    fail("the response names no multipart boundary: " + statusLine);
    return;
  }
  // Bytes behind the blank line already belong to the chunked body. They must be moved before
  // `head_` is cleared.
  chunked_.append(head_, end + kEndOfHead.size());
  head_.clear();
  headSearch_ = 0;
}

// Takes one whole chunk or nothing. For "5", CR LF, "hello", CR LF the data starts at 3 and the
// read position moves on by 3 + 5 + 2 = 10.
bool SocketASRResponseParser::decodeChunk() {
  if (decodingStopped_) return false;
  const std::string_view pending(chunked_.data() + chunkedPos_, chunked_.size() - chunkedPos_);
  const size_t lineEnd = pending.find(kCrLf, chunkedSearch_);
  if (lineEnd == std::string_view::npos) {
    // The last byte may be a CR whose LF has not arrived, so the search resumes on it.
    chunkedSearch_ = pending.empty() ? 0 : pending.size() - 1;
    return false;
  }
  const std::string_view line = pending.substr(0, lineEnd);
  std::optional<uint64_t> size;
  if (platform::text::isValidUtf8(line)) size = chunkSize(line);
  if (!size) {
    // An unreadable size line leaves no way to find the next chunk, so decoding ends until reset.
    // This is not a failure: parts already decoded are still split.
    decodingStopped_ = true;
    return false;
  }
  // Refused as soon as the size line is readable, before the announced data has to be buffered.
  if (*size > limits_.chunk) {
    fail("a chunk of the response passed its limit");
    return false;
  }
  const size_t dataStart = lineEnd + kCrLf.size();
  if (pending.size() - dataStart < *size + 2) {
    // Keeps the place of the line end, so the next call finds it at once while the data is still
    // arriving.
    chunkedSearch_ = lineEnd;
    return false;
  }
  buffer_.append(pending.substr(dataStart, *size));
  chunkedPos_ += dataStart + *size + 2;
  chunkedSearch_ = 0;
  if (*size == 0) finalResponseReceived_ = true;
  return true;
}

bool SocketASRResponseParser::splitPart() {
  // An empty boundary would make the delimiter just CR LF and two dashes, which could match inside
  // a body, so nothing is split.
  if (!boundary_ || boundary_->empty() || bufferPos_ >= buffer_.size()) return false;
  const std::string& delimiter = delimiter_;
  const std::string_view pending(buffer_.data() + bufferPos_, buffer_.size() - bufferPos_);
  const size_t at = pending.find(delimiter, bufferSearch_);
  if (at == std::string_view::npos) {
    // A delimiter may be cut off at the end, so all but its last possible start are skipped. With
    // a delimiter of 11 bytes and 100 pending, the next search starts at 90.
    bufferSearch_ = pending.size() >= delimiter.size() ? pending.size() - delimiter.size() + 1 : 0;
    return false;
  }
  // What follows the delimiter decides what is cut off with it; wait until
  // it is here so that a piece boundary there changes nothing.
  std::string_view rest = pending.substr(at + delimiter.size());
  if (rest.size() < 2 || (rest.substr(0, 2) == "--" && rest.size() < 4)) {
    bufferSearch_ = at;
    return false;
  }
  size_t skip = 0;
  if (rest.substr(0, 2) == "--") skip += 2;
  if (rest.substr(skip, 2) == kCrLf) skip += 2;
  // A copy, because reading the part can end in fail, which clears `buffer_`. The positions are
  // moved first for the same reason: fail sets the read position to 0, and a later addition would
  // spoil that.
  const std::string part(pending.substr(0, at));
  bufferPos_ += at + delimiter.size() + skip;
  bufferSearch_ = 0;
  readPart(part);
  return true;
}

void SocketASRResponseParser::readPart(std::string_view bytes) {
  // Invalid UTF-8, an absent blank line or an empty body drops the part silently; `error_` keeps
  // what an earlier part left there.
  if (!platform::text::isValidUtf8(bytes)) return;
  const std::string message = "HTTP/1.1 200 OK\r\n" + std::string(bytes);
  const size_t end = message.find(kEndOfHead);
  if (end == std::string::npos) return;
  const std::string_view body = std::string_view(message).substr(end + kEndOfHead.size());
  if (body.empty()) return;
  const size_t firstLine = message.find(kCrLf);
  handlePart(headerFields(std::string_view(message).substr(firstLine + 2, end - firstLine - 2)),
             body);
}

void SocketASRResponseParser::handlePart(const std::map<std::string, std::string>& fields,
                                         std::string_view body) {
  using Kind = SocketError::Kind;
  // The last argument turns exceptions off, so malformed JSON comes back as a discarded value.
  const nlohmann::json object = nlohmann::json::parse(body, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    error_ = SocketError{Kind::invalidBody, fields, std::string(body)};
    return;
  }
  const std::string* disposition = field(fields, "Content-Disposition");
  const std::string* type = field(fields, "Content-Type");
  if (!disposition || !type) {
    error_ = SocketError{Kind::invalidHeader, fields, std::string(body)};
    return;
  }
  // The disposition must match in case, so "queryresult" is rejected. The content type may be in
  // capitals and may carry a charset after it.
  if (disposition->rfind("form-data; name=\"QueryResult\"", 0) != 0 ||
      lowered(*type).rfind("application/json", 0) != 0) {
    error_ = SocketError{Kind::queryError, fields, object.dump()};
    return;
  }
  const auto confidences = object.find("confidences");
  const auto texts = object.find("transcriptions");
  const auto finalResponse = object.find("final_response");
  // A part without these keys, or with a value of the wrong type in either list, is ignored
  // without setting an error.
  if (confidences == object.end() || !confidences->is_array() || texts == object.end() ||
      !texts->is_array() || finalResponse == object.end() || !finalResponse->is_number_integer()) {
    return;
  }
  for (const auto& value : *confidences) {
    if (!value.is_number_integer()) return;
  }
  for (const auto& value : *texts) {
    if (!value.is_string()) return;
  }
  // Placed after the checks above, so ignored or rejected parts do not use up the limit.
  if (queryResults_.size() >= limits_.results) {
    fail("the response passed its limit of results");
    return;
  }
  QueryResult result;
  result.isFinal = finalResponse->get<int64_t>() == 1;
  // Texts and confidences are paired by index and a surplus on either side is dropped: two texts
  // with one confidence give one transcription.
  const size_t count = std::min(confidences->size(), texts->size());
  for (size_t i = 0; i < count; ++i) {
    result.transcriptions.push_back(
        {(*texts)[i].get<std::string>(), (*confidences)[i].get<int64_t>()});
  }
  if (result.isFinal) {
    const auto translation = object.find("translation");
    if (translation != object.end() && translation->is_object()) {
      const auto text = [&](const char* side) -> std::optional<std::string> {
        const auto entry = translation->find(side);
        if (entry == translation->end() || !entry->is_object()) return std::nullopt;
        const auto value = entry->find("text");
        if (value == entry->end() || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
      };
      const std::optional<std::string> source = text("source");
      const std::optional<std::string> target = text("target");
      // Half a translation is left out entirely, while the result itself is still kept.
      if (source && target) {
        result.translation = std::make_shared<const translationkit::TextTranslationResult>(
            translationkit::TextTranslation::plain(*source, translationkit::Dialect::auto_()),
            translationkit::TextTranslation::plain(*target, translationkit::Dialect::auto_()),
            std::nullopt, std::nullopt, *translation);
      }
    }
  }
  queryResults_.push_back(std::move(result));
}

void SocketASRResponseParser::compact() {
  // Erasing waits until at least half is consumed, so no erase moves more bytes than it removes:
  // with 600 of 1000 consumed, 400 move. The search positions count from the read position and
  // stay valid.
  if (chunkedPos_ > 0 && chunkedPos_ * 2 >= chunked_.size()) {
    chunked_.erase(0, chunkedPos_);
    chunkedPos_ = 0;
  }
  if (bufferPos_ > 0 && bufferPos_ * 2 >= buffer_.size()) {
    buffer_.erase(0, bufferPos_);
    bufferPos_ = 0;
  }
}

std::optional<QueryResult> SocketASRResponseParser::latestResult() const {
  for (bool final : {true, false}) {
    for (auto it = queryResults_.rbegin(); it != queryResults_.rend(); ++it) {
      if (it->isFinal != final) continue;
      if (it->bestTranscription()) return *it;
      // Only the newest result of each kind is considered. If the newest final one has no
      // transcriptions, the newest partial one is tried, not an older final one.
      break;
    }
  }
  return std::nullopt;
}

}  // namespace speechkit
