/*
 * Drives the cache with a scripted client, so that each test decides when an answer arrives, in
 * which order and with what content. Requests are collected and answered by index, the run loop is
 * then drained so the answer reaches main, and a spy's list of calls shows what the delegate
 * heard. Further tests cover the choice of dialect, the rule for a missing space after a sentence,
 * and how edits are checked against and placed in their sentence.
 */
#include "StiloraKeyboard/TextEngine/AutocorrectionsCache.h"

#include <gtest/gtest.h>

#include "FoundationKit/Settings/SharedSettings.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/TextEngine/testing/AppliedReplacements.h"
#include "StiloraKeyboard/TextEngine/testing/ScriptedAutocorrectionAPI.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

using Anchor = TextReplacementAnchor;
using Edit = AutocorrectionAPIClient::Edit;
using testing::ScriptedAutocorrectionAPI;
using translationkit::DialectKey;
using Calls = std::vector<std::string>;

bool onMain() { return platform::dispatch::RunLoop::isMainThread(); }

// Records each call, marked when it arrives anywhere but on main (the
// scripted transport answers on a serial queue of its own).
struct DelegateSpy : AutocorrectionsCacheDelegate {
  // Both values are kept, in order, so a test can pin down repeated trues as well as the final
  // false.
  void autocorrectionsCacheDidChangeLoading(bool loading) override {
    note(loading ? "loading true" : "loading false");
  }
  void autocorrectionsCacheDidUpdateCorrections() override { note("update"); }
  void autocorrectionsCacheDidFail(const platform::Error& error) override {
    note("fail " + std::to_string(error.code()));
  }
  // The suffix makes a call from another thread differ from the expected text, so each comparison
  // of `calls` also checks the thread.
  void note(std::string call) { calls.push_back(onMain() ? call : call + " off main"); }
  Calls calls;
};

Edit edit(int64_t oStart, int64_t oEnd, std::string oStr, std::string cStr,
          std::string type = "R:SPELL") {
  Edit out;
  out.oStart = oStart;
  out.oEnd = oEnd;
  out.oStr = std::move(oStr);
  out.cStr = std::move(cStr);
  out.type = std::move(type);
  return out;
}

class AutocorrectionsCacheTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  std::shared_ptr<ScriptedAutocorrectionAPI> api = std::make_shared<ScriptedAutocorrectionAPI>();
  std::shared_ptr<DelegateSpy> spy = std::make_shared<DelegateSpy>();
  DialectKey dialect = DialectKey::en_us;
  // Declared after `api` and `dialect` because its initializer uses both. The lambda reads
  // `dialect` at each request, so a test can change it after the cache has been built.
  AutocorrectionsCache cache{api, [this] { return dialect; }};

  // The cache keeps only a weak pointer; the fixture's `spy` is the owner.
  void SetUp() override { cache.delegate = spy; }

  // Answers request `index` with one result and lets it reach main.
  void answer(std::size_t index, std::string corrected, std::vector<Edit> edits,
              std::string score = "0.9") {
    // Indexes run over all requests of the test, including those of earlier fetches, and `at`
    // throws when a request was never made.
    const std::string& text = api->requests().at(index).text;
    api->answer(index, ScriptedAutocorrectionAPI::response(text, corrected, std::move(edits),
                                                           std::move(score)));
    // The answer still has to hop to main; without draining the loop the checks after this call
    // would see the old state.
    runUntilIdle();
  }
  // Hands the client's error straight to the cache, so no request body or status is involved.
  void fail(std::size_t index, int64_t code = -1009) {
    api->answer(index, platform::Result<AutocorrectionAPIClient::Response>::failure(
                           platform::Error("NSURLErrorDomain", code, "offline")));
    runUntilIdle();
  }
};

TEST_F(AutocorrectionsCacheTest, EmptyTextSendsNothing) {
  EXPECT_EQ(cache.fetchAutocorrections("", true), 0);
  // Whitespace alone yields no sentence, so nothing is sent even with the filter off.
  EXPECT_EQ(cache.fetchAutocorrections("   \n ", false), 0);
  EXPECT_TRUE(api->requests().empty());
  // Each fetch opens and closes the loading state by itself, and no count is involved.
  EXPECT_EQ(spy->calls, (Calls{"loading true", "loading false", "loading true", "loading false"}));
  EXPECT_TRUE(cache.textReplacements("", Anchor::relativeToKnownText).empty());
}

TEST_F(AutocorrectionsCacheTest, TheFilterKeepsShortSingleWordsBack) {
  struct Case {
    const char* text;
    bool filter;
    bool sent;
  };
  // The border lies between "Wonderful!" with 10 characters and "Wonderful!!" with 11. A tab
  // separates words as a space does, and "Grüße!" is short when counted in characters.
  const Case cases[] = {
      {"Thanks", true, false},       {"Wonderful!", true, false},       {"Thank you", true, true},
      {"Extraordinary", true, true}, {"Thank\tyou", true, true},        {"Wonderful!!", true, true},
      {"Thanks", false, true},       {"Gr\u00fc\u00dfe!", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Requests pile up over the cases, so each case is measured against the number before it.
    // Nothing is answered, so no case is held back by a stored sentence.
    const std::size_t before = api->requests().size();
    EXPECT_EQ(cache.fetchAutocorrections(c.text, c.filter), c.sent ? 1 : 0);
    ASSERT_EQ(api->requests().size(), before + (c.sent ? 1 : 0));
    if (c.sent) {
      EXPECT_EQ(api->requests().back().text, c.text);
    }
  }
}

TEST_F(AutocorrectionsCacheTest, StoredSentencesAreNotSentAgainAndFollowTheirSentence) {
  const std::string text = "I is here. He go home.";
  EXPECT_EQ(cache.fetchAutocorrections(text, true), 2);
  EXPECT_EQ(api->sentTexts(), (std::vector<std::string>{"I is here.", "He go home."}));
  // Both requests are counted before either answer is let through.
  EXPECT_EQ(cache.numberOfActiveRequets(), 2);
  answer(0, "I am here.", {edit(2, 4, "is", "am", "R:VERB:SVA")});
  answer(1, "He goes home.", {edit(3, 5, "go", "goes", "R:VERB:SVA")});
  // The first true comes from the start of the fetch, the second from the count leaving zero. The
  // false waits for the second answer.
  EXPECT_EQ(spy->calls,
            (Calls{"loading true", "loading true", "update", "update", "loading false"}));
  EXPECT_EQ(cache.numberOfActiveRequets(), 0);

  spy->calls.clear();
  EXPECT_EQ(cache.fetchAutocorrections(text, true), 0);
  EXPECT_EQ(api->requests().size(), 2u);
  // Everything is stored, so the fetch closes the loading state itself.
  EXPECT_EQ(spy->calls, (Calls{"loading true", "loading false"}));

  const auto records = cache.textReplacements(text, Anchor::relativeToKnownText);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].previousRange, Range<CharacterPosition>(2, 4));
  // The second sentence starts at 11, which turns its edit 3..5 into 14..16.
  EXPECT_EQ(records[1].previousRange, Range<CharacterPosition>(14, 16));
  EXPECT_EQ(testing::appliedReplacements(text, records), "I am here. He goes home.");

  // The second sentence moved by five characters.
  const std::string moved = "I is here.      He go home.";
  const auto later = cache.textReplacements(moved, Anchor::relativeToKnownText);
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(later[0].previousRange, Range<CharacterPosition>(2, 4));
  // With five more spaces the sentence starts at 16, so the same edit is now 19..21.
  EXPECT_EQ(later[1].previousRange, Range<CharacterPosition>(19, 21));
  // The context is the text passed in now, not the one the sentence was first sent from.
  EXPECT_EQ(later[1].context, moved);
  EXPECT_EQ(later[1].type, TextReplacementType::serverCorrection("R:VERB:SVA"));
  EXPECT_EQ(later[1].score, 0.9f);
  EXPECT_EQ(later[1].replacementAnchor, Anchor::relativeToKnownText);
  EXPECT_EQ(testing::appliedReplacements(moved, later), "I am here.      He goes home.");
  // Asking for replacements only reads the stored answers; it starts no request.
  EXPECT_EQ(api->requests().size(), 2u);
}

TEST_F(AutocorrectionsCacheTest, RecordsArePlacedAtTheSentence) {
  cache.fetchAutocorrections("I is here.", false);
  Edit insertion;  // no offsets, nothing old: an insertion at the start
  insertion.cStr = "So ";
  // A score that is no number must not lose the edits; it only leaves their score empty.
  answer(0, "So I am here.", {edit(2, 4, "is", "am"), insertion}, "not a number");
  const std::string text = "This is the start.  I is here.";
  // The leading sentence has no stored answer and gives no record, but its 18 characters and two
  // spaces put the second one at 20.
  const auto records = cache.textReplacements(text, Anchor::relativeToLocalContext);
  ASSERT_EQ(records.size(), 2u);
  // Records keep the order of the edits in the answer, not their order in the text: 22..24 comes
  // before the insertion at 20.
  EXPECT_EQ(records[0].previousRange, Range<CharacterPosition>(22, 24));
  EXPECT_EQ(records[1].previousRange, Range<CharacterPosition>(20, 20));
  EXPECT_EQ(records[1].newString, "So ");
  EXPECT_EQ(records[1].type, TextReplacementType::serverCorrection());
  for (const auto& r : records) {
    EXPECT_EQ(r.score, std::nullopt);
    EXPECT_EQ(r.replacementAnchor, Anchor::relativeToLocalContext);
  }
  EXPECT_EQ(testing::appliedReplacements(text, records), "This is the start.  So I am here.");
}

TEST_F(AutocorrectionsCacheTest, FailuresAndSuccessesReachTheDelegateOnce) {
  EXPECT_EQ(cache.fetchAutocorrections("One two. Three four. Five six.", true), 3);
  // The three requests end in two different failures and one success, and each of them has to
  // lower the count.
  fail(0);
  fail(1, -1004);
  answer(2, "Five six!", {edit(8, 9, ".", "!", "R:PUNCT")});
  // Loading ends once, after the third answer, whatever the outcome of the first two.
  EXPECT_EQ(spy->calls, (Calls{"loading true", "loading true", "fail -1009", "fail -1004", "update",
                               "loading false"}));
  EXPECT_EQ(cache.cachedCorrections().size(), 1u);

  // Failed and empty answers are stored nowhere, so the next fetch sends
  // them again.
  spy->calls.clear();
  // "Five six." is stored, so only the other two go out, as requests 3 and 4.
  EXPECT_EQ(cache.fetchAutocorrections("One two. Three four. Five six.", true), 2);
  // A successful answer with an empty result list: the server had nothing to say about the
  // sentence.
  api->answer(3, ScriptedAutocorrectionAPI::Response{"en", 0, "One two.", {}});
  runUntilIdle();
  fail(4);
  // The empty answer leaves no call of its own, yet it lowers the count, or the final false would
  // be missing.
  EXPECT_EQ(spy->calls, (Calls{"loading true", "loading true", "fail -1009", "loading false"}));
  EXPECT_EQ(cache.cachedCorrections().size(), 1u);
}

TEST_F(AutocorrectionsCacheTest, TheLiveCheckLeavesTheLoadingStateAlone) {
  std::vector<std::vector<TextReplacement>> completions;
  const auto collect = [&](std::vector<TextReplacement> r) {
    EXPECT_TRUE(onMain());
    completions.push_back(std::move(r));
  };
  // The dialect is passed in directly, so the fixture's chooser has no say here.
  cache.requestAutocorrections("I is here", DialectKey::de, std::nullopt,
                               Anchor::relativeToLocalContext, collect);
  EXPECT_EQ(api->requests().at(0).dialect, DialectKey::de);
  // A request with a completion is not counted, neither now nor after its answer.
  EXPECT_EQ(cache.numberOfActiveRequets(), 0);
  answer(0, "I am here", {edit(2, 4, "is", "am")});
  ASSERT_EQ(completions.size(), 1u);
  ASSERT_EQ(completions[0].size(), 1u);
  // The sentence is treated as a text of its own, so the range counts from its start.
  EXPECT_EQ(completions[0][0].previousRange, Range<CharacterPosition>(2, 4));
  EXPECT_EQ(completions[0][0].replacementAnchor, Anchor::relativeToLocalContext);
  // With no surrounding text given, the sentence itself is the context.
  EXPECT_EQ(completions[0][0].context, "I is here");
  // The answer is stored like any other, so the delegate hears of the update but gets no loading
  // call.
  EXPECT_EQ(spy->calls, (Calls{"update"}));
  EXPECT_EQ(cache.numberOfActiveRequets(), 0);

  // A failure, and an answer without results: one empty completion each.
  cache.requestAutocorrections("a b", DialectKey::de, std::nullopt, std::nullopt, collect);
  cache.requestAutocorrections("c d", DialectKey::de, std::nullopt, std::nullopt, collect);
  // The delegate is told of the failure even though a completion is waiting; the completion itself
  // gets only the empty list.
  fail(1);
  api->answer(2, ScriptedAutocorrectionAPI::Response{"en", 0, "c d", {}});
  runUntilIdle();
  ASSERT_EQ(completions.size(), 3u);
  EXPECT_TRUE(completions[1].empty());
  EXPECT_TRUE(completions[2].empty());
  EXPECT_EQ(spy->calls, (Calls{"update", "fail -1009"}));
  EXPECT_EQ(cache.numberOfActiveRequets(), 0);
}

TEST_F(AutocorrectionsCacheTest, WithoutDelegateNothingBreaks) {
  // Drops the only owner, so the cache's weak pointer expires and each notification finds no
  // receiver.
  spy.reset();
  EXPECT_EQ(cache.fetchAutocorrections("One two. Three four.", true), 2);
  fail(0);
  answer(1, "Three four!", {});
  // Counting and storing must not depend on anyone listening.
  EXPECT_EQ(cache.numberOfActiveRequets(), 0);
  EXPECT_EQ(cache.cachedCorrections().size(), 1u);
}

TEST_F(AutocorrectionsCacheTest, ASentenceSentTwiceIsStoredOnceWithTheLaterAnswer) {
  EXPECT_EQ(cache.fetchAutocorrections("I is here.", true), 1);
  // The first request has no answer yet, and a lookup by stored answers cannot see it, so the
  // sentence goes out again.
  EXPECT_EQ(cache.fetchAutocorrections("I is here.", true), 1);
  ASSERT_EQ(api->requests().size(), 2u);
  answer(0, "I am here.", {edit(2, 4, "is", "am")});
  answer(1, "I was here.", {edit(2, 4, "is", "was")});
  ASSERT_EQ(cache.cachedCorrections().size(), 1u);
  // The answer handled last replaces the one before it under the same key.
  EXPECT_EQ(cache.cachedCorrections().at("I is here.").correctedText, "I was here.");
  // Three trues: one at the start of each fetch and one when the count goes from 0 to 1. The step
  // from 1 to 2 is silent, and so is the one back to 1.
  EXPECT_EQ(spy->calls, (Calls{"loading true", "loading true", "loading true", "update", "update",
                               "loading false"}));
}

TEST_F(AutocorrectionsCacheTest, AnAnswerAfterTheCacheIsGoneTouchesNothing) {
  // The cache cannot be copied, so it is built in place. The optional lets the test destroy it
  // while requests are pending.
  std::optional<AutocorrectionsCache> shortLived(std::in_place, api, [] { return DialectKey::de; });
  shortLived->delegate = spy;
  int completions = 0;
  // One request of each kind, since only the one with a completion still owes its caller
  // something.
  shortLived->fetchAutocorrections("One two.", true);
  shortLived->requestAutocorrections("Three four.", DialectKey::de, std::nullopt, std::nullopt,
                                     [&](std::vector<TextReplacement>) {
                                       EXPECT_TRUE(onMain());
                                       ++completions;
                                     });
  // Removes the loading calls of the fetch, so whatever appears later can only come from the late
  // answers.
  spy->calls.clear();
  shortLived.reset();
  // The scripted client is shared with the fixture, so it can still answer after the cache has
  // been destroyed.
  answer(0, "One two!", {});
  answer(1, "Three four!", {});
  EXPECT_TRUE(spy->calls.empty());
  // Called once, so a caller that waits for the answer is released.
  EXPECT_EQ(completions, 1);
}

TEST_F(AutocorrectionsCacheTest, EveryRequestIsCheckedInTheChosenDialect) {
  // Changed after the fixture built the cache, which works because the chooser runs for each
  // request.
  dialect = DialectKey::es_es;
  cache.fetchAutocorrections("Hola amigo. Buenos d\u00edas.", true);
  for (const auto& request : api->requests()) EXPECT_EQ(request.dialect, DialectKey::es_es);
}

TEST(RequestDialectTest, FromTheStoredKeyboardLanguage) {
  platform::files::testing::TemporaryHome home{"org.stilora.dialect-tests"};
  foundationkit::SharedSettings shared("group.org.stilora.dialect-tests");
  // The US locale decides which Spanish a bare "es" becomes.
  translationkit::DialectDataSource dialects(
      std::make_shared<translationkit::DialectSettings>(std::string_view("group.dialects")),
      platform::text::Locale::fromIdentifier("en_US"));
  struct Case {
    std::optional<std::string> stored;
    DialectKey dialect;
    const char* language;
  };
  // The case without a stored language has to come first: the settings live through the loop and
  // no case clears them. "qq" names no dialect and ends at the same default.
  const Case cases[] = {
      {std::nullopt, DialectKey::en_us, "en"},
      {"de", DialectKey::de, "de"},
      {"en-AU", DialectKey::en_au, "en"},
      {"es", DialectKey::es_us, "es"},  // the Spanish of the locale's region
      {"qq", DialectKey::en_us, "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(nothing)"));
    if (c.stored) shared.setKeyboardLanguage(*c.stored, foundationkit::TranslationApp::stilora);
    const DialectKey chosen = requestDialect(shared, dialects);
    EXPECT_EQ(chosen, c.dialect);
    // Checks the language apart from the region, so a dialect of the wrong language cannot pass.
    EXPECT_EQ(translationkit::rawValue(translationkit::languageKey(chosen)), c.language);
  }
}

TEST(RequestDialectTest, TheEnvironmentsKeyboardLanguageForEverySentence) {
  platform::files::testing::TemporaryHome home{"org.stilora.dialect-tests"};
  sharedappkit::testing::ScopedTestEnvironment environment;
  auto api = std::make_shared<ScriptedAutocorrectionAPI>();
  // The constructor without a chooser, so the dialect comes from the current environment.
  AutocorrectionsCache cache(api);
  foundationkit::SharedSettings& shared = environment.environment().settings().shared();
  cache.fetchAutocorrections("Nothing is stored yet.", true);
  // Changed between two fetches of the same cache; the next request has to pick it up, which shows
  // that nothing is remembered from construction.
  shared.setKeyboardLanguage("de", foundationkit::TranslationApp::stilora);
  cache.fetchAutocorrections("Jetzt ist Deutsch gespeichert.", true);
  shared.setKeyboardLanguage("qq", foundationkit::TranslationApp::stilora);
  cache.fetchAutocorrections("No such language here.", true);
  ASSERT_EQ(api->requests().size(), 3u);
  EXPECT_EQ(api->requests()[0].dialect, DialectKey::en_us);
  EXPECT_EQ(api->requests()[1].dialect, DialectKey::de);
  // An unknown code falls back to US English and does not keep the German used just before.
  EXPECT_EQ(api->requests()[2].dialect, DialectKey::en_us);
}

TEST(SentenceGapTest, WhenASpaceIsMissingAfterASentence) {
  struct Case {
    const char* sentence;
    std::optional<std::string_view> following;
    bool gap;
  };
  // Whitespace or the end of the text needs no gap. A digit on both sides of the full stop may be
  // a number such as "3.5", so it is left whole; "three." or a lone "." before the 5 has no digit
  // in front and gets the space.
  const Case cases[] = {
      {"Hello there.", "H", true},
      {"Hello there.", " ", false},
      {"Hello there.", "\n", false},
      {"Hello there.", std::nullopt, false},
      {"It is 3.", "5", false},
      {"It is 3.", "x", true},
      {"It is three.", "5", true},
      {"3.", "5", false},
      {".", "5", true},
      {"Hello!", "\U0001F600", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sentence) + " + " + std::string(c.following.value_or("(end)")));
    EXPECT_EQ(needsSentenceGap(c.sentence, c.following), c.gap);
  }
}

TEST_F(AutocorrectionsCacheTest, TheSentenceGapIsDecidedWhereTheSentenceStands) {
  const std::string typed = "Hello!How are you?";
  // The filter is off because "Hello!" alone has 6 characters and would be held back.
  EXPECT_EQ(cache.fetchAutocorrections(typed, false), 2);
  ASSERT_EQ(api->sentTexts(), (std::vector<std::string>{"Hello!", "How are you?"}));
  // The answer proposes no edits, so any record found later comes from the gap rule alone.
  answer(0, "Hello!", {});
  answer(1, "How are you?", {});
  // Stored as the server sent it.
  EXPECT_TRUE(cache.cachedCorrections().at("Hello!").edits.empty());

  const auto before = cache.textReplacements(typed, Anchor::relativeToKnownText);
  ASSERT_EQ(before.size(), 1u);
  // An empty range at the end of "Hello!", which covers 0..6: nothing is replaced and one space is
  // inserted.
  EXPECT_EQ(before[0].previousRange, Range<CharacterPosition>(6, 6));
  EXPECT_EQ(before[0].previousString, "");
  EXPECT_EQ(before[0].newString, " ");
  EXPECT_EQ(before[0].type, TextReplacementType::serverCorrection("R:ORTH"));
  // The inserted space takes its score from the stored answer of the sentence before it.
  EXPECT_EQ(before[0].score, 0.9f);
  EXPECT_EQ(before[0].context, typed);
  EXPECT_EQ(testing::appliedReplacements(typed, before), "Hello! How are you?");

  // The user typed the space: nothing more to propose, and nothing to send.
  const std::string fixed = "Hello! How are you?";
  EXPECT_TRUE(cache.textReplacements(fixed, Anchor::relativeToKnownText).empty());
  // Adding the space changed neither sentence's text, so both are still found in the cache.
  EXPECT_EQ(cache.fetchAutocorrections(fixed, false), 0);
  EXPECT_EQ(api->requests().size(), 2u);

  // Each occurrence is judged on its own.
  const std::string twice = "Hello!How are you? Hello! Hello!";
  // The first "Hello!" is followed by "H", the second by a space, and the third by nothing. One
  // stored answer serves all three, but only the first needs a space.
  const auto records = cache.textReplacements(twice, Anchor::relativeToKnownText);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].previousRange, Range<CharacterPosition>(6, 6));
}

TEST(AutocorrectionsTest, OnlyEditsThatMatchTheSentenceBecomeRecords) {
  // "café" with a combining accent: 4 characters, 5 code points.
  const std::string sentence = "The cafe\u0301 is god.";
  // Leaves both offsets and the old text unset, which is read as an insertion at the start.
  Edit noOffsets;
  noOffsets.cStr = "Oh, ";
  Edit noOffsetsWithOldText = noOffsets;
  // An old text without offsets has no place to be compared with, so the edit is dropped.
  noOffsetsWithOldText.oStr = "The";
  // With only the start given and no old text, the end is taken to be the same place.
  Edit onlyStart;
  onlyStart.oStart = 0;
  onlyStart.cStr = "So ";
  // Has a place but no old text at all, unlike the case with an empty one; both have to count as
  // an insertion.
  Edit absentOldText;
  absentOldText.oStart = 16;
  absentOldText.oEnd = 16;
  absentOldText.cStr = "!";
  struct Case {
    const char* name;
    Edit edit;
    std::optional<Range<CharacterPosition>> range;
  };
  // The sentence has 16 characters, so 16..16 is still a valid insertion while 15..17 reaches past
  // the end. "god" is at 12..15 in characters but at 13..16 in code points, and the second reading
  // no longer matches the old text. The composed "é" must match the combining form.
  const Case cases[] = {
      {"characters", edit(12, 15, "god", "good"), Range<CharacterPosition>(12, 15)},
      {"canonically equal old text", edit(4, 8, "caf\u00e9", "coffee"),
       Range<CharacterPosition>(4, 8)},
      {"code points instead of characters", edit(13, 16, "god", "good"), std::nullopt},
      {"old text differs", edit(12, 15, "dog", "good"), std::nullopt},
      {"negative start", edit(-1, 2, "Th", "X"), std::nullopt},
      {"end below start", edit(5, 4, "", "X"), std::nullopt},
      {"end past the sentence", edit(15, 17, ".", "!"), std::nullopt},
      {"insertion at the end", edit(16, 16, "", "!"), Range<CharacterPosition>(16, 16)},
      {"absent old text counts as empty", absentOldText, Range<CharacterPosition>(16, 16)},
      {"no offsets, nothing old", noOffsets, Range<CharacterPosition>(0, 0)},
      {"one offset, nothing old", onlyStart, Range<CharacterPosition>(0, 0)},
      {"no offsets, old text", noOffsetsWithOldText, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Autocorrections value(sentence, 0, {sentence, "1", {c.edit}});
    // Runs at 0 and at 7, because edits are checked against the sentence and only then moved:
    // 12..15 becomes 19..22, and an edit refused at 0 must be refused at 7 as well.
    for (int64_t at : {0, 7}) {
      const auto records =
          value.starting(at).textReplacements(Anchor::relativeToKnownText, std::nullopt);
      if (!c.range) {
        EXPECT_TRUE(records.empty());
        continue;
      }
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].previousRange, c.range->rangeOffset(at));
      // No context was passed, so the sentence stands in for it.
      EXPECT_EQ(records[0].context, sentence);
    }
  }
}

TEST(AutocorrectionsTest, PlacementAndEquality) {
  const AutocorrectionAPIClient::Result result{"I am here!", "0.5", {edit(2, 4, "is", "am")}};
  const Autocorrections value("I is here.", 0, result);
  // Both ranges are measured in characters from the given start; the two texts are 10 characters
  // long.
  EXPECT_EQ(value.originalRange, Range<CharacterPosition>(0, 10));
  EXPECT_EQ(value.correctedRange, Range<CharacterPosition>(0, 10));
  const Autocorrections placed = value.starting(20);
  EXPECT_EQ(placed.originalRange, Range<CharacterPosition>(20, 30));
  EXPECT_EQ(placed.correctedRange, Range<CharacterPosition>(20, 30));
  // `offset` moves from the present place, 20 to 15, whereas `starting` sets the place outright.
  // The next check shows that both lead to the same value.
  EXPECT_EQ(placed.offset(-5).originalRange, Range<CharacterPosition>(15, 25));
  EXPECT_EQ(placed.offset(-5), value.starting(15));

  const Autocorrections longer("I is here.", 3, {"I am here now.", "0.1", result.edits});
  // The corrected text has 14 characters, so starting at 3 it ends at 17, while the original would
  // end at 13.
  EXPECT_EQ(longer.correctedRange, Range<CharacterPosition>(3, 17));
  EXPECT_EQ(longer.offset(2).correctedRange, Range<CharacterPosition>(5, 19));

  // Score and result are not compared.
  const Autocorrections rescored("I is here.", 0, {"I am here!", "0.9", result.edits});
  EXPECT_EQ(value, rescored);
  // Values that compare equal must hash alike, or unordered containers could not find them.
  EXPECT_EQ(std::hash<Autocorrections>{}(value), std::hash<Autocorrections>{}(rescored));
  // The place is part of the comparison: the same answer at 0 and at 20 is not equal.
  EXPECT_NE(value, placed);
  // Sentence, place and corrected text agree here and only the edits are missing, so the edits do
  // take part.
  EXPECT_NE(value, Autocorrections("I is here.", 0, {"I am here!", "0.5", {}}));
  EXPECT_EQ(value.debugDescription(), "SentenceCorrections(I is here.)");
}

}  // namespace
}  // namespace stilora
