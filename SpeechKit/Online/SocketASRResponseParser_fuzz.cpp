// The response parser over arbitrary bytes: the first byte says how many
// split points follow (two bytes each); the rest is the response. Fed in the
// pieces those points cut, the parser must give the results and the state
// it gives for the response in one piece, stay within its limits and never
// crash.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SpeechKit/Online/SocketASRResponseParser.h"

namespace {

std::string summary(const speechkit::SocketASRResponseParser& parser) {
  std::string out;
  for (const auto& result : parser.queryResults()) {
    out += result.description();
    if (result.translation) out += "+" + result.translation->target().text();
  }
  out += parser.finalResponseReceived() ? "|final" : "|open";
  out += parser.failure() ? "|failed" : "|reading";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t count = data[0] % 8;
  if (size < 1 + 2 * count) return 0;
  std::vector<size_t> points;
  const uint8_t* response = data + 1 + 2 * count;
  const size_t length = size - 1 - 2 * count;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = (static_cast<size_t>(data[1 + 2 * i]) << 8 | data[2 + 2 * i]);
    points.push_back(length == 0 ? 0 : at % (length + 1));
  }
  std::sort(points.begin(), points.end());

  speechkit::SocketASRResponseParser::Limits limits;
  limits.head = 512;
  limits.chunk = 4096;
  limits.backlog = 16384;
  limits.results = 16;

  speechkit::SocketASRResponseParser whole(limits);
  whole.parse({response, length});
  speechkit::SocketASRResponseParser pieces(limits);
  size_t from = 0;
  for (size_t at : points) {
    pieces.parse({response + from, at - from});
    from = at;
  }
  pieces.parse({response + from, length - from});

  if (whole.queryResults().size() > limits.results) std::abort();
  // A failure depends on how much was buffered at once only through the
  // backlog limit; without one, the pieces must read the same.
  if (!whole.failure() && !pieces.failure() && summary(whole) != summary(pieces)) std::abort();
  return 0;
}
