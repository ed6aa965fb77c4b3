// The cache over the real client and a local server that corrects a few
// known mistakes, counting offsets in characters as the real API does.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "FoundationKit/Identity/testing/TestDeviceInfo.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "StiloraKeyboard/TextEngine/AutocorrectionsCache.h"
#include "StiloraKeyboard/TextEngine/testing/AppliedReplacements.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/Recorder.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/text/Graphemes.h"

namespace stilora {
namespace {

using platform::net::testing::LocalServer;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::Recorder;
using platform::net::testing::ScriptedResponse;

// The mistakes the fake server knows, each with its fix.
const std::pair<std::string, std::string> kFixes[] = {
    {"teh", "the"},
    {"recieve", "receive"},
    {"is", "are"},
    {"\u00fcber", "\u00fcberall"},
};

// Answers like the text-checking API: every known mistake becomes an edit
// whose offsets count characters of the sent text.
ScriptedResponse correct(const ReceivedRequest& request) {
  const nlohmann::json body = nlohmann::json::parse(request.body);
  const std::string text = body.at("text");
  // Finds work in bytes and the answer needs characters. In "Über 😀 teh hill." the mistake starts
  // at byte 11 but at character 7.
  const platform::text::TextIndex index(text);
  nlohmann::json edits = nlohmann::json::array();
  std::string corrected = text;
  std::vector<std::tuple<std::size_t, std::string, std::string>> found;
  for (const auto& [wrong, right] : kFixes) {
    // Looks for each mistake through the whole text, moving on by one byte after a hit, so
    // repeated mistakes are all found.
    for (std::size_t at = text.find(wrong); at != std::string::npos;
         at = text.find(wrong, at + 1)) {
      const std::size_t end = at + wrong.size();
      // Only whole words count; otherwise the "is" inside a word such as "this" would be corrected
      // too. Looking at single bytes is enough because the space and the full stop are ASCII.
      const bool wordStart = at == 0 || text[at - 1] == ' ';
      const bool wordEnd = end == text.size() || text[end] == ' ' || text[end] == '.';
      if (wordStart && wordEnd) found.emplace_back(at, wrong, right);
    }
  }
  // Hits arrive in the order of the table, but the running shift below is right only when they are
  // taken from left to right.
  std::sort(found.begin(), found.end());
  // How far earlier fixes have moved the corrected text. In "They is happy to recieve it." the
  // change from "is" to "are" adds 1, so "recieve" at 17..24 is reported as 18..25 in the
  // corrected text.
  int64_t shift = 0;
  for (const auto& [at, wrong, right] : found) {
    const auto start = static_cast<int64_t>(index.characterIndexOfByte(at));
    const auto length = static_cast<int64_t>(platform::text::characterCount(wrong));
    const auto newLength = static_cast<int64_t>(platform::text::characterCount(right));
    edits.push_back({{"o_start", start},
                     {"o_end", start + length},
                     {"o_str", wrong},
                     {"c_start", start + shift},
                     {"c_end", start + shift + newLength},
                     {"c_str", right},
                     {"type", "R:SPELL"}});
    shift += newLength - length;
  }
  // Applied from the last hit to the first, so that a fix of another length does not move the byte
  // offsets still to be used.
  for (auto it = found.rbegin(); it != found.rend(); ++it)
    corrected.replace(std::get<0>(*it), std::get<1>(*it).size(), std::get<2>(*it));
  // The score is a string and `result` is a list, here with a single entry.
  const nlohmann::json answer = {
      {"dialect", body.at("dialect")},
      {"total_time", 0.01},
      {"text", text},
      {"result", {{{"corrected_text", corrected}, {"score", "0.87"}, {"edits", edits}}}}};
  return ScriptedResponse(200, answer.dump());
}

// The answers come back on the transport's queue; the cache must bring them
// to main before the delegate hears of them.
struct Spy : AutocorrectionsCacheDelegate {
  // Only the false calls are counted, because one fetch can announce true twice: once at its start
  // and once when the count leaves zero.
  void autocorrectionsCacheDidChangeLoading(bool loading) override {
    EXPECT_TRUE(platform::dispatch::RunLoop::isMainThread());
    if (!loading) ++finished;
  }
  void autocorrectionsCacheDidUpdateCorrections() override {
    EXPECT_TRUE(platform::dispatch::RunLoop::isMainThread());
    ++updates;
  }
  // The server here answers every request, so any failure reported to the delegate fails the test.
  void autocorrectionsCacheDidFail(const platform::Error& error) override {
    ADD_FAILURE() << error.message();
  }
  int finished = 0;
  int updates = 0;
};

TEST(AutocorrectionsCacheEndToEndTest, SentencesAreSentOnceAndCorrectedInPlace) {
  platform::files::testing::TemporaryHome home{"org.stilora.autocorrect-e2e"};
  platform::net::testing::TemporaryFolder folder;
  LocalServer server;
  Recorder<std::string> sent;
  server.handle("/autocorrect/v1", [&](const ReceivedRequest& request) {
    sent.record(nlohmann::json::parse(request.body).at("text").get<std::string>());
    return correct(request);
  });
  // Needs the server's address, so the server has to be running before the configuration is
  // written.
  foundationkit::testing::ScopedConfiguration config(
      folder.path(), {{"textChecking", {{"base", server.baseUrl()}, {"key", "dummy"}}}});

  auto client = std::make_shared<AutocorrectionAPIClient>(foundationkit::testing::testDeviceInfo());
  // A fixed dialect keeps the shared settings out of this test.
  AutocorrectionsCache cache(client, [] { return translationkit::DialectKey::en_au; });
  auto spy = std::make_shared<Spy>();
  // The cache holds its delegate weakly; the local `spy` keeps it alive.
  cache.delegate = spy;
  auto& main = platform::dispatch::RunLoop::main();

  // The umlauts, the emoji and the accent make byte and character offsets differ, and the three
  // spaces check that gaps between sentences survive.
  const std::string text =
      "\u00dcber \U0001F600 teh hill. They is happy to recieve it.   Caf\u00e9s is \u00fcber good.";
  EXPECT_EQ(cache.fetchAutocorrections(text, true), 3);
  // Loading ends only when the last of the three answers has been handled, so the numbers checked
  // next are final. The limit turns a lost answer into a failed test instead of a hang.
  ASSERT_TRUE(main.runUntil([&] { return spy->finished == 1; }, 20));
  EXPECT_EQ(spy->updates, 3);
  EXPECT_EQ(sent.count(), 3u);
  EXPECT_EQ(testing::appliedReplacements(
                text, cache.textReplacements(text, TextReplacementAnchor::relativeToKnownText)),
            "\u00dcber \U0001F600 the hill. They are happy to receive it.   Caf\u00e9s are "
            "\u00fcberall good.");

  // Editing one sentence sends only that one; the others keep their place.
  const std::string edited =
      "\u00dcber \U0001F600 teh hill. They is very happy to recieve it.   Caf\u00e9s is "
      "\u00fcber good.";
  // The first and third sentences are found under their unchanged text, so one request is enough.
  EXPECT_EQ(cache.fetchAutocorrections(edited, true), 1);
  ASSERT_TRUE(main.runUntil([&] { return spy->finished == 2; }, 20));
  // Stops the test on a wrong count, because the next line reads the last entry.
  ASSERT_EQ(sent.count(), 4u);
  EXPECT_EQ(sent.entries().back().value, "They is very happy to recieve it.");
  // The added "very " pushes the third sentence five characters to the right, and its stored
  // answer has to follow without being fetched again.
  EXPECT_EQ(testing::appliedReplacements(
                edited, cache.textReplacements(edited, TextReplacementAnchor::relativeToKnownText)),
            "\u00dcber \U0001F600 the hill. They are very happy to receive it.   Caf\u00e9s are "
            "\u00fcberall good.");
}

}  // namespace
}  // namespace stilora
