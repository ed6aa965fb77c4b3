// The local text-checking stand-in, through its answers and over HTTP.
#include "apps/stilora-keyboard/LocalTextChecking.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace stilorakeyboard {
namespace {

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
    ASSERT_TRUE(answer);
    const auto json = nlohmann::json::parse(*answer);
    EXPECT_EQ(json["text"], c.text);
    const auto& result = json["result"].at(0);
    EXPECT_EQ(result["corrected_text"], c.corrected);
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
      EXPECT_EQ(corrected.substr(edit["c_start"].get<size_t>(),
                                 edit["c_end"].get<size_t>() - edit["c_start"].get<size_t>()),
                c.edits[i].to);
    }
  }
}

TEST(LocalTextChecking, RefusesBodiesThatAreNoRequest) {
  for (const char* body :
       {"", "[]", "{\"dialect\": \"en\"}", "{\"text\": 3}", "{\"text\": \"\xff\"}"}) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(LocalTextChecking::answer(body));
  }
}

TEST(LocalTextChecking, ServesOnLoopbackAndCountsRequests) {
  LocalTextChecking service;
  ASSERT_TRUE(service.start().isSuccess());
  const std::string base = service.baseUrl();
  ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
  httplib::Client client(base);
  auto good = client.Post("/autocorrect/v1?key=", "{\"dialect\": \"en\", \"text\": \"she go\"}",
                          "application/json");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_EQ(nlohmann::json::parse(good->body)["result"][0]["corrected_text"], "she goes");
  auto bad = client.Post("/autocorrect/v1", "nonsense", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(service.requestCount(), 2);
  EXPECT_FALSE(service.busy());
}

}  // namespace
}  // namespace stilorakeyboard
