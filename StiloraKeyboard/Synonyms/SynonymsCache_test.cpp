/*
 * Runs the synonyms cache against a local fake server and checks what it sends, stores and tells
 * its delegate. The server's handler records each request body and answers through a replaceable
 * function, while a spy turns delegate calls into strings whose order can be compared. Answers
 * reach the cache through the main run loop, so a test has to pump that loop, mostly with
 * settle(), before it looks at results. Two tests hold the answers back with a promise to fix the
 * order of events, and the last one compares character offsets with a Python script.
 */
#include "StiloraKeyboard/Synonyms/SynonymsCache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <random>

#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "StiloraKeyboard/Synonyms/testing/TextCheckingServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/testing/Recorder.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

using platform::net::testing::ReceivedRequest;
using platform::net::testing::Recorder;
using platform::net::testing::ScriptedResponse;
using translationkit::LanguageKey;

// What the delegate heard, in order, each checked to arrive on main.
struct Spy : SynonymsCacheDelegate {
  void synonymsCacheDidChangeActivity(bool isWorking) override {
    EXPECT_TRUE(platform::dispatch::RunLoop::isMainThread());
    events.push_back(isWorking ? "working" : "idle");
  }
  void synonymsCacheDidLoadSynonyms(const std::string& text,
                                    const keyboardkit::StringIndexRange& range) override {
    EXPECT_TRUE(platform::dispatch::RunLoop::isMainThread());
    // With kRange the entry reads "loaded The house is big. 4-21", so one string checks both the
    // sentence and the range handed back.
    events.push_back("loaded " + text + " " + std::to_string(range.lowerBound()) + "-" +
                     std::to_string(range.upperBound()));
  }
  void synonymsCacheDidFail(const platform::Error& error) override {
    EXPECT_TRUE(platform::dispatch::RunLoop::isMainThread());
    events.push_back("failed " + std::to_string(error.code()));
  }
  std::vector<std::string> events;
};

// The word of `sentence` that starts at byte `at`, its range in UTF-16.
Word wordAt(const std::string& sentence, const std::string& word,
            std::vector<Synonym> offline = {}) {
  const std::size_t at = sentence.find(word);
  EXPECT_NE(at, std::string::npos) << word;
  // For "big" in "The house is big." this gives location 13 and length 3. The search finds the
  // first occurrence, so a word that appears twice gets the range of the earlier one.
  return Word{
      word, "Adjective",
      keyboardkit::Utf16Range{static_cast<int64_t>(platform::text::utf16OffsetOfByte(sentence, at)),
                              static_cast<int64_t>(platform::text::utf16Length(word))},
      std::move(offline)};
}

class SynonymsCacheTest : public ::testing::Test {
 protected:
  testing::TextCheckingServer fake;
  // Filled from the server's handler, which runs off the main thread: a test can block in
  // waitForCount while handlers are still busy.
  Recorder<nlohmann::json> bodies;
  // The answer's tokens for a word (the characters start ..< end).
  std::function<ScriptedResponse(const nlohmann::json&)> respond = [](const nlohmann::json& body) {
    // Dialect, text and offsets are echoed from the request; the two tokens are fixed, so a test
    // knows which list must end up in the cache.
    return ScriptedResponse(
        200,
        nlohmann::json{
            {"dialect", body["dialect"]},
            {"text", body["text"]},
            {"total_time", 0.01},
            {"start", body["start"]},
            {"end", body["end"]},
            {"result", {{{"token", "large"}, {"score", 0.9}}, {{"token", "huge"}, {"score", 0.4}}}}}
            .dump());
  };
  std::shared_ptr<SynonymsCache> cache;
  std::shared_ptr<Spy> spy = std::make_shared<Spy>();
  platform::dispatch::RunLoop& main = platform::dispatch::RunLoop::main();

  void SetUp() override {
    // The handler reads `respond` at the time of each request, so a test can assign a new function
    // between two fetches without registering the path again.
    fake.server().handle("/contextual_synonyms/v1", [this](const ReceivedRequest& request) {
      const nlohmann::json body = nlohmann::json::parse(request.body);
      bodies.record(body);
      return respond(body);
    });
    cache = SynonymsCache::make(std::make_shared<SynonymsAPIClient>(
        foundationkit::testing::testDeviceInfo(), fake.trusting()));
    // The cache holds the spy weakly; the fixture's `spy` member is what keeps it alive.
    cache->delegate = spy;
  }

  // Pumps the main loop until no request is counted, and gives false if the limit of 20 passes
  // first. The cache lowers its count, stores the answer and tells the delegate within one block
  // on the main queue, so after a true result the stored answers and the events are complete.
  bool settle() {
    return main.runUntil([&] { return !cache->isWorking(); }, 20);
  }
};

const std::string kSentence = "The house is big.";
// As wide as the 17 bytes of kSentence, as if it began at offset 4 of a longer text. The cache
// hands the range back without reading it, so other sentences can use it too.
const keyboardkit::StringIndexRange kRange(4, 21);

TEST_F(SynonymsCacheTest, AStoredAnswerIsToldAtOnceWithoutARequest) {
  const Word big = wordAt(kSentence, "big");
  cache->fetchContextualSynonyms(big, kSentence, kRange, LanguageKey::en);
  // Still true however fast the server is, because the count goes down in a block that needs the
  // main loop to run.
  EXPECT_TRUE(cache->isWorking());
  ASSERT_TRUE(settle());
  EXPECT_EQ(spy->events,
            (std::vector<std::string>{"working", "idle", "loaded The house is big. 4-21"}));
  // at() throws when the word has no entry, so a missing answer cannot pass for an empty one.
  EXPECT_EQ(cache->contextualSynonyms(kSentence).at(big),
            (std::vector<ContextualSynonym>{{"large", 0.9f}, {"huge", 0.4f}}));

  // A stored empty list is an answer too.
  respond = [](const nlohmann::json& body) {
    return ScriptedResponse(200, nlohmann::json{{"dialect", "en"},
                                                {"text", body["text"]},
                                                {"total_time", 0},
                                                {"start", 0},
                                                {"end", 0},
                                                {"result", nlohmann::json::array()}}
                                     .dump());
  };
  const Word house = wordAt(kSentence, "house");
  // The cache looks for the word's key and not at the length of its list, so this empty answer has
  // to stop a second request just as a full one does.
  cache->fetchContextualSynonyms(house, kSentence, kRange, LanguageKey::en);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(cache->contextualSynonyms(kSentence).at(house).empty());

  spy->events.clear();
  // The range differs from the one used for the first fetches, which shows that a stored answer
  // comes back with the range of the current call.
  for (const Word& word : {big, house}) {
    cache->fetchContextualSynonyms(word, kSentence, keyboardkit::StringIndexRange(0, 17),
                                   LanguageKey::en);
  }
  // Told inside the calls, not later through the main queue.
  EXPECT_EQ(spy->events, (std::vector<std::string>{"loaded The house is big. 0-17",
                                                   "loaded The house is big. 0-17"}));
  EXPECT_FALSE(cache->isWorking());
  // One request each for "big" and "house"; the two repeated calls added none.
  EXPECT_EQ(bodies.count(), 2u);
  EXPECT_TRUE(cache->contextualSynonyms("The house is big").empty());  // exact text only
}

TEST_F(SynonymsCacheTest, EveryPartOfTheWordIsPartOfTheKey) {
  const Word big = wordAt(kSentence, "big");
  cache->fetchContextualSynonyms(big, kSentence, kRange, LanguageKey::en);
  ASSERT_TRUE(settle());
  struct Case {
    const char* name;
    Word word;
  };
  // Each variant changes one field of the same word, so a new request can be put down to that
  // field alone.
  Word otherOffline = big;
  otherOffline.synonyms = {Synonym{"big", "large", "adj", 5}};
  Word otherRange = big;
  // Shortens the range from 13..16 to 13..15 while the word's text stays "big".
  otherRange.range.length = 2;
  Word otherTag = big;
  otherTag.tag = "Adverb";
  const Case cases[] = {
      {"other offline synonyms", otherOffline},
      {"other range", otherRange},
      {"other tag", otherTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = bodies.count();
    cache->fetchContextualSynonyms(c.word, kSentence, kRange, LanguageKey::en);
    ASSERT_TRUE(settle());
    // One more request means that the variant was not taken for a word already stored.
    EXPECT_EQ(bodies.count(), before + 1);
  }
  // The original word and its three variants lie side by side under the same sentence.
  EXPECT_EQ(cache->contextualSynonyms(kSentence).size(), 4u);
  // Entry 0 is the original word, 1 the other offline synonyms and 2 the shorter range, so its end
  // is 13 + 2.
  EXPECT_EQ(bodies.entries().at(2).value["end"], 15);  // the two-unit range "bi"
}

TEST_F(SynonymsCacheTest, ABurstShowsOneActivityAndIdlesBeforeTheLastLoad) {
  // Hold every answer until all three requests are in, so they overlap.
  std::promise<void> allIn;
  std::shared_future<void> released = allIn.get_future().share();
  // Replaces the handler from SetUp for the same path. It records the body before it blocks, which
  // lets the test see that a request has arrived while its answer is still held.
  fake.server().handle("/contextual_synonyms/v1", [&](const ReceivedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body);
    bodies.record(body);
    released.wait();
    return respond(body);
  });
  const std::string sentence = "A big old red house.";
  for (const char* word : {"big", "old", "red"})
    cache->fetchContextualSynonyms(wordAt(sentence, word), sentence, kRange, LanguageKey::en);
  // The count rises inside the fetch calls, so it is already 3 before the main loop has run.
  EXPECT_EQ(cache->numberOfActiveRequets(), 3);
  ASSERT_TRUE(bodies.waitForCount(3));
  allIn.set_value();
  ASSERT_TRUE(settle());
  const std::string loaded = "loaded " + sentence + " 4-21";
  // The count falls 3, 2, 1, 0. The first two answers are only loaded; the third brings it to 0,
  // and "idle" is told before that answer's own load.
  EXPECT_EQ(spy->events, (std::vector<std::string>{"working", loaded, loaded, "idle", loaded}));
}

TEST_F(SynonymsCacheTest, StartAndEndCountCharacters) {
  struct Case {
    std::string sentence;
    std::string word;
    int start, end;
  };
  // Offsets in UTF-16 or bytes would differ in every case but the second. In the last one the
  // family is character 0, the flag is 2 and the word starts at 4, although its UTF-16 location is
  // 14.
  const Case cases[] = {
      {"\U0001F600 big house", "big", 2, 5},  // the emoji is one character
      {"big house", "big", 0, 3},
      {"Caf\u0065\u0301 is big", "big", 8, 11},  // e + combining acute is one
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA gro\u00df", "gro\u00df", 4,
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    const size_t before = bodies.count();
    cache->fetchContextualSynonyms(wordAt(c.sentence, c.word), c.sentence, kRange, LanguageKey::en);
    ASSERT_TRUE(settle());
    // Stops the test when no request came, since back() would otherwise show the body of an
    // earlier case.
    ASSERT_EQ(bodies.count(), before + 1);
    const nlohmann::json body = bodies.entries().back().value;
    EXPECT_EQ(body["start"], c.start);
    EXPECT_EQ(body["end"], c.end);
    EXPECT_EQ(body["text"], c.sentence);
  }
}

TEST_F(SynonymsCacheTest, AFailureStoresNothingAndTheCountGoesBackDown) {
  respond = [](const nlohmann::json& body) {
    // A body that would decode: the status alone makes it a failure.
    return ScriptedResponse(500, nlohmann::json{{"dialect", "en"},
                                                {"text", body["text"]},
                                                {"total_time", 0},
                                                {"start", 0},
                                                {"end", 0},
                                                {"result", {{{"token", "x"}, {"score", 1}}}}}
                                     .dump());
  };
  const Word big = wordAt(kSentence, "big");
  cache->fetchContextualSynonyms(big, kSentence, kRange, LanguageKey::en);
  ASSERT_TRUE(settle());
  // The failed request is counted off first, so "idle" comes before the error, whose code is the
  // HTTP status.
  EXPECT_EQ(spy->events, (std::vector<std::string>{"working", "idle", "failed 500"}));
  EXPECT_TRUE(cache->contextualSynonyms(kSentence).empty());
  EXPECT_EQ(cache->numberOfActiveRequets(), 0);

  // Nothing was stored: the next ask goes out again.
  cache->fetchContextualSynonyms(big, kSentence, kRange, LanguageKey::en);
  ASSERT_TRUE(settle());
  // Two requests for the same word: the failure left no entry that could answer the second one.
  EXPECT_EQ(bodies.count(), 2u);
}

TEST_F(SynonymsCacheTest, ARangeThatDoesNotFitIsIgnoredSilently) {
  const std::string sentence = "\U0001F600 big";  // the emoji is two UTF-16 units
  // The sentence has 6 UTF-16 units: two for the emoji, one for the space and three for "big". The
  // first range ends at 7, and the last would overflow if its two numbers were simply added.
  const keyboardkit::Utf16Range ranges[] = {
      {4, 3},   // past the end
      {7, 0},   // starts past the end
      {1, 3},   // starts inside the surrogate pair
      {-1, 2},  // negative
      {keyboardkit::Utf16Range::kNotFound, 0},
      {2, keyboardkit::Utf16Range::kNotFound},
  };
  for (const keyboardkit::Utf16Range& range : ranges) {
    cache->fetchContextualSynonyms(Word{"big", "Adjective", range, {}}, sentence, kRange,
                                   LanguageKey::en);
  }
  // The ranges are refused before the request is counted, so there is no activity to report and
  // the delegate hears nothing.
  EXPECT_FALSE(cache->isWorking());
  EXPECT_TRUE(spy->events.empty());
  EXPECT_EQ(fake.server().answeredCount(), 0);
}

TEST_F(SynonymsCacheTest, WithTheDelegateGoneTheBookkeepingStillRuns) {
  // Drops the last owner of the spy, so the cache's weak delegate no longer locks. Storing and
  // counting must not depend on it.
  spy.reset();
  const Word big = wordAt(kSentence, "big");
  cache->fetchContextualSynonyms(big, kSentence, kRange, LanguageKey::en);
  ASSERT_TRUE(settle());
  EXPECT_EQ(cache->contextualSynonyms(kSentence).at(big).size(), 2u);
  EXPECT_EQ(cache->numberOfActiveRequets(), 0);
}

TEST_F(SynonymsCacheTest, AnAnswerForAReleasedCacheTouchesNothing) {
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  fake.server().handle("/contextual_synonyms/v1", [&](const ReceivedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body);
    bodies.record(body);
    // Keeps the answer back until the test has released the cache; otherwise it could arrive while
    // the cache still exists.
    released.wait();
    return respond(body);
  });
  cache->fetchContextualSynonyms(wordAt(kSentence, "big"), kSentence, kRange, LanguageKey::en);
  ASSERT_TRUE(bodies.waitForCount(1));
  // Must come before go.set_value(), so that the answer finds the weak reference already expired.
  cache.reset();  // the client goes with it; the request still runs
  go.set_value();
  ASSERT_TRUE(fake.server().waitFor([&] { return fake.server().answeredCount() == 1; }));
  // The answer reaches main and finds no cache.
  int drained = 0;
  // settle() reads the cache, which is gone, so the loop is pumped with three blocks of the test's
  // own, giving the answer's block a chance to run.
  for (int i = 0; i < 3; ++i) main.async([&] { ++drained; });
  EXPECT_TRUE(main.runUntil([&] { return drained == 3; }, 20));
  // Only the start was told: the answer found no cache to count down.
  EXPECT_EQ(spy->events, std::vector<std::string>{"working"});
}

// The character offsets sent for words of sentences full of emoji, ZWJ
// sequences, flags, combining marks and CR LF equal what Python's `regex`
// counts with \X.
TEST_F(SynonymsCacheTest, CharacterOffsetsAgreeWithPythonRegex) {
  // The script is found through the source folder, so the test fails here when the variable is not
  // set.
  const char* source = std::getenv("STILORA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string script =
      std::string(source) + "/StiloraKeyboard/Synonyms/testing/grapheme_offsets.py";
  const char* pieces[] = {"word",
                          "gro\u00df",
                          "\U0001F600",
                          "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
                          "\U0001F1E9\U0001F1EA",
                          "\U0001F1EB\U0001F1F7",
                          "e\u0301t\u00e9",
                          "\r\n",
                          "\U0001F44D\U0001F3FD",
                          "caf\u00e9",
                          "\u2764\uFE0F"};
  // The empty separator puts pieces directly next to each other. Two flags in a row, for instance,
  // are four regional indicators that must be paired from the left.
  const char* separators[] = {" ", "", ", ", "\t"};
  // The seed is fixed and the generator's sequence is set by the C++ standard, so each run builds
  // the same 200 sentences.
  std::mt19937 random(48);
  struct Sent {
    std::string sentence;
    keyboardkit::Utf16Range range;
  };
  std::vector<Sent> cases;
  for (int i = 0; i < 200; ++i) {
    std::vector<std::string> parts;
    // Gives 2 to 9 pieces. With separators between them, three pieces make five parts, and the
    // chosen index is then 0, 2 or 4.
    const int count = 2 + static_cast<int>(random() % 8);
    for (int p = 0; p < count; ++p) {
      if (p > 0) parts.emplace_back(separators[random() % std::size(separators)]);
      parts.emplace_back(pieces[random() % std::size(pieces)]);
    }
    // The word is one piece (parts at even positions).
    const std::size_t chosen = 2 * (random() % ((parts.size() + 1) / 2));
    std::string before;
    for (std::size_t p = 0; p < chosen; ++p) before += parts[p];
    std::string sentence = before;
    for (std::size_t p = chosen; p < parts.size(); ++p) sentence += parts[p];
    // The location is the UTF-16 length of all that stands before the chosen piece, so a repeated
    // piece still gets its own place, which a text search would not ensure.
    cases.push_back({sentence,
                     {static_cast<int64_t>(platform::text::utf16Length(before)),
                      static_cast<int64_t>(platform::text::utf16Length(parts[chosen]))}});
  }

  platform::net::testing::TemporaryFolder folder;
  const auto input = folder.path() / "cases.jsonl";
  {
    // The inner block closes the stream, and so flushes the file, before the script reads it. Each
    // case takes one line; dump() escapes the line breaks and tabs inside a sentence.
    std::ofstream out(input);
    for (const Sent& c : cases)
      out << nlohmann::json{{"text", c.sentence},
                            {"location", c.range.location},
                            {"length", c.range.length}}
                 .dump()
          << "\n";
  }
  const std::string command = "/usr/bin/python3 '" + script + "' < '" + input.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::pair<int, int>> expected;
  // The script prints one pair of numbers per case. Reading stops at the first line that does not
  // fit, and the size check below then catches the missing pairs.
  int start = 0, end = 0;
  while (std::fscanf(pipe, "%d %d", &start, &end) == 2) expected.emplace_back(start, end);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(expected.size(), cases.size());

  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The word's text can be a plain "w" because the cache works out the offsets from the range
    // alone.
    cache->fetchContextualSynonyms(Word{"w", "Noun", cases[i].range, {}}, cases[i].sentence, kRange,
                                   LanguageKey::en);
    ASSERT_TRUE(settle());
    // The cache is shared by all cases, so this also shows that the case went to the server and
    // was not answered from memory.
    ASSERT_EQ(bodies.count(), i + 1);
    const nlohmann::json body = bodies.entries().back().value;
    EXPECT_EQ(std::pair(body["start"].get<int>(), body["end"].get<int>()), expected[i])
        << nlohmann::json(cases[i].sentence).dump();
  }
}

}  // namespace
}  // namespace stilora
