// The local text-checking stand-in, through its answers and over HTTP.
#include "apps/stilora-keyboard/LocalTextChecking.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/files/Bundle.h"

namespace stilorakeyboard {
namespace {

// One edit as the answer should report it. The range is half open and counts characters of the
// original text: in "She go there often." the word "go" is 4 to 6.
struct ExpectedEdit {
  int oStart;
  int oEnd;
  std::string from;
  std::string to;
  std::string type;
};

TEST(LocalTextChecking, AnswersSpellingAndAgreementEditsWithConsistentOffsets) {
  struct Case {
    std::string text;
    std::string dialect;
    std::string corrected;
    std::vector<ExpectedEdit> edits;
  };
  const std::vector<Case> cases{
      {"She go there often.", "en", "She goes there often.", {{4, 6, "go", "goes", "R:VERB:SVA"}}},
      {"I has teh cat.",
       "en-US",
       "I have the cat.",
       {{2, 5, "has", "have", "R:VERB:SVA"}, {6, 9, "teh", "the", "R:SPELL"}}},
      {"He don't know.", "en", "He doesn't know.", {{3, 8, "don't", "doesn't", "R:VERB:SVA"}}},
      // Offsets count characters: "é" is one, though two bytes.
      {"Café, she go.",
       "en",
       "Cafe, she goes.",
       {{0, 4, "Café", "Cafe", "R:SPELL"}, {10, 12, "go", "goes", "R:VERB:SVA"}}},
      {"All is well.", "en", "All is well.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto answer =
        LocalTextChecking::answer(nlohmann::json{{"dialect", c.dialect}, {"text", c.text}}.dump());
    // Asserted rather than expected, because the next line dereferences the answer.
    ASSERT_TRUE(answer);
    const auto json = nlohmann::json::parse(*answer);
    EXPECT_EQ(json["text"], c.text);
    const auto& result = json["result"].at(0);
    EXPECT_EQ(result["corrected_text"], c.corrected);
    // The loop indexes both lists, so a difference in length has to stop the test here.
    ASSERT_EQ(result["edits"].size(), c.edits.size());
    for (size_t i = 0; i < c.edits.size(); ++i) {
      const auto& edit = result["edits"][i];
      EXPECT_EQ(edit["o_start"], c.edits[i].oStart);
      EXPECT_EQ(edit["o_end"], c.edits[i].oEnd);
      EXPECT_EQ(edit["o_str"], c.edits[i].from);
      EXPECT_EQ(edit["c_str"], c.edits[i].to);
      EXPECT_EQ(edit["type"], c.edits[i].type);
      // The c-offsets point at the new words in the corrected text.
      const std::string corrected = result["corrected_text"];
      // substr counts bytes while the offsets count characters. This works because every corrected
      // text in the table is plain ASCII; a new case with an accented letter before an edit would
      // need a conversion.
      EXPECT_EQ(corrected.substr(edit["c_start"].get<size_t>(),
                                 edit["c_end"].get<size_t>() - edit["c_start"].get<size_t>()),
                c.edits[i].to);
    }
  }
}

// The bodies are, in order: empty, JSON but not an object, an object without text, text that isn't
// a string, and text with a byte that isn't valid UTF-8.
TEST(LocalTextChecking, RefusesBodiesThatAreNoRequest) {
  for (const char* body :
       {"", "[]", "{\"dialect\": \"en\"}", "{\"text\": 3}", "{\"text\": \"\xff\"}"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(LocalTextChecking::answer(body));
  }
}

// The range is half open and counts characters: "big" in "It is a big house" is 8 to 11.
nlohmann::json synonymsRequest(const std::string& text, int start, int end) {
  return {{"dialect", "en-US"}, {"text", text}, {"start", start}, {"end", end}};
}

// Keeps the order of the answer, which the tests rely on when they look at the first token.
std::vector<std::string> tokens(const nlohmann::json& answer) {
  std::vector<std::string> out;
  for (const auto& entry : answer["result"]) out.push_back(entry["token"]);
  return out;
}

TEST(LocalTextChecking, AnswersSynonymsOfTheWordAtCharacterOffsets) {
  struct Case {
    nlohmann::json request;
    std::string firstToken;  // empty: no synonyms
  };
  // A character here is what a reader sees as one. The family emoji is three emoji of four bytes
  // and two joiners of three, 18 bytes, yet "big" starts at 2, after the emoji and a space. The
  // "e" with a combining accent counts as one in the same way. A range past the end, a reversed
  // one and an unknown word are valid requests that find nothing.
  const std::vector<Case> cases{
      {synonymsRequest("It is a big house", 8, 11), "large"},
      // Looked up lower-cased; the tokens stay as stored.
      {synonymsRequest("Big deal", 0, 3), "large"},
      // The family emoji is one character, though eighteen bytes.
      {synonymsRequest("\U0001F468\u200D\U0001F469\u200D\U0001F467 big", 2, 5), "large"},
      {synonymsRequest("e\u0301 big", 2, 5), "large"},
      {synonymsRequest("It is a big house", 40, 50), ""},
      {synonymsRequest("It is a big house", 11, 8), ""},
      {synonymsRequest("zzxqv", 0, 5), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    auto answer = LocalTextChecking::synonymsAnswer(c.request.dump());
    ASSERT_TRUE(answer);
    const auto json = nlohmann::json::parse(*answer);
    // The answer must repeat the request's fields unchanged, also when it finds no synonyms.
    for (const char* field : {"dialect", "text", "start", "end"})
      EXPECT_EQ(json[field], c.request[field]) << field;
    EXPECT_TRUE(json["total_time"].is_number());
    const auto found = tokens(json);
    if (c.firstToken.empty()) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), c.firstToken);
    // With at most eight entries the lowest score the loop below can expect is 0.95 - 0.7 = 0.25.
    EXPECT_LE(found.size(), 8u);
    // Best first, ten points apart.
    for (size_t i = 0; i < found.size(); ++i)
      EXPECT_DOUBLE_EQ(json["result"][i]["score"].get<double>(), 0.95 - 0.1 * double(i));
  }
}

TEST(LocalTextChecking, AnswersMoodsFromKeywords) {
  using Moods = std::vector<std::pair<std::string, double>>;
  // Optimism at 0.3 closes every list, and neutral at 0.75 stands in when no keyword is found,
  // also for an empty text. Case is ignored, as "SAD" shows. The order isn't that of the text:
  // "happy" comes last in the third case, yet joy is listed first.
  const std::vector<std::pair<std::string, Moods>> cases{
      {"I am so happy today!", {{"joy", 0.92}, {"optimism", 0.3}}},
      {"Angry and SAD", {{"anger", 0.88}, {"sadness", 0.85}, {"optimism", 0.3}}},
      // One entry a mood: the table's first keyword found decides.
      {"furious, angry, gladly happy", {{"joy", 0.92}, {"anger", 0.88}, {"optimism", 0.3}}},
      {"Nothing to see here", {{"neutral", 0.75}, {"optimism", 0.3}}},
      {"", {{"neutral", 0.75}, {"optimism", 0.3}}},
  };
  for (const auto& [text, moods] : cases) {
    SCOPED_TRACE(text);
    auto answer =
        LocalTextChecking::moodAnswer(nlohmann::json{{"dialect", "en"}, {"text", text}}.dump());
    ASSERT_TRUE(answer);
    const auto json = nlohmann::json::parse(*answer);
    // The request says "en"; the answer names "multi" all the same.
    EXPECT_EQ(json["dialect"], "multi");
    Moods got;
    for (const auto& entry : json["result"]) got.emplace_back(entry["emotion"], entry["score"]);
    // Comparing doubles exactly works because the JSON library writes them so that they read back
    // as the same value.
    EXPECT_EQ(got, moods);
  }
}

TEST(LocalTextChecking, RefusesSynonymsAndMoodBodiesThatAreNoRequest) {
  // After the empty body and the array, each body has one thing wrong: no text, no end, a
  // fractional start, a boolean start, no dialect, and a byte that isn't UTF-8. The boolean
  // matters because some parsers would let it pass as a number.
  for (const char* body : {"", "[]", "{\"dialect\": \"en\", \"start\": 0, \"end\": 1}",
                           "{\"dialect\": \"en\", \"text\": \"a\", \"start\": 0}",
                           "{\"dialect\": \"en\", \"text\": \"a\", \"start\": 0.5, \"end\": 1}",
                           "{\"dialect\": \"en\", \"text\": \"a\", \"start\": true, \"end\": 1}",
                           "{\"text\": \"a\", \"start\": 0, \"end\": 1}",
                           "{\"dialect\": \"en\", \"text\": \"\xff\", \"start\": 0, \"end\": 1}"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(LocalTextChecking::synonymsAnswer(body));
  }
  for (const char* body :
       {"", "[]", "{\"dialect\": \"en\"}", "{\"text\": 3}", "{\"text\": \"\xff\"}"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(LocalTextChecking::moodAnswer(body));
  }
}

// The fake text-checking server the client tests talk to answers the same
// bodies with the same JSON, so the simulator's stand-in shows what those
// tests show.
TEST(LocalTextChecking, AnswersSynonymsAndMoodsAsTheFakeServerDoes) {
  const char* source = std::getenv("STILORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "STILORA_SOURCE_DIR is not set";
  // Both sides read the same database, so a difference in their answers comes from the code and
  // not from the data.
  const auto database = platform::files::Bundle::main().pathForResource("synonyms", "sqlite");
  ASSERT_TRUE(database) << "the English synonym database is not in the bundle";
  const std::vector<std::pair<std::string, nlohmann::json>> requests{
      {"/contextual_synonyms/v1", synonymsRequest("It is a big house", 8, 11)},
      {"/contextual_synonyms/v1", synonymsRequest("A Happy \U0001F600 dog barks", 2, 7)},
      {"/contextual_synonyms/v1", synonymsRequest("\U0001F1E9\U0001F1EA fast car", 1, 5)},
      {"/contextual_synonyms/v1", synonymsRequest("small", 3, 1)},
      {"/detect_mood/v1", {{"dialect", "en"}, {"text", "I am so happy today!"}}},
      {"/detect_mood/v1", {{"dialect", "de"}, {"text", "Wow, I hope you trust me; gross."}}},
      {"/detect_mood/v1", {{"dialect", "en"}, {"text", "scared and afraid, sad"}}},
      {"/detect_mood/v1", {{"dialect", "en"}, {"text", "plain words"}}},
  };
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const auto folder =
      std::filesystem::temp_directory_path() / ("stand-in-oracle-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  nlohmann::json list = nlohmann::json::array();
  // Each body is stored as the string it dumps to, so the Python side gets the same text that the
  // C++ side is given below.
  for (const auto& [path, body] : requests) list.push_back({path, body.dump()});
  std::ofstream(folder / "requests.json") << list.dump();
  // Imports the fake server's routes and calls them directly, without a socket. Its arguments are
  // the folder of that module, the database and the request file. The key "k" is both configured
  // and sent, so the key check passes. It prints one [status, answer] pair for each request, in
  // order.
  const std::string program =
      "import json, sys, types\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import text_checking_routes as routes\n"
      "options = types.SimpleNamespace(api_key='k', synonyms=sys.argv[2])\n"
      "out = []\n"
      "for path, body in json.load(open(sys.argv[3])):\n"
      "    status, _, data = routes.answer(path, 'key=k', body.encode(), options, {})\n"
      "    out.append([status, json.loads(data)])\n"
      "print(json.dumps(out))\n";
  std::ofstream(folder / "oracle.py") << program;
  // The order of the arguments must match sys.argv in the program. The single quotes keep paths
  // with spaces in one piece.
  const std::string command = "/usr/bin/python3 '" + (folder / "oracle.py").string() + "' '" +
                              std::string(source) + "/apps/stilora-keyboard/tests' '" +
                              database->string() + "' '" + (folder / "requests.json").string() +
                              "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  // Reads until the child closes its output. Closing the pipe earlier could cut the child off
  // while it is still writing.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  // Removed before the checks below, so that a failing one doesn't leave the folder behind.
  std::filesystem::remove_all(folder);
  // A Python exception gives a non-zero status as well, so it is caught here before its output is
  // parsed.
  ASSERT_EQ(status, 0) << out;
  const auto expected = nlohmann::json::parse(out);
  ASSERT_EQ(expected.size(), requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    const auto& [path, body] = requests[i];
    SCOPED_TRACE(path + " " + body.dump());
    ASSERT_EQ(expected[i][0], 200);
    auto answer = path == "/detect_mood/v1" ? LocalTextChecking::moodAnswer(body.dump())
                                            : LocalTextChecking::synonymsAnswer(body.dump());
    ASSERT_TRUE(answer);
    // Compares parsed values, so the order of keys and the spacing may differ between the two
    // sides.
    EXPECT_EQ(nlohmann::json::parse(*answer), expected[i][1]);
  }
}

TEST(LocalTextChecking, ServesOnLoopbackAndCountsRequests) {
  LocalTextChecking service;
  ASSERT_TRUE(service.start().isSuccess());
  const std::string base = service.baseUrl();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The port after the colon is left open.
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  httplib::Client client(base);
  auto good = client.Post("/autocorrect/v1?key=", "{\"dialect\": \"en\", \"text\": \"she go\"}",
                          "application/json");
  // The result is false when no response arrived at all, so this has to come before the status is
  // read.
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(nlohmann::json::parse(good->body)["result"][0]["corrected_text"], "she goes");
  auto synonyms =
      client.Post("/contextual_synonyms/v1?key=", synonymsRequest("a big house", 2, 5).dump(),
                  "application/json");
  ASSERT_TRUE(synonyms);
  EXPECT_EQ(synonyms->status, 200);
  EXPECT_EQ(tokens(nlohmann::json::parse(synonyms->body)).at(0), "large");
  auto mood =
      client.Post("/detect_mood/v1?key=", "{\"dialect\": \"multi\", \"text\": \"so happy\"}",
                  "application/json");
  ASSERT_TRUE(mood);
  EXPECT_EQ(mood->status, 200);
  EXPECT_EQ(nlohmann::json::parse(mood->body)["result"][0]["emotion"], "joy");
  // A body that can't be parsed must give status 400 on each route, not a dropped connection.
  for (const char* path : {"/autocorrect/v1", "/contextual_synonyms/v1", "/detect_mood/v1"}) {
    auto bad = client.Post(path, "nonsense", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400) << path;
  }
  // Three good requests and three refused ones: a request counts even when its answer is an error.
  EXPECT_EQ(service.requestCount(), 6);
  // The client has all six answers by now, so nothing may still be in progress.
  EXPECT_FALSE(service.busy());
}

}  // namespace
}  // namespace stilorakeyboard
