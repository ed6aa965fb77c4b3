/*
 * Checks the response parser on hand-built server answers: what it reads, that piece borders do
 * not matter, and when it rejects a part, stops decoding or fails. The helpers nest like the wire
 * format, with result making the JSON, part adding headers, multipart adding delimiters and
 * chunked cutting the body into HTTP chunks behind head. Most tests feed such a response and
 * compare a text summary of the results and the end state. Rejected parts and failures are checked
 * apart from the summary, because it shows neither.
 */
#include "SpeechKit/Online/SocketASRResponseParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace speechkit {
namespace {

using Kind = SocketASRResponseParser::SocketError::Kind;

const std::string kBoundary = "Bd-7c1e";
// Carries no CR LF at its end; part supplies the blank line that separates headers from body.
const std::string kQueryHeaders =
    "Content-Disposition: form-data; name=\"QueryResult\"\r\nContent-Type: application/json";

// Passing another content type replaces the boundary as well, which is how the row with an empty
// boundary is built.
std::string head(const std::string& contentType = "multipart/form-data; boundary=" + kBoundary) {
  return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: " + contentType +
         "\r\n\r\n";
}

std::string part(const std::string& json, const std::string& headers = kQueryHeaders) {
  return headers + "\r\n\r\n" + json;
}

// The parts as one multipart body: opening delimiter, parts, closing one.
std::string multipart(const std::vector<std::string>& parts) {
  std::string body;
  for (const std::string& p : parts) body += "--" + kBoundary + "\r\n" + p + "\r\n";
  // The CR LF behind the closing dashes is needed: the parser waits for two bytes after them
  // before it cuts off the last part.
  return body.substr(0, body.size() - 2) + "\r\n--" + kBoundary + "--\r\n";
}

std::string chunk(const std::string& data, const std::string& extension = "") {
  char size[32];
  // The width of 2 pads small sizes with a space, so 5 is written as " 5" and the parser's
  // skipping of leading white space is used.
  std::snprintf(size, sizeof size, "%2zX", data.size());
  return size + extension + "\r\n" + data + "\r\n";
}

// Each part of `body` in a chunk of its own size, cut every `step` bytes.
std::string chunked(const std::string& body, size_t step, bool last = true) {
  std::string out;
  for (size_t i = 0; i < body.size(); i += step) out += chunk(body.substr(i, step));
  if (last) out += "0\r\n\r\n";
  return out;
}

// The lists may differ in length, which one of the edge cases relies on. Texts are not escaped, so
// they must not contain quotes or backslashes. `extra` goes in before the closing brace and has to
// bring its own leading comma.
std::string result(const std::vector<std::string>& texts, const std::vector<int>& confidences,
                   int final, const std::string& extra = "") {
  std::string json = "{\"transcriptions\": [";
  for (size_t i = 0; i < texts.size(); ++i) json += (i ? ", \"" : "\"") + texts[i] + "\"";
  json += "], \"confidences\": [";
  for (size_t i = 0; i < confidences.size(); ++i)
    json += (i ? ", " : "") + std::to_string(confidences[i]);
  json += "], \"final_response\": " + std::to_string(final) + extra + "}";
  return json;
}

const std::string kTranslation =
    ", \"translation\": {\"source\": {\"text\": \"good morning\"}, \"target\": {\"text\": \"guten "
    "Morgen\"}}";

// Two partial results and a final one with a translation. A step of 37 is shorter than the
// disposition header, so headers are certain to run across chunk borders.
std::string conversation() {
  return head() + chunked(multipart({part(result({"good"}, {400}, 0)),
                                     part(result({"good mourning", "good morning"}, {610, 700}, 0)),
                                     part(result({"good morning"}, {875}, 1, kTranslation))}),
                          37);
}

// The bytes need to live only for the call, since the parser copies what it keeps.
void feed(SocketASRResponseParser& parser, std::string_view bytes) {
  parser.parse({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Lists the results in order of arrival, a translation after its result, and last whether the
// chunk of size 0 was seen.
std::string summary(const SocketASRResponseParser& parser) {
  std::string out;
  for (const QueryResult& r : parser.queryResults()) {
    out += r.description();
    if (r.translation) out += "+" + r.translation->target().text();
    out += "\n";
  }
  return out + (parser.finalResponseReceived() ? "final" : "open");
}

TEST(SocketASRResponseParser, ReadsAConversation) {
  SocketASRResponseParser parser;
  feed(parser, conversation());
  EXPECT_EQ(parser.multipartBoundary(), kBoundary);
  EXPECT_EQ(summary(parser),
            "<QueryResult transcriptions=[<Transcription text=good, confidence=400>], "
            "isFinal=false>\n"
            "<QueryResult transcriptions=[<Transcription text=good mourning, confidence=610>, "
            "<Transcription text=good morning, confidence=700>], isFinal=false>\n"
            "<QueryResult transcriptions=[<Transcription text=good morning, confidence=875>], "
            "isFinal=true>+guten Morgen\n"
            "final");
  const auto latest = parser.latestResult();
  // Stops the test here if there is no result, as the lines below dereference it.
  ASSERT_TRUE(latest);
  EXPECT_TRUE(latest->isFinal);
  EXPECT_FLOAT_EQ(latest->bestTranscription()->transcription().confidence, 0.875f);
  EXPECT_EQ(latest->translation->source().text(), "good morning");
  // The translation keeps the JSON object it came from, not just the two texts.
  EXPECT_EQ(latest->translation->data()["target"]["text"], "guten Morgen");
  EXPECT_FALSE(parser.error());
  EXPECT_FALSE(parser.failure());
}

TEST(SocketASRResponseParser, AnySplitGivesTheSameResults) {
  const std::string response = conversation();
  SocketASRResponseParser whole;
  feed(whole, response);
  const std::string expected = summary(whole);
  // Both ends are included, so one of the two pieces is empty at split 0 and at the full length;
  // an empty piece must change nothing.
  for (size_t at = 0; at <= response.size(); ++at) {
    SocketASRResponseParser parser;
    feed(parser, std::string_view(response).substr(0, at));
    feed(parser, std::string_view(response).substr(at));
    ASSERT_EQ(summary(parser), expected) << "split at " << at;
  }
  SocketASRResponseParser bytewise;
  // Single bytes make the parser stop and resume inside every terminator, size line and delimiter,
  // which one cut per response cannot do in the same run.
  for (char c : response) feed(bytewise, std::string_view(&c, 1));
  EXPECT_EQ(summary(bytewise), expected);
}

TEST(SocketASRResponseParser, APartIsReadOnceTheNextDelimiterArrives) {
  SocketASRResponseParser parser;
  // Ends right after the JSON, with no CR LF, so nothing yet shows that the part is complete.
  const std::string first = "--" + kBoundary + "\r\n" + part(result({"hello"}, {500}, 0));
  feed(parser, head() + chunk(first));
  EXPECT_TRUE(parser.queryResults().empty());
  // This chunk holds the whole delimiter together with the two bytes the parser needs behind it.
  feed(parser, chunk("\r\n--" + kBoundary + "\r\n"));
  ASSERT_EQ(parser.queryResults().size(), 1u);
  EXPECT_EQ(parser.latestResult()->bestTranscription()->text, "hello");
}

TEST(SocketASRResponseParser, EdgeCases) {
  // `error` is the kind of the last rejected part, or none. The summary ends in "final" only if
  // the size 0 chunk was complete; "0" and a single CR LF stay "open" because two more bytes are
  // due. The size of twenty F digits does not fit the count, so the part before it is kept and the
  // size 0 chunk behind it is never reached.
  const struct {
    std::string name;
    std::string response;
    std::string summary;
    std::optional<Kind> error;
  } rows[] = {
      {"chunk extension",
       head() + chunk(multipart({part(result({"ext"}, {1}, 0))}), ";name=value") + "0\r\n\r\n",
       "<QueryResult transcriptions=[<Transcription text=ext, confidence=1>], isFinal=false>\n"
       "final",
       std::nullopt},
      {"size 0 alone", head() + "0\r\n\r\n", "final", std::nullopt},
      {"size 0 without its CR LF", head() + "0\r\n", "open", std::nullopt},
      {"two texts, one confidence",
       head() + chunked(multipart({part(result({"first", "second"}, {500}, 0))}), 1000),
       "<QueryResult transcriptions=[<Transcription text=first, confidence=500>], "
       "isFinal=false>\nfinal",
       std::nullopt},
      {"partial result ignores its translation",
       head() + chunked(multipart({part(result({"x"}, {5}, 0, kTranslation))}), 1000),
       "<QueryResult transcriptions=[<Transcription text=x, confidence=5>], isFinal=false>\nfinal",
       std::nullopt},
      {"incomplete translation",
       head() + chunked(multipart({part(result({"x"}, {5}, 1,
                                               ", \"translation\": {\"source\": {\"text\": "
                                               "\"x\"}}"))}),
                        1000),
       "<QueryResult transcriptions=[<Transcription text=x, confidence=5>], isFinal=true>\nfinal",
       std::nullopt},
      {"capital content type with charset",
       head() + chunked(multipart({part(result({"y"}, {9}, 0),
                                        "Content-Disposition: form-data; "
                                        "name=\"QueryResult\"\r\nContent-Type: "
                                        "APPLICATION/JSON; charset=utf-8")}),
                        1000),
       "<QueryResult transcriptions=[<Transcription text=y, confidence=9>], isFinal=false>\nfinal",
       std::nullopt},
      {"name in small letters",
       head() + chunked(multipart({part(result({"y"}, {9}, 0),
                                        "Content-Disposition: form-data; "
                                        "name=\"queryresult\"\r\nContent-Type: application/json")}),
                        1000),
       "final", Kind::queryError},
      {"body not JSON", head() + chunked(multipart({part("not json")}), 1000), "final",
       Kind::invalidBody},
      {"no content type",
       head() + chunked(multipart({part(result({"y"}, {9}, 0),
                                        "Content-Disposition: form-data; name=\"QueryResult\"")}),
                        1000),
       "final", Kind::invalidHeader},
      {"keys missing", head() + chunked(multipart({part("{\"transcriptions\": []}")}), 1000),
       "final", std::nullopt},
      {"unreadable size stops decoding",
       head() + chunk(multipart({part(result({"kept"}, {1}, 0))})) +
           "FFFFFFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n",
       "<QueryResult transcriptions=[<Transcription text=kept, confidence=1>], isFinal=false>\n"
       "open",
       std::nullopt},
      {"size without digits stops decoding", head() + "zz\r\n0\r\n\r\n", "open", std::nullopt},
      {"empty boundary splits nothing",
       head("multipart/form-data; boundary=") +
           chunked(multipart({part(result({"y"}, {9}, 0))}), 1000),
       "final", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SocketASRResponseParser parser;
    feed(parser, row.response);
    EXPECT_EQ(summary(parser), row.summary);
    EXPECT_EQ(parser.error() ? std::optional<Kind>(parser.error()->kind) : std::nullopt, row.error);
    // Holds for every row: a rejected part, or decoding that stopped at a bad size line, does not
    // fail the response.
    EXPECT_FALSE(parser.failure());
  }
}

TEST(SocketASRResponseParser, LatestAndBest) {
  SocketASRResponseParser parser;
  feed(parser, head() + chunked(multipart({part(result({"final"}, {100}, 1)),
                                           part(result({"later partial"}, {999}, 0))}),
                                1000));
  // The final result wins although the partial one came later and has a confidence of 999 against
  // 100.
  EXPECT_EQ(parser.latestResult()->bestTranscription()->text, "final");

  // With 900 twice the later entry is chosen, which the second case pins down; an empty list has
  // no best entry.
  const struct {
    std::vector<QueryTranscription> list;
    std::optional<std::string> best;
  } cases[] = {
      {{{"a", 700}, {"b", 900}}, "b"},
      {{{"a", 900}, {"b", 900}}, "b"},
      {{{"a", 900}, {"b", 300}}, "a"},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    QueryResult r{c.list, false, nullptr};
    const auto best = r.bestTranscription();
    EXPECT_EQ(best ? std::optional<std::string>(best->text) : std::nullopt, c.best);
  }
  EXPECT_FLOAT_EQ((QueryTranscription{"t", 1000}).transcription().confidence, 1.0f);
  EXPECT_FLOAT_EQ((QueryTranscription{"t", 873}).transcription().confidence, 0.873f);
}

TEST(SocketASRResponseParser, ResetStartsOver) {
  SocketASRResponseParser parser;
  feed(parser, conversation());
  // The boundary is already known, so this second head goes to the chunk decoder. "HTTP" does not
  // start with a hex digit, so decoding stops, and reset has to lift that stop too.
  feed(parser, head() + "zz\r\n");
  parser.reset();
  EXPECT_TRUE(parser.queryResults().empty());
  EXPECT_FALSE(parser.finalResponseReceived());
  EXPECT_FALSE(parser.multipartBoundary());
  feed(parser, conversation());
  // Three and not six: the results from before the reset are gone, and the new response was read
  // from its head onwards.
  EXPECT_EQ(parser.queryResults().size(), 3u);
}

TEST(SocketASRResponseParser, ReplyWithoutBoundaryFails) {
  SocketASRResponseParser parser;
  feed(parser, "HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\n\r\nno");
  ASSERT_TRUE(parser.failure());
  // The reason carries the status line, so the caller can see that the server answered 401.
  EXPECT_NE(parser.failure()->find("HTTP/1.1 401 Unauthorized"), std::string::npos);
  const std::string more(64 * 1024, 'x');
  // Feeds 12800 KiB, more than the default backlog of 4 MiB, to a parser that has already failed;
  // no result or boundary may come out of it.
  for (int i = 0; i < 200; ++i) feed(parser, more);
  EXPECT_TRUE(parser.queryResults().empty());
  EXPECT_FALSE(parser.multipartBoundary());
}

TEST(SocketASRResponseParser, LimitsFailTheResponse) {
  // Small enough for each row to pass exactly one limit. In the backlog row the chunks of 1000 are
  // within 1024, but no delimiter ever comes, so 5000 bytes stay unsplit against a limit of 4096.
  SocketASRResponseParser::Limits limits;
  limits.head = 256;
  limits.chunk = 1024;
  limits.backlog = 4096;
  limits.results = 2;
  const std::string three = multipart(
      {part(result({"a"}, {1}, 0)), part(result({"b"}, {1}, 0)), part(result({"c"}, {1}, 0))});
  // `results` is the most that may be kept. Three parts against a limit of 2 fail at the third,
  // and the first two stay readable. The 17 cut from head() is the length of its status line with
  // CR LF, which the row writes itself.
  const struct {
    std::string name;
    std::string response;
    size_t results;
  } rows[] = {
      {"head", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(300, 'h') + "\r\n" + head().substr(17),
       0},
      {"chunk", head() + chunk(std::string(2000, 'c')), 0},
      {"backlog", head() + chunked(std::string(5000, 'b'), 1000, false), 0},
      {"results", head() + chunked(three, 1000), 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SocketASRResponseParser parser(limits);
    feed(parser, row.response);
    EXPECT_TRUE(parser.failure());
    EXPECT_LE(parser.queryResults().size(), row.results);
    // Within the limits the same bytes are read.
    SocketASRResponseParser roomy;
    feed(roomy, row.response);
    // Shows that the limits caused the failure: with the default ones the same bytes do not fail.
    EXPECT_FALSE(roomy.failure());
  }
}

}  // namespace
}  // namespace speechkit
