/*
 * Checks how the replacement manager filters, stores, offers and moves text replacements, with a
 * fake host text, scoped settings and a scoped user dictionary around it. A typical test sets the
 * autocompletion level, describes the text at the cursor, stores records and then asks for a space
 * prediction or applies a replacement. A recording delegate copies the affected list inside each
 * callback, so tests can tell that a list was stored before it was announced, and on which queue.
 * The fixture drives work by virtual time, so stored results are read after the queues have been
 * drained. The last two tests leave the fixture and run real threads against one shared manager.
 */
#include "StiloraKeyboard/TextEngine/TextReplacementManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include "FoundationKit/Settings/LocalSettings.h"
#include "KeyboardKit/Text/TextPositions.h"
#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "StiloraKeyboard/TextEngine/TextCheckerSources.h"
#include "StiloraKeyboard/TextEngine/UserDictionaryStore.h"
#include "StiloraKeyboard/TextEngine/testing/FakeTextEngineContext.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/spellcheck/SpellChecker.h"

namespace stilora {
namespace {

using Anchor = TextReplacementAnchor;
using Level = AutocompletionLevel;
using Records = TextReplacementManager::Records;
using Type = TextReplacementType;
using platform::dispatch::RunLoop;
using platform::dispatch::SerialQueue;

// Half-open, counted in characters. Negative bounds are valid for records anchored to the cursor:
// range(-3, 0) covers the three characters in front of it.
Range<CharacterPosition> range(int64_t lower, int64_t upper) {
  return Range<CharacterPosition>(lower, upper);
}

// Carries defaults so that a test spells out just the fields it depends on. Designated
// initializers must follow the declaration order, so moving a field here breaks callers that name
// both it and a neighbour.
struct Spec {
  int64_t lower = 0;
  int64_t upper = 0;
  std::string previous;
  std::string next;
  std::optional<Type> type = Type::localCorrection();
  // High enough for a misspelled word at the normal level, where 0.25 or 0.75 must be exceeded,
  // but below the 0.95 asked of a correctly spelled one.
  std::optional<float> score = 0.9f;
  Anchor anchor = Anchor::relativeToKnownText;
  std::optional<SharedText> context = std::nullopt;
};

// Fills in what Spec leaves out and passes no cursor position. The random test below builds its
// cursor records directly because it needs one.
TextReplacement record(const Spec& s) {
  return TextReplacement(range(s.lower, s.upper), s.anchor, s.previous, s.next, s.type, s.score,
                         s.context);
}

// The characters of `text` at `at`; absent when the range does not lie
// within it. An empty range at the end is the empty text.
std::optional<std::string> textAt(const std::string& text, const Range<CharacterPosition>& at) {
  // Character positions are turned into byte offsets first, since a character such as "é" takes
  // more than one byte and a plain substr on positions would cut in the wrong place.
  auto bytes = keyboardkit::stringIndexRange(at, text);
  if (!bytes) return std::nullopt;
  return text.substr(bytes->lowerBound(), bytes->upperBound() - bytes->lowerBound());
}

// The old text serves as a label for a record in the expectations, which is why records in one
// list mostly carry distinct old texts. Order is kept, so comparisons also check the sequence.
std::vector<std::string> previousStrings(const Records& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.previousString);
  return out;
}

// What the controller would hear, and whether it heard it on the main queue
// with the lists already stored.
class RecordingDelegate : public TextReplacementManagerDelegate {
 public:
  struct Call {
    std::string operation;
    // Absent for an ordinary update of the predictions; 0.5 when the callback comes from apply.
    std::optional<double> delay;
    bool pendingCheck = false;
    bool onMain = false;
    // Compared by identity with the proxy's predictions queue and not dereferenced.
    const SerialQueue* queue = nullptr;
    // A copy taken during the callback. Reading the manager afterwards could not tell a list
    // stored before the notification from one stored after it.
    std::vector<std::string> listSeen;
  };

  void textReplacementManagerDidUpdateEmojiPredictions(TextReplacementManager& manager) override {
    calls.push_back(call("emojiPredictions", manager.emojiPredictions()));
  }
  void textReplacementManagerDidUpdatePredictions(TextReplacementManager& manager,
                                                  std::optional<double> delay) override {
    Call c = call("predictions", manager.predictions());
    c.delay = delay;
    calls.push_back(c);
  }
  void textReplacementManagerDidUpdateCorrections(TextReplacementManager& manager,
                                                  bool pendingCheck) override {
    Call c = call("corrections", manager.corrections());
    c.pendingCheck = pendingCheck;
    calls.push_back(c);
  }
  void textReplacementManagerDidUpdatePredictionsCorrection(
      TextReplacementManager& manager) override {
    // The manager holds at most one such record, so it becomes a list of zero or one to fit the
    // common helper.
    Records seen;
    if (manager.predictionsCorrection()) seen.push_back(*manager.predictionsCorrection());
    calls.push_back(call("predictionsCorrection", seen));
  }
  void textReplacementManagerDidUpdateSuggestedCorrection(
      TextReplacementManager& manager) override {
    Records seen;
    if (manager.suggestedCorrectionForSelectedText()) {
      seen.push_back(*manager.suggestedCorrectionForSelectedText());
    }
    calls.push_back(call("suggestedCorrection", seen));
  }

  std::vector<std::string> operations() const {
    std::vector<std::string> out;
    for (const auto& c : calls) out.push_back(c.operation);
    return out;
  }

  // Appended on whichever queue the callback arrives and guarded by no lock, so a test reads or
  // clears it only once deliveries from other queues are finished or reach the main thread alone.
  std::vector<Call> calls;

 private:
  // Must be called from within the callback: the thread and the queue it notes are those of its
  // caller.
  static Call call(std::string operation, const Records& list) {
    Call c;
    c.operation = std::move(operation);
    c.onMain = RunLoop::isMainThread();
    c.queue = SerialQueue::current();
    c.listSeen = previousStrings(list);
    return c;
  }
};

class TextReplacementManagerTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // Members are initialised before this body, in the order they are declared: the temporary home
  // exists before the environment is built and outlives it. Keep that order when adding members.
  TextReplacementManagerTest() {
    manager->setDelegate(delegate);
    manager->setScanningTextProxy(proxy);
    // Sets the normal level as the starting point; with nothing stored the level reads as off and
    // no space prediction would be offered.
    setLevel(int64_t{1});
  }

  // An absent value removes the key instead of storing something empty, so the case of a setting
  // that was never written can be produced too.
  void setLevel(std::optional<platform::defaults::Value> value) {
    auto& settings = environment.environment().settings().local();
    if (value) {
      settings.saveObject(*value, foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
    } else {
      settings.removeObject(foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
    }
  }
  // The cast selects the overload above; passing the enumerator itself would call this function
  // again without end. It also relies on the enumerators having the numbers that the setting
  // stores.
  void setLevel(Level level) { setLevel(static_cast<int64_t>(level)); }

  UserDictionaryStore& dictionary() { return *userDictionaryStore(environment.environment()); }

  // The host text and the word at the cursor: `before` ends with `word`.
  void typing(const std::string& before, const std::string& word, const std::string& after = "") {
    proxy->before = before;
    proxy->after = after;
    // Counted in characters, as positions are. "teh" gives the range -3..<0, which ends at the
    // cursor.
    const int64_t n = keyboardkit::length(word);
    proxy->word = CurrentWord{word, range(-n, 0)};
  }

  // Drains the queues before returning, so that a test can read the stored list on its next line.
  // The update also passes the dictionary filter and clears the last applied replacement.
  void predict(Records records) {
    manager->updatePredictions(std::move(records));
    runUntilIdle();
  }

  platform::files::testing::TemporaryHome home{"org.stilora.text-replacement-manager-tests"};
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<testing::FakeTextEngineContext> proxy =
      std::make_shared<testing::FakeTextEngineContext>();
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  // The lists are, in order, profanity, abbreviations and known words. "Known" is capitalised on
  // purpose for the filter test, which offers "known" and expects it to be dropped.
  std::shared_ptr<TextReplacementManager> manager = std::make_shared<TextReplacementManager>(
      std::vector<std::string>{"darn"}, std::vector<std::string>{"etc"},
      std::vector<std::string>{"Known"});
};

// The setting is changed between calls and no object is rebuilt, so a level cached at first use
// would fail from the second row on.
TEST_F(TextReplacementManagerTest, AutocompletionLevelIsReadAtEachUse) {
  using platform::defaults::Value;
  // A number outside the known levels, such as 7, counts as normal. A string is not converted, so
  // "2" reads as off, the same as no value at all.
  const struct {
    std::optional<Value> stored;
    Level level;
  } cases[] = {
      {Value(int64_t{0}), Level::off},
      {Value(int64_t{1}), Level::normal},
      {Value(int64_t{2}), Level::aggressive},
      {Value(int64_t{7}), Level::normal},
      {Value("2"), Level::off},
      {std::nullopt, Level::off},
  };
  for (const auto& c : cases) {
    setLevel(c.stored);
    EXPECT_EQ(currentAutocompletionLevel(), c.level) << (c.stored ? "stored" : "nothing");
  }
}

// A record is dropped when its old text is a user word, a lexicon word or a known word, whatever
// the capitals: "Hello" meets "hello", "OMW" meets "omw" and "known" meets "Known". The two
// survivors must keep their order.
TEST_F(TextReplacementManagerTest, DictionaryFilterOfEveryUpdate) {
  dictionary().addUserWord("hello");
  dictionary().setLexiconWords({"omw"});
  const Records offered = {
      record({.previous = "Hello", .next = "Hello!"}),  record({.previous = "keep1", .next = "a"}),
      record({.previous = "OMW", .next = "on my way"}), record({.previous = "known", .next = "b"}),
      record({.previous = "keep2", .next = "c"}),
  };
  // The predictions correction is a single slot, so its survivors are gathered here while the
  // records are offered one after another.
  std::vector<std::string> kept;
  const struct {
    const char* name;
    std::function<void(std::optional<Records>)> update;
    std::function<std::vector<std::string>()> stored;
    // Where this is false the test makes no statement about the last applied replacement.
    bool clearsLastApplied;
  } operations[] = {
      {"updatePredictions", [&](auto records) { manager->updatePredictions(std::move(records)); },
       [&] { return previousStrings(manager->predictions()); }, true},
      {"updateCorrections",
       [&](auto records) { manager->updateCorrections(std::move(records), false); },
       [&] { return previousStrings(manager->corrections()); }, true},
      {"updatePredictionsCorrection",
       [&](std::optional<Records> records) {
         // One record at a time: the survivors are those it keeps.
         if (!records) return manager->updatePredictionsCorrection(std::nullopt);
         for (auto& r : *records) {
           manager->updatePredictionsCorrection(r);
           // A filtered record has to empty the slot. If the earlier record stayed, "OMW" offered
           // after "keep1" would wrongly be counted as a survivor.
           if (manager->predictionsCorrection()) kept.push_back(r.previousString);
         }
       },
       [&] { return kept; }, false},
  };
  for (const auto& op : operations) {
    SCOPED_TRACE(op.name);
    kept.clear();
    // Puts a last applied replacement in place, so that its absence after the update shows that
    // the update cleared it.
    manager->apply(record({.lower = 0, .upper = 1, .previous = "x", .next = "y"}));
    op.update(offered);
    runUntilIdle();
    EXPECT_EQ(op.stored(), (std::vector<std::string>{"keep1", "keep2"}));
    if (op.clearsLastApplied) {
      EXPECT_FALSE(manager->lastAppliedReplacement());
    }

    // Without this the survivors of the first half would still be listed, and the check for an
    // empty result would fail for the single-slot operation.
    kept.clear();
    op.update(std::nullopt);
    runUntilIdle();
    EXPECT_TRUE(op.stored().empty());
  }
  // The gathered list is empty by itself after the clear, so the slot of the manager is checked
  // here directly.
  EXPECT_FALSE(manager->predictionsCorrection());
}

// A setter puts a new list in place and leaves the old one untouched, so a reader that already
// holds a list can go on using it. The thread test further down leans on this.
TEST_F(TextReplacementManagerTest, WordListsAreReplacedWhole) {
  manager->setKnownWords({"teh"});
  auto taken = manager->knownWords();
  manager->setKnownWords({"other"});
  EXPECT_EQ(*taken, std::vector<std::string>{"teh"});
  EXPECT_EQ(*manager->knownWords(), std::vector<std::string>{"other"});
  EXPECT_EQ(*manager->profanityList(), std::vector<std::string>{"darn"});
  // The filter goes by the newest list: "TEH" survives because "teh" is no longer known, while
  // "Other" is dropped.
  predict({record({.previous = "TEH", .next = "the"}), record({.previous = "Other", .next = "x"})});
  EXPECT_EQ(previousStrings(manager->predictions()), std::vector<std::string>{"TEH"});
}

// The score a prediction must exceed depends on the current word: lowest for one misspelled word,
// higher for two, highest for a word that is spelled correctly. The aggressive level lowers each
// of the three limits.
TEST_F(TextReplacementManagerTest, SpacePredictionThresholds) {
  const struct {
    const char* word;
    const char* before;
    const char* next;
    float normal;
    float aggressive;
  } words[] = {
      {"teh", "I said teh", "the", 0.25f, 0.05f},                   // misspelled, one word
      {"tehh wrld", "I said tehh wrld", "the world", 0.75f, 0.5f},  // misspelled, two words
      {"house", "I said house", "houses", 0.95f, 0.75f},            // spelled correctly
  };
  for (const auto& w : words) {
    typing(w.before, w.word);
    for (Level level : {Level::off, Level::normal, Level::aggressive}) {
      setLevel(level);
      // At the off level no score is enough; the normal limit is used there merely to pick scores
      // to try.
      const float t = level == Level::aggressive ? w.aggressive : w.normal;
      // Tries just below, exactly at and just above the limit. For "teh" at normal, 0.24 and 0.25
      // are refused and 0.26 is offered, so the comparison is strict.
      for (float score : {t - 0.01f, t, t + 0.01f}) {
        SCOPED_TRACE(std::string(w.word) + " level " + std::to_string(static_cast<int>(level)) +
                     " score " + std::to_string(score));
        predict({record({.previous = w.word, .next = w.next, .score = score})});
        const bool expected = level != Level::off && score > t;
        EXPECT_EQ(manager->spacePrediction("", "en").has_value(), expected);
      }
    }
  }
  // The loop ends at the aggressive level, so the level has to be set again before the normal
  // limit is tried.
  setLevel(Level::normal);
  typing("I said teh", "teh");
  predict({record({.previous = "teh", .next = "the", .score = 0.26f})});
  EXPECT_TRUE(manager->spacePrediction("", "en"));
  predict({record({.previous = "teh", .next = "the", .score = 0.24f})});
  EXPECT_FALSE(manager->spacePrediction("", "en"));
  setLevel(Level::aggressive);
  // A missing score is not treated as a high one: even the limit of 0.05 is not passed.
  predict({record({.previous = "teh", .next = "the", .score = std::nullopt})});
  EXPECT_FALSE(manager->spacePrediction("", "en"));
}

// Each row starts from a state in which "the" is offered for "teh" and changes one thing, so a
// refusal can be traced to that one gate.
TEST_F(TextReplacementManagerTest, SpacePredictionGates) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool offered;
  };
  const Case cases[] = {
      {"all gates open", [] {}, true},
      {"text after begins with a space", [&] { proxy->after = " more"; }, true},
      {"text before ends with a space", [&] { proxy->before = "I said teh "; }, false},
      {"text after begins with a letter", [&] { proxy->after = "x"; }, false},
      {"new text ends with a comma",
       [&] { predict({record({.previous = "teh", .next = "the,", .score = 0.9f})}); }, false},
      {"new text ends with a comma and space",
       [&] { predict({record({.previous = "teh", .next = "the, ", .score = 0.9f})}); }, false},
      {"old text begins with @",
       [&] { predict({record({.previous = "@teh", .next = "the", .score = 0.9f})}); }, false},
      {"a lexicon shortcut is the word",
       [&] {
         // A shortcut equal to the word being typed blocks the prediction; the next row shows that
         // an unrelated shortcut does not.
         manager->setLexicon(platform::host::Lexicon{{platform::host::LexiconEntry{"teh", "the"}}});
       },
       false},
      {"another lexicon shortcut",
       [&] {
         manager->setLexicon(
             platform::host::Lexicon{{platform::host::LexiconEntry{"omw", "on my way"}}});
       },
       true},
      {"the word is in the user dictionary", [&] { dictionary().addUserWord("TEH"); }, false},
      {"context of the current text",
       [&] {
         // This context equals the text in front of the cursor, so the prediction was made for
         // what is there now.
         predict({record({.previous = "teh",
                          .next = "the",
                          .score = 0.9f,
                          .context = SharedText("I said teh")})});
       },
       true},
      {"context of another text",
       [&] {
         // One extra character makes the context that of another text, and the prediction counts
         // as out of date.
         predict({record({.previous = "teh",
                          .next = "the",
                          .score = 0.9f,
                          .context = SharedText("I said teh!")})});
       },
       false},
      {"no proxy", [&] { manager->setScanningTextProxy(nullptr); }, false},
      {"no predictions", [&] { predict({}); }, false},
      {"no current word", [&] { proxy->word.reset(); }, false},
      {"no prediction input", [&] { proxy->before = "I said teh."; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before predict: a "TEH" left over from the dictionary row would make the update
    // filter drop "teh", and the later rows would start without a prediction.
    dictionary().removeAllWords();
    manager->setLexicon(std::nullopt);
    // Undoes the row that takes the proxy away. The typing call after it restores the word and the
    // text on both sides of the cursor.
    manager->setScanningTextProxy(proxy);
    typing("I said teh", "teh");
    predict({record({.previous = "teh", .next = "the", .score = 0.9f})});
    // Runs after the prediction is stored. In the dictionary row the record has therefore already
    // passed the update filter, and the refusal must come from a check made when the space
    // prediction is asked for.
    c.change();
    EXPECT_EQ(manager->spacePrediction("", "en").has_value(), c.offered);
  }
  typing("I said teh", "teh");
  // Cleared after the loop, so the expectation covers one call: the characters reach the proxy
  // unchanged and are asked for exactly once.
  proxy->allowedCharactersAsked.clear();
  manager->spacePrediction("'-", "en");
  EXPECT_EQ(proxy->allowedCharactersAsked, std::vector<std::string>{"'-"});
}

// Two groups of rules: the shape of the word or the type of the prediction can refuse a high
// score, and a pure fix of case or of an abbreviation's full stop is offered with no score to
// speak of.
TEST_F(TextReplacementManagerTest, SpacePredictionWordShapesAndCaseFixes) {
  // Several rows come in pairs that differ in level alone. Capitals, a capitalised word in
  // mid-text and quotes hold a prediction back at normal but not at aggressive, while "Paris" as
  // the first word passes at normal, since a capital is expected there.
  const struct {
    const char* name;
    Level level;
    const char* before;
    const char* word;
    // The scores are chosen at the extremes. 0.99 exceeds even the highest limit of 0.95, so a
    // refusal is due to type or shape; 0.0 exceeds none, so an offer is due to the fix itself, as
    // with "berlin" to "Berlin" but not "Bern".
    Spec prediction;
    bool offered;
  } cases[] = {
      {"local prediction at normal",
       Level::normal,
       "I said teh",
       "teh",
       {.previous = "teh", .next = "the", .type = Type::localPrediction(), .score = 0.99f},
       false},
      {"local prediction at aggressive",
       Level::aggressive,
       "I said teh",
       "teh",
       {.previous = "teh", .next = "the", .type = Type::localPrediction(), .score = 0.99f},
       true},
      {"placeholder at aggressive",
       Level::aggressive,
       "I said teh",
       "teh",
       {.previous = "teh", .next = "the", .type = Type::predictionPlaceholder(), .score = 0.99f},
       false},
      {"no type",
       Level::aggressive,
       "I said teh",
       "teh",
       {.previous = "teh", .next = "the", .type = std::nullopt, .score = 0.99f},
       false},
      {"all capitals at normal",
       Level::normal,
       "I like NASA",
       "NASA",
       {.previous = "NASA", .next = "NASA's", .score = 0.99f},
       false},
      {"all capitals at aggressive",
       Level::aggressive,
       "I like NASA",
       "NASA",
       {.previous = "NASA", .next = "NASA's", .score = 0.99f},
       true},
      {"capitalised mid-text at normal",
       Level::normal,
       "I love Paris",
       "Paris",
       {.previous = "Paris", .next = "Parisian", .score = 0.99f},
       false},
      {"capitalised mid-text at aggressive",
       Level::aggressive,
       "I love Paris",
       "Paris",
       {.previous = "Paris", .next = "Parisian", .score = 0.99f},
       true},
      {"capitalised first word at normal",
       Level::normal,
       "Paris",
       "Paris",
       {.previous = "Paris", .next = "Parisian", .score = 0.99f},
       true},
      {"quoted word at normal",
       Level::normal,
       "say \"hello\"",
       "\"hello\"",
       {.previous = "\"hello\"", .next = "\"hello\" there", .score = 0.99f},
       false},
      {"quoted word at aggressive",
       Level::aggressive,
       "say \"hello\"",
       "\"hello\"",
       {.previous = "\"hello\"", .next = "\"hello\" there", .score = 0.99f},
       true},
      {"abbreviation by score",
       Level::aggressive,
       "and so on etc",
       "etc",
       {.previous = "etc", .next = "etcetera", .score = 0.99f},
       false},
      {"abbreviation punctuated (C1)",
       Level::normal,
       "and so on etc",
       "etc",
       {.previous = "etc", .next = "etc.", .score = 0.0f},
       true},
      {"case fix of the word (C1)",
       Level::normal,
       "I live in berlin",
       "berlin",
       {.previous = "berlin", .next = "Berlin", .score = 0.0f},
       true},
      {"case fix at off",
       Level::off,
       "I live in berlin",
       "berlin",
       {.previous = "berlin", .next = "Berlin", .score = 0.0f},
       false},
      {"case fix of the whole input (C2)",
       Level::normal,
       "i am here",
       "here",
       {.previous = "i am here", .next = "I am here", .score = 0.0f},
       true},
      {"no fix, no score",
       Level::normal,
       "I live in berlin",
       "berlin",
       {.previous = "berlin", .next = "Bern", .score = 0.0f},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setLevel(c.level);
    typing(c.before, c.word);
    predict({record(c.prediction)});
    auto answer = manager->spacePrediction("\"", "en");
    EXPECT_EQ(answer.has_value(), c.offered);
    if (answer) {
      // The offered text comes back as it was stored, with the case and punctuation it had in the
      // prediction.
      EXPECT_EQ(answer->newString, c.prediction.next);
    }
  }
}

// Corrections are split by their type: "M:PUNCT" and "U:PUNCT" count as punctuation, while
// "R:SPELL", a local correction and a server correction without a detail do not.
TEST_F(TextReplacementManagerTest, ErrorsAndWarnings) {
  // These new texts are what the first flag compares against: with it set, a correction that would
  // produce the same text as a prediction is left out.
  predict({record({.previous = "x", .next = " the ", .type = Type::localPrediction()}),
           record({.previous = "y", .next = "a\n", .type = Type::localPrediction()})});
  // The start positions are deliberately out of order (9, 3, 3, 0, 3), so that stored order and
  // sorted order give different results below.
  manager->updateCorrections(
      Records{
          record({.lower = 9,
                  .upper = 10,
                  .previous = "punct",
                  .next = ",",
                  .type = Type::serverCorrection("M:PUNCT")}),
          record({.lower = 3,
                  .upper = 4,
                  .previous = "spell",
                  .next = "spelt",
                  .type = Type::serverCorrection("R:SPELL")}),
          record({.lower = 3,
                  .upper = 5,
                  .previous = "local",
                  .next = "the",
                  .type = Type::localCorrection()}),
          record({.lower = 0,
                  .upper = 2,
                  .previous = "untyped",
                  .next = "a",
                  .type = Type::serverCorrection()}),
          record({.lower = 3,
                  .upper = 3,
                  .previous = "",
                  .next = "a\n",
                  .type = Type::serverCorrection("U:PUNCT")}),
      },
      false);
  // Without the second flag the stored order is kept: "punct" at 9 comes before the empty text at
  // 3.
  EXPECT_EQ(previousStrings(manager->punctuationCorrections(false, false)),
            (std::vector<std::string>{"punct", ""}));
  EXPECT_EQ(previousStrings(manager->nonPunctuationCorrections(false, false)),
            (std::vector<std::string>{"spell", "local", "untyped"}));
  // " the " trimmed matches "the"; "a\n" keeps its line break and matches
  // only "a\n", never "a".
  EXPECT_EQ(previousStrings(manager->nonPunctuationCorrections(true, false)),
            (std::vector<std::string>{"spell", "untyped"}));
  EXPECT_EQ(previousStrings(manager->punctuationCorrections(true, false)),
            (std::vector<std::string>{"punct"}));
  // Stable: "spell", "local" and "" start at 3 and keep their order.
  EXPECT_EQ(previousStrings(manager->correctionsList(false, true)),
            (std::vector<std::string>{"untyped", "spell", "local", "", "punct"}));
}

// Follows one replacement through both lists. "teh" becomes "there", so a record behind it moves
// by 5 - 3 = 2 characters, one in front stays, and one on the replaced range is removed.
TEST_F(TextReplacementManagerTest, ApplyMovesRemovesAndNotifies) {
  // "I saw teh cat and teh dog": R replaces "teh" at 6..<9.
  const SharedText text("I saw teh cat and teh dog");
  const TextReplacement applied =
      record({.lower = 6, .upper = 9, .previous = "teh", .next = "there", .context = text});
  // The first record shares its range with the replacement and must go even though its context
  // differs. The second "teh", at 18..<21, must stay, which shows that records are matched by
  // place and not by their text.
  manager->updateCorrections(
      Records{record({.lower = 6,
                      .upper = 9,
                      .previous = "teh",
                      .next = "there",
                      .type = Type::serverCorrection("R:SPELL"),
                      .context = SharedText("other")}),
              record({.lower = 18, .upper = 21, .previous = "teh", .next = "the", .context = text}),
              record({.lower = 0, .upper = 1, .previous = "I", .next = "We", .context = text}),
              record({.lower = 10,
                      .upper = 13,
                      .previous = "cat",
                      .next = "cats",
                      .context = SharedText("short")})},
      false);
  predict({record({.lower = 6,
                   .upper = 9,
                   .previous = "teh",
                   .next = "there",
                   .type = Type::localPrediction()}),
           record({.lower = 22,
                   .upper = 25,
                   .previous = "dog",
                   .next = "dogs",
                   .type = Type::localPrediction()})});
  // Storing the lists has already notified the delegate; clearing leaves just the calls made by
  // apply.
  delegate->calls.clear();
  // Moves the virtual clock away from its starting value, so the time noted by apply is distinct
  // from that of the setup.
  advance(3);
  manager->apply(applied);

  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(manager->corrections().size(), 3u);
  const auto& moved = manager->corrections()[0];
  EXPECT_EQ(moved.previousRange, range(20, 23));
  EXPECT_EQ(moved.context, std::string_view("I saw there cat and teh dog"));
  // The moved range and the rewritten context have to agree: cutting 20..<23 out of the new text
  // must give the old text again.
  EXPECT_EQ(textAt(moved.context->str(), moved.previousRange), "teh");
  EXPECT_EQ(manager->corrections()[1].previousRange, range(0, 1));
  // The replaced range lies outside "short": its context is emptied.
  EXPECT_EQ(manager->corrections()[2].previousRange, range(12, 15));
  EXPECT_EQ(manager->corrections()[2].context, std::string_view(""));
  ASSERT_EQ(manager->predictions().size(), 1u);
  EXPECT_EQ(manager->predictions()[0].previousRange, range(24, 27));

  ASSERT_TRUE(manager->lastAppliedReplacement());
  EXPECT_EQ(manager->lastAppliedReplacement()->context,
            std::string_view("I saw there cat and teh dog"));
  EXPECT_EQ(manager->lastAppliedReplacementAt(), platform::dispatch::Clock::current().wallNow());

  ASSERT_EQ(delegate->operations(), (std::vector<std::string>{"corrections", "predictions"}));
  EXPECT_FALSE(delegate->calls[0].pendingCheck);
  EXPECT_EQ(delegate->calls[0].listSeen.size(), 3u);
  // Predictions are announced with a delay after an apply, unlike after an ordinary update.
  EXPECT_EQ(delegate->calls[1].delay, 0.5);

  // A record without context stays without; a user interaction leaves the
  // time of the last applied replacement as it was.
  const auto before = manager->lastAppliedReplacementAt();
  // Without this step the clock would read the same as before, and a time wrongly updated by the
  // user interaction would go unnoticed.
  advance(2);
  manager->apply(record(
      {.lower = 0, .upper = 1, .previous = "I", .next = "We", .type = Type::userInteraction()}));
  EXPECT_EQ(manager->lastAppliedReplacementAt(), before);
  EXPECT_FALSE(manager->lastAppliedReplacement()->context);
  // "I" to "We" adds one character in front, so the record that the first apply left at 20..<23 is
  // now at 21..<24.
  EXPECT_EQ(manager->corrections()[0].previousRange, range(21, 24));

  // Beyond the end of its context: the stored context is emptied.
  manager->apply(record(
      {.lower = 40, .upper = 41, .previous = "x", .next = "y", .context = SharedText("short")}));
  EXPECT_EQ(manager->lastAppliedReplacement()->context, std::string_view(""));
}

// Tables the rule for one record and one replacement: touching ends are fine, an overlap drops the
// record. When the two use different anchors, the cursor position in known text is needed to
// compare them, and without it the record is dropped.
TEST_F(TextReplacementManagerTest, ApplyDropsWhatItCannotPlace) {
  // R: 4..<7 "teh" -> "there" (d = 2) in known-text coordinates.
  const TextReplacement applied =
      record({.lower = 4, .upper = 7, .previous = "teh", .next = "there"});
  // An empty range has both its ends at 4, so the touching rule needs a decision here: a record
  // starting there is pushed back by 2 and a record ending there stays.
  const TextReplacement insertion = record({.lower = 4, .upper = 4, .previous = "", .next = "ab"});
  // Typed "teh" replaced by "there" at the cursor.
  const TextReplacement atCursor = record({.lower = -3,
                                           .upper = 0,
                                           .previous = "teh",
                                           .next = "there",
                                           .type = Type::localPrediction(),
                                           .anchor = Anchor::relativeToCursor});
  // The same edit placed behind the cursor, at 0..<3. The cursor does not move with it, so cursor
  // distances behind the edit change and those in front do not.
  TextReplacement afterCursor = atCursor;
  afterCursor.previousRange = range(0, 3);
  // Covers one character after the cursor and two before it. Where the cursor ends up is then
  // undecided, so records measured from it cannot be placed.
  TextReplacement aroundCursor = atCursor;
  aroundCursor.previousRange = range(-2, 1);
  const struct {
    const char* name;
    TextReplacement applied;
    Spec other;
    // Where the proxy reports the cursor at the time of apply, which is after the edit. With the
    // correction at 4..<7, a cursor at 2 stood in front of the edit and did not move, so a record
    // at -2..<0 lies at 0..<2 in known text and stays.
    std::optional<int64_t> cursorNow;
    // Empty when the record must be dropped. The range is given in the record's own anchor, which
    // apply does not convert.
    std::optional<Range<CharacterPosition>> after;
  } cases[] = {
      {"starting inside R",
       applied,
       {.lower = 5, .upper = 6, .previous = "e", .next = "a"},
       std::nullopt,
       std::nullopt},
      {"ending inside R",
       applied,
       {.lower = 2, .upper = 5, .previous = "abt", .next = "a"},
       std::nullopt,
       std::nullopt},
      {"covering R",
       applied,
       {.lower = 3, .upper = 8, .previous = " teh ", .next = "a"},
       std::nullopt,
       std::nullopt},
      {"ending at R's start",
       applied,
       {.lower = 2, .upper = 4, .previous = "ab", .next = "a"},
       std::nullopt,
       range(2, 4)},
      {"starting at R's end",
       applied,
       {.lower = 7, .upper = 9, .previous = "ab", .next = "a"},
       std::nullopt,
       range(9, 11)},
      {"an insertion R at p moves a record starting at p",
       insertion,
       {.lower = 4, .upper = 6, .previous = "cd", .next = "x"},
       std::nullopt,
       range(6, 8)},
      {"an insertion R at p keeps a record ending at p",
       insertion,
       {.lower = 2, .upper = 4, .previous = "cd", .next = "x"},
       std::nullopt,
       range(2, 4)},
      // The cursor now stands at 12, after "there" (d = 2) of a prediction
      // that ended at the cursor (10 before it): 7..<10 "teh" in known text.
      {"a known-text record behind a cursor prediction, cursor known",
       atCursor,
       {.lower = 14, .upper = 17, .previous = "abc", .next = "x"},
       12,
       range(16, 19)},
      {"a known-text record in front of a cursor prediction, cursor known",
       atCursor,
       {.lower = 0, .upper = 3, .previous = "abc", .next = "x"},
       12,
       range(0, 3)},
      {"a known-text record inside a cursor prediction, cursor known",
       atCursor,
       {.lower = 8, .upper = 9, .previous = "e", .next = "x"},
       12,
       std::nullopt},
      {"a known-text record behind a cursor prediction, cursor unknown",
       atCursor,
       {.lower = 14, .upper = 17, .previous = "abc", .next = "x"},
       std::nullopt,
       std::nullopt},
      // A correction at 4..<7 before the cursor (then at 20, now at 22): a
      // cursor record 2..<4 after the cursor stays 2..<4 from the cursor.
      {"a cursor record behind a known-text correction, cursor known",
       applied,
       {.lower = 2, .upper = 4, .previous = "ab", .next = "x", .anchor = Anchor::relativeToCursor},
       22,
       range(2, 4)},
      {"a cursor record in front of a known-text correction, cursor known",
       applied,
       {.lower = -2, .upper = 0, .previous = "ab", .next = "x", .anchor = Anchor::relativeToCursor},
       2,
       range(-2, 0)},
      // "I saw teh|": the cursor moves with the edit to "I saw there|".
      {"an insertion at the cursor stays at the cursor",
       atCursor,
       {.lower = 0, .upper = 0, .previous = "", .next = ".", .anchor = Anchor::relativeToCursor},
       std::nullopt,
       range(0, 0)},
      {"a cursor record in front of a cursor replacement moves back by d",
       atCursor,
       {.lower = -7,
        .upper = -4,
        .previous = "saw",
        .next = "see",
        .anchor = Anchor::relativeToCursor},
       std::nullopt,
       range(-9, -6)},
      {"a cursor record overlapping a cursor replacement",
       atCursor,
       {.lower = -4,
        .upper = -2,
        .previous = " t",
        .next = "x",
        .anchor = Anchor::relativeToCursor},
       std::nullopt,
       std::nullopt},
      // "|teh cat": replaced behind the cursor, which stays.
      {"a cursor record behind a replacement after the cursor moves by d",
       afterCursor,
       {.lower = 4,
        .upper = 7,
        .previous = "cat",
        .next = "cats",
        .anchor = Anchor::relativeToCursor},
       std::nullopt,
       range(6, 9)},
      {"a cursor record in front of a replacement after the cursor stays",
       afterCursor,
       {.lower = -2, .upper = 0, .previous = "ab", .next = "x", .anchor = Anchor::relativeToCursor},
       std::nullopt,
       range(-2, 0)},
      {"the cursor inside a cursor replacement: where it went is not known",
       aroundCursor,
       {.lower = -7,
        .upper = -4,
        .previous = "saw",
        .next = "see",
        .anchor = Anchor::relativeToCursor},
       std::nullopt,
       std::nullopt},
      {"a local-context record after a known-text correction",
       applied,
       {.lower = 9,
        .upper = 10,
        .previous = "a",
        .next = "x",
        .anchor = Anchor::relativeToLocalContext},
       22,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for each row, also when absent, because the proxy is shared and would otherwise keep
    // the cursor of the row before.
    proxy->knownTextCursor =
        c.cursorNow ? std::optional(CursorPosition(*c.cursorNow)) : std::nullopt;
    Spec other = c.other;
    // Gives each record a context, so that the last check can tell a context that was kept, even
    // if emptied, from one that was taken away.
    other.context = SharedText("some context of the record");
    manager->updateCorrections(Records{record(other)}, false);
    manager->apply(c.applied);
    if (!c.after) {
      EXPECT_TRUE(manager->corrections().empty());
      continue;
    }
    ASSERT_EQ(manager->corrections().size(), 1u);
    EXPECT_EQ(manager->corrections()[0].previousRange, *c.after);
    // Another anchor's record loses its context.
    EXPECT_EQ(manager->corrections()[0].context.has_value(),
              other.anchor == c.applied.replacementAnchor);
  }
}

// Random records of both anchors over a random text with a cursor in it,
// random replacements applied to a copy of the text (the cursor moving with
// an edit in front of it): whatever survives still finds its old text at its
// range in the new text, and in its context where it keeps one.
TEST_F(TextReplacementManagerTest, SurvivorsStillHoldTheirTextAfterEveryApply) {
  // The seed is fixed, and the numbers are reduced with % instead of a library distribution, whose
  // results may differ between implementations. A failing round can therefore be repeated.
  std::mt19937 random(20);
  // Every other round ASCII only, where characters are bytes.
  const std::vector<std::string> unicode = {"a", "b", "é", " ", "ß", "👍🏽", "x", "\n"};
  const std::vector<std::string> ascii = {"a", "b", " ", "x", "\n", "."};
  // A pointer, so that the lambda that captures it by reference follows the switch made at the
  // start of each round.
  const std::vector<std::string>* alphabet = &unicode;
  // Can return an empty text, which as a new text makes the replacement a deletion.
  auto randomText = [&](std::size_t max) {
    std::string out;
    for (std::size_t n = random() % (max + 1); n > 0; --n)
      out += (*alphabet)[random() % alphabet->size()];
    return out;
  };
  // Both ends may equal the length, so empty ranges, which are insertions, occur as well, also at
  // the end of the text. The + 1 keeps the divisor above zero when the text is empty.
  auto randomRange = [&](int64_t length) {
    int64_t a = static_cast<int64_t>(random() % (length + 1));
    int64_t b = static_cast<int64_t>(random() % (length + 1));
    return range(std::min(a, b), std::max(a, b));
  };
  // Index 0 counts known-text records and index 1 cursor records.
  std::size_t checked[2] = {0, 0};  // survivors seen per anchor
  for (int round = 0; round < 300; ++round) {
    alphabet = round % 2 == 0 ? &unicode : &ascii;
    std::string text = randomText(30);
    int64_t cursor = static_cast<int64_t>(random() % (keyboardkit::length(text) + 1));
    // A record at a random place of the text as it is now; the cursor never
    // stands inside the text it replaces, as when it is applied.
    auto makeRecord = [&](Type type) {
      Range<CharacterPosition> at = randomRange(keyboardkit::length(text));
      // Draws again while the cursor is strictly inside. An empty range is accepted wherever it
      // lies, so an acceptable range exists for any text and cursor.
      while (at.lowerBound().rawValue < cursor && cursor < at.upperBound().rawValue)
        at = randomRange(keyboardkit::length(text));
      const bool fromCursor = random() % 2 == 0;
      // The range was drawn within the text, so there is a value to take.
      const std::string previous = *textAt(text, at);
      if (!fromCursor) {
        return TextReplacement(at, Anchor::relativeToKnownText, previous, randomText(4), type, 0.5f,
                               SharedText(text));
      }
      // Stored as a distance from the cursor: with the cursor at 5, characters 7..<9 become 2..<4.
      // The cursor position is passed along, since the context alone does not say where the
      // distance starts.
      return TextReplacement(at.rangeOffset(-cursor), Anchor::relativeToCursor, previous,
                             randomText(4), type, 0.5f, SharedText(text), CursorPosition(cursor));
    };
    // Uses the cursor as it is at the time of the call, not as it was when the record was made. It
    // must therefore be asked after the cursor has been moved, which is the order kept below.
    auto knownRange = [&](const TextReplacement& r) {
      return r.replacementAnchor == Anchor::relativeToCursor ? r.previousRange.rangeOffset(cursor)
                                                             : r.previousRange;
    };
    Records corrections;
    Records predictions;
    for (int i = 0; i < 8; ++i)
      corrections.push_back(makeRecord(Type::serverCorrection("R:SPELL")));
    for (int i = 0; i < 3; ++i) predictions.push_back(makeRecord(Type::localPrediction()));
    manager->updateCorrections(corrections, false);
    predict(predictions);
    for (int step = 0; step < 6; ++step) {
      // Apply one of the survivors that the cursor does not stand in, or an
      // edit of its own.
      Records all = manager->corrections();
      all.insert(all.end(), manager->predictions().begin(), manager->predictions().end());
      // Earlier edits can leave the cursor inside a surviving record. Applying such a record would
      // leave the new cursor position undecided, so it is not chosen, though it stays in the
      // manager and is still checked.
      std::erase_if(all, [&](const TextReplacement& r) {
        const auto at = knownRange(r);
        return at.lowerBound().rawValue < cursor && cursor < at.upperBound().rawValue;
      });
      // The test for an empty list comes first, so the choice from the survivors never divides by
      // zero.
      const bool own = all.empty() || random() % 3 == 0;
      const TextReplacement applied =
          own ? makeRecord(Type::localCorrection()) : TextReplacement(all[random() % all.size()]);
      const auto at = knownRange(applied);
      auto bytes = keyboardkit::stringIndexRange(at, text);
      ASSERT_TRUE(bytes);
      // Checks the model before the edit: a record that no longer matches the text would spoil the
      // rounds that follow and hide where the error began.
      ASSERT_EQ(textAt(text, at), applied.previousString);
      text.replace(bytes->lowerBound(), bytes->upperBound() - bytes->lowerBound(),
                   applied.newString);
      // An edit ending at or before the cursor carries it along: with the cursor at 10, "teh" at
      // 7..<10 becoming "there" puts it at 12. An insertion exactly at the cursor leaves the
      // cursor behind the new text.
      if (at.upperBound().rawValue <= cursor) {
        cursor +=
            keyboardkit::length(applied.newString) - keyboardkit::length(applied.previousString);
      }
      // Set before apply, which expects the proxy to report the cursor as it stands after the
      // edit.
      proxy->knownTextCursor = CursorPosition(cursor);
      manager->apply(applied);
      for (const Records* list : {&manager->corrections(), &manager->predictions()}) {
        for (const auto& r : *list) {
          const bool fromCursor = r.replacementAnchor == Anchor::relativeToCursor;
          ++checked[fromCursor];
          EXPECT_EQ(textAt(text, knownRange(r)), r.previousString)
              << "round " << round << " step " << step << (fromCursor ? " cursor" : " known");
          // A record of the other anchor gives up its context when a replacement is applied, so
          // for such a record the check of its place in the text is what remains.
          if (!r.context) continue;
          EXPECT_EQ(r.context, std::string_view(text));
          ASSERT_TRUE(r.rangeInContext());
          // The context is the whole text here, so a place in the context and a place in known
          // text are the same number, for either anchor.
          EXPECT_EQ(*r.rangeInContext(), knownRange(r));
        }
      }
    }
  }
  // Both anchors were put to the test, not only dropped.
  EXPECT_GT(checked[0], 1000u);
  EXPECT_GT(checked[1], 1000u);
}

// Shows two ways of delivery: emoji and ordinary predictions are handed to the main queue, while
// corrections and the predictions correction are reported on the queue that made the call.
TEST_F(TextReplacementManagerTest, DeliveryQueues) {
  SerialQueue& predictions = proxy->predictionsQueue();
  predictions.async([&] {
    manager->setEmojiPredictions(
        {record({.previous = "", .next = "😀", .type = Type::emojiSuggestion()})});
    manager->updatePredictions(Records{record({.previous = "teh", .next = "the"})});
    // Nothing is stored off the main queue.
    EXPECT_TRUE(manager->predictions().empty());
  });
  runUntilIdle();
  // Both updates were made in one block, and the main queue must report them in the same order.
  ASSERT_EQ(delegate->operations(), (std::vector<std::string>{"emojiPredictions", "predictions"}));
  for (const auto& c : delegate->calls) {
    EXPECT_TRUE(c.onMain) << c.operation;
    // One record seen inside the callback means that the list was already stored when the delegate
    // was told.
    EXPECT_EQ(c.listSeen.size(), 1u) << c.operation;
  }
  EXPECT_FALSE(delegate->calls[1].delay.has_value());

  delegate->calls.clear();
  predictions.async([&] {
    // An absent list with the flag set still notifies, so the delegate learns that a check is
    // pending although there is nothing to show.
    manager->updateCorrections(std::nullopt, true);
    manager->updatePredictionsCorrection(record({.previous = "teh", .next = "the"}));
  });
  runUntilIdle();
  ASSERT_EQ(delegate->operations(),
            (std::vector<std::string>{"corrections", "predictionsCorrection"}));
  for (const auto& c : delegate->calls) EXPECT_EQ(c.queue, &predictions) << c.operation;
  EXPECT_TRUE(delegate->calls[0].pendingCheck);

  delegate->calls.clear();
  manager->setSuggestedCorrectionForSelectedText(record({.previous = "teh", .next = "the"}));
  // Checked without draining the queues: this setter calls the delegate before it returns.
  EXPECT_EQ(delegate->operations(), std::vector<std::string>{"suggestedCorrection"});

  // Without a delegate the lists are still kept.
  manager->setDelegate({});
  predict({record({.previous = "a", .next = "b"})});
  manager->updateCorrections(Records{record({.previous = "c", .next = "d"})}, false);
  EXPECT_EQ(previousStrings(manager->predictions()), std::vector<std::string>{"a"});
  EXPECT_EQ(previousStrings(manager->corrections()), std::vector<std::string>{"c"});
}

// Real threads: the predictions queue hands over predictions and reads the
// profanity list while the main thread reads, applies and replaces the word
// lists. Meant for the ThreadSanitizer tree, where a race fails the run.
TEST(TextReplacementManagerThreads, PredictionsQueueAndMainShareTheManager) {
  platform::files::testing::TemporaryHome home{"org.stilora.text-replacement-manager-threads"};
  sharedappkit::testing::ScopedTestEnvironment environment;
  environment.environment().settings().local().saveObject(
      int64_t{2}, foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
  auto proxy = std::make_shared<testing::FakeTextEngineContext>();
  proxy->before = "I said teh";
  proxy->word = CurrentWord{"teh", range(-3, 0)};
  auto manager = std::make_shared<TextReplacementManager>(std::vector<std::string>{"darn"},
                                                          std::vector<std::string>{"etc"},
                                                          std::vector<std::string>{"known"});
  auto delegate = std::make_shared<RecordingDelegate>();
  manager->setDelegate(delegate);
  manager->setScanningTextProxy(proxy);

  constexpr int rounds = 10000;
  // Written on the predictions queue and read on the main thread, hence atomic.
  std::atomic<std::size_t> profanityRead{0};
  SerialQueue& predictions = proxy->predictionsQueue();
  for (int round = 0; round < rounds; ++round) {
    // The manager is captured as a shared pointer, so each queued block keeps it alive, and the
    // round by value, since the loop changes it. The counter is captured by reference; the sync
    // below waits for the blocks before it can go out of scope.
    predictions.async([manager, round, &profanityRead] {
      manager->setEmojiPredictions(
          {record({.previous = "", .next = "😀", .type = Type::emojiSuggestion()})});
      manager->updatePredictions(Records{record({.lower = -3,
                                                 .upper = 0,
                                                 .previous = "teh",
                                                 .next = "the",
                                                 .score = 0.01f * static_cast<float>(round % 100),
                                                 .anchor = Anchor::relativeToCursor}),
                                         record({.previous = "known", .next = "x"})});
      // Takes a list that the main thread may be replacing at the same moment. It holds one word
      // at first and two later, so each block adds at least one.
      profanityRead += manager->profanityList()->size();
    });
    // The answer depends on which update has landed, so it is not checked; the call is there to
    // read the shared state.
    manager->spacePrediction("", "en");
    manager->updateCorrections(Records{record({.lower = 10,
                                               .upper = 12,
                                               .previous = "ab",
                                               .next = "abc",
                                               .type = Type::serverCorrection("R:SPELL")})},
                               false);
    manager->apply(record({.lower = 0, .upper = 1, .previous = "I", .next = "We"}));
    if (round % 16 == 0) {
      // "known" stays in each new list, so the filter goes on dropping the second record of the
      // queue's updates whichever list it meets.
      manager->setKnownWords({"known", std::to_string(round)});
      manager->setProfanityList({"darn", "heck"});
      manager->setAbbrivationsList({"etc", "e.g."});
    }
    // Let the stores of earlier rounds land now and then, while the queue
    // keeps running.
    if (round % 64 == 0) RunLoop::main().runUntil([] { return false; }, 0.0);
  }
  const auto delivered = [&] {
    std::size_t n = 0;
    // Predictions announced by apply carry a delay and are skipped, which leaves exactly one
    // delivery for each round.
    for (const auto& c : delegate->calls) n += c.operation == "predictions" && !c.delay;
    return n;
  };
  // The queue is serial, so this returns after the blocks queued before it have run. What is still
  // open is their delivery on the main thread, which the next line waits for.
  predictions.sync([] {});
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return delivered() == rounds; }, 120));
  // Holds for corrections as well, because in this test they are updated from the main thread.
  for (const auto& c : delegate->calls) EXPECT_TRUE(c.onMain) << c.operation;
  // The loop last turns the run loop in round 9984, so the store of round 9999 lands after the
  // last apply and its cursor record is not dropped by it.
  EXPECT_EQ(previousStrings(manager->predictions()), std::vector<std::string>{"teh"});
  EXPECT_GE(profanityRead.load(), static_cast<std::size_t>(rounds));
}

// Real threads: the predictions queue asks for guesses and completions in a
// loop, through the guess index and through Hunspell's own suggestions,
// while the main thread asks for the space prediction, which checks the
// spelling of the current word. Every answer is the same; meant for the
// ThreadSanitizer tree, where a race fails the run.
TEST(TextReplacementManagerThreads, SpacePredictionWhileThePredictionsQueueGuesses) {
  platform::files::testing::TemporaryHome home{"org.stilora.text-replacement-manager-guessing"};
  sharedappkit::testing::ScopedTestEnvironment environment;
  environment.environment().settings().local().saveObject(
      int64_t{1}, foundationkit::LocalSettingsKey::stiloraAutocompletionLevel);
  auto proxy = std::make_shared<testing::FakeTextEngineContext>();
  proxy->before = "I said teh";
  proxy->word = CurrentWord{"teh", range(-3, 0)};
  auto manager = std::make_shared<TextReplacementManager>(
      std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{});
  manager->setScanningTextProxy(proxy);
  // Called on the main thread and read back by the next statement without running the loop. The
  // score of 0.5 lies between the limits for a misspelled word (0.25) and a correct one (0.95), so
  // the answer depends on the spell checker finding "teh" misspelled each time.
  manager->updatePredictions(Records{record({.lower = -3,
                                             .upper = 0,
                                             .previous = "teh",
                                             .next = "the",
                                             .score = 0.5f,
                                             .anchor = Anchor::relativeToCursor})});
  // Taken before the second thread exists, as the undisturbed answer to compare with.
  const auto expected = manager->spacePrediction("'", "en");
  ASSERT_TRUE(expected);
  std::atomic<bool> done{false};
  std::atomic<int> guessed{0};
  // No assertion that leaves the function may stand between here and the join: destroying a thread
  // that has not been joined ends the program.
  std::thread predictions([&] {
    const std::vector<std::pair<std::string, std::string>> typos = {
        {"recieve", "en"}, {"Strasse", "de"}, {"porqe", "es"}, {"becuase", "en"}};
    // Goes on until the main thread is done and at least eight guesses have come back, so the
    // final count does not depend on which thread is faster.
    for (std::size_t i = 0; !done.load() || guessed.load() < 8; ++i) {
      const auto& [word, language] = typos[i % typos.size()];
      // The byte count serves as the count of UTF-16 units because the typos are plain ASCII. A
      // word with an accent would need a real conversion.
      const platform::spellcheck::Utf16Range whole{0, word.size()};
      auto guesses = sharedTextChecker().guessesForWordRange(whole, word, language);
      // There are four typos, so one turn in four means that this direct call always gets the
      // first of them.
      if (i % 4 == 0) platform::spellcheck::hunspellSuggestions(word, language);
      // Asks for completions of the first three letters, so each typo in the table needs at least
      // three.
      sharedTextChecker().completionsForPartialWordRange({0, 3}, word, language);
      if (guesses && !guesses->empty()) ++guessed;
    }
  });
  int same = 0;
  // Compares the whole answer, including whether there is one, and counts matches so that a
  // failure is reported once instead of up to 2000 times.
  for (int i = 0; i < 2000; ++i) same += manager->spacePrediction("'", "en") == expected;
  // Must come before the join, which would otherwise wait for a loop that has not been told to
  // stop.
  done = true;
  predictions.join();
  EXPECT_EQ(same, 2000);
  EXPECT_GE(guessed.load(), 8);
}

}  // namespace
}  // namespace stilora
