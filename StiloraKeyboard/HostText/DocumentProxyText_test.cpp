/*
 * Exercises DocumentProxyText, and the word and sentence finders of ScanningTextProxy, against a
 * HostTextField that counts reads and cursor units. The fixture prepares a field with a text and a
 * cursor counted in characters, and the tests then compare results, counters and the final cursor.
 * A separate test without the fixture reads from a second thread while the main thread serves its
 * run loop.
 */
#include "StiloraKeyboard/HostText/DocumentProxyText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "StiloraKeyboard/HostText/ScanningTextProxy.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/host/HostTextField.h"

namespace stilora {
namespace {

using platform::host::HostConfig;
using platform::host::HostTextField;

class DocumentProxyTextTest : public platform::dispatch::testing::VirtualTimeTest {
 protected:
  // Lets the work caused by setText finish and then zeroes the counters, so that they hold only
  // what the test itself causes. The caller must keep the field alive as long as the proxy that
  // refers to it.
  std::unique_ptr<HostTextField> field(const std::string& text, std::size_t cursor,
                                       HostConfig config = {}) {
    auto made = std::make_unique<HostTextField>(std::move(config));
    made->setText(text, cursor);
    runUntilIdle();
    made->resetCounters();
    return made;
  }
};

// An empty field answers nothing for the text before the cursor: the raw reader shows that as
// absent, beforeInput as "". The repeated calls still cost one host read per side, which shows
// that an absent answer is cached too.
TEST_F(DocumentProxyTextTest, EachSideIsReadOncePerInvalidation) {
  auto host = field("", 0);
  DocumentProxyText proxy(*host);
  EXPECT_EQ(proxy.beforeInput(), "");
  EXPECT_EQ(proxy.cursorPosition().rawValue, 0);
  EXPECT_EQ(proxy.contents(), "");
  EXPECT_EQ(proxy.rawBeforeInput(), std::nullopt);
  EXPECT_EQ(host->counters().documentContextBeforeInput, 1u);
  EXPECT_EQ(host->counters().documentContextAfterInput, 1u);
  EXPECT_EQ(host->counters().selectedText, 1u);
  proxy.invalidateCachedContext();
  (void)proxy.beforeInput();
  EXPECT_EQ(host->counters().documentContextBeforeInput, 2u);
}

// `units` is what the host was told to move, `landed` the resulting cursor in characters. They
// differ when a character takes several units: the emoji takes 2, the flag 4.
TEST_F(DocumentProxyTextTest, CursorMovesCountCharactersAndMoveByUnits) {
  const struct {
    const char* name;
    std::string text;
    std::size_t cursor;
    int64_t target;
    uint64_t units;
    std::size_t landed;
  } cases[] = {
      // An emoji and two letters: 4 units.
      {"over an emoji", "\U0001F600ab", 0, 3, 4, 3},
      // Two known characters, three beyond the window: one unit each.
      {"beyond the window", "abcdefg", 0, 5, 5, 5},
      {"backwards over a flag", "x\U0001F1E9\U0001F1EA", 2, 1, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    // With a window of 2 the proxy sees just "ab" after the cursor, so the move to 5 is 2 known
    // units plus 3 assumed ones. The name is compared as a std::string because two char pointers
    // would compare addresses.
    config.afterWindow = c.name == std::string("beyond the window") ? 2 : 64;
    auto host = field(c.text, c.cursor, config);
    DocumentProxyText proxy(*host);
    proxy.setCursorPosition(c.target);
    EXPECT_EQ(host->counters().unitsMoved, c.units);
    EXPECT_EQ(host->cursor(), c.landed);
  }
}

// Replaces "two" by "three", which is two characters longer: a cursor behind the range shifts from
// 11 to 13, one inside it lands after the new text at 4 + 5 = 9, and one in front stays.
TEST_F(DocumentProxyTextTest, InsertAtARangePutsTheCursorBack) {
  const struct {
    const char* name;
    std::size_t cursor;
    std::size_t expectedCursor;
  } cases[] = {
      {"before the range", 1, 1},
      {"inside the range", 5, 9},
      {"after the range", 11, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = field("one two six", c.cursor);
    DocumentProxyText proxy(*host);
    proxy.insertText("three", Range<CharacterPosition>(4, 7));
    EXPECT_EQ(host->text(), "one three six");
    EXPECT_EQ(host->cursor(), c.expectedCursor);
  }
}

TEST_F(DocumentProxyTextTest, ContentsReadAndWrite) {
  auto host = field("abc def", 3);
  DocumentProxyText proxy(*host);
  EXPECT_EQ(proxy.contents(Range<CharacterPosition>(4, 7)), "def");
  // The text has 7 characters, so a range ending at 9 gives no value rather than a shortened one.
  EXPECT_EQ(proxy.contents(Range<CharacterPosition>(4, 9)), std::nullopt);
  EXPECT_EQ(proxy.contents(std::nullopt), std::nullopt);
  proxy.setContents("xyz");
  EXPECT_EQ(host->text(), "xyz");
}

// Each "no" wins over a "yes" in the other trait, a secure entry wins over both, and a field that
// answers neither trait is treated as allowing corrections.
TEST_F(DocumentProxyTextTest, AutocorrectionFollowsTheFieldsTraits) {
  using platform::host::AutocorrectionType;
  using platform::host::SpellCheckingType;
  const struct {
    const char* name;
    std::optional<AutocorrectionType> autocorrection;
    std::optional<SpellCheckingType> spellChecking;
    bool secure;
    bool enabled;
  } cases[] = {
      {"defaults", AutocorrectionType::defaultType, SpellCheckingType::defaultType, false, true},
      {"no autocorrection, spell checking on", AutocorrectionType::no, SpellCheckingType::yes,
       false, false},
      {"no spell checking", AutocorrectionType::yes, SpellCheckingType::no, false, false},
      {"nothing answered", std::nullopt, std::nullopt, false, true},
      {"secure entry", AutocorrectionType::yes, SpellCheckingType::yes, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    config.traits.autocorrectionType = c.autocorrection;
    config.traits.spellCheckingType = c.spellChecking;
    config.traits.isSecureTextEntry = c.secure;
    auto host = field("", 0, config);
    EXPECT_EQ(DocumentProxyText(*host).autocorrectionEnabled(), c.enabled);
  }
}

// In these cases currentWord looks both ways from the cursor and stops at an emoji or at
// punctuation that is not allowed, while wordEndingAtCursor goes back to the whitespace and ends
// at the cursor. So "don't" without an allowed apostrophe gives "t" for the first and the whole
// "don't" for the second.
TEST_F(DocumentProxyTextTest, WordFindersAroundEmojiAndPunctuation) {
  const struct {
    const char* name;
    std::string text;
    std::size_t cursor;
    std::string allowed;
    std::optional<std::string> currentWord;
    std::optional<std::string> wordEndingAtCursor;
  } cases[] = {
      {"inside a word", "say hello there", 6, "", "hello", "he"},
      {"right after a space", "say hello", 4, "", "hello", std::nullopt},
      {"after an emoji", "x \U0001F600word", 7, "", "word", "\U0001F600word"},
      {"punctuation stops the walk", "(word", 5, "", "word", "(word"},
      {"allowed punctuation belongs", "don't", 5, "'", "don't", "don't"},
      {"apostrophe not allowed", "don't", 5, "", "t", "don't"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = field(c.text, c.cursor);
    auto proxy = std::make_shared<ScanningTextProxy>(*host);
    const auto word = proxy->currentWord(c.allowed);
    // Only the word's text is compared; the result is mapped to an optional string so that a
    // missing word can be checked as well.
    EXPECT_EQ(word ? std::optional<std::string>(word->word) : std::nullopt, c.currentWord);
    EXPECT_EQ(proxy->wordEndingAtCursor(c.allowed), c.wordEndingAtCursor);
  }
}

// Position 9 in the third text is the start of "three", which still counts as inside a word. Its
// sentence keeps the closing mark but not the space in front. After a finished sentence, with or
// without a trailing space, there is no current sentence.
TEST_F(DocumentProxyTextTest, CursorOutsideWordAndSentenceAtCursor) {
  const struct {
    std::string text;
    std::size_t cursor;
    bool outside;
    std::optional<std::string> sentence;
  } cases[] = {
      {"ab  cd", 3, true, "ab  cd"},
      {"ab cd", 1, false, "ab cd"},
      {"One. Two three! Four", 9, false, "Two three!"},
      {"Hi. ", 4, true, std::nullopt},
      {"Hi.", 3, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " @" + std::to_string(c.cursor));
    auto host = field(c.text, c.cursor);
    auto proxy = std::make_shared<ScanningTextProxy>(*host);
    EXPECT_EQ(proxy->cursorIsOutsideWord("word", ""), c.outside);
    const auto range = proxy->currentSentenceRange();
    std::optional<std::string> sentence;
    if (range) sentence = proxy->textProxy().contents(*range);
    EXPECT_EQ(sentence, c.sentence);
  }
  // An empty field has no current text and so no sentence range either.
  auto host = field("", 0);
  auto proxy = std::make_shared<ScanningTextProxy>(*host);
  EXPECT_EQ(proxy->currentText(), std::nullopt);
  EXPECT_EQ(proxy->currentSentenceRange(), std::nullopt);
}

// A reader on another thread hops to main for the host read; the main
// thread keeps serving its loop meanwhile.
TEST(DocumentProxyTextThreads, OffMainReadsHopToMain) {
  HostTextField host;
  host.setText("hello there", 5);
  DocumentProxyText proxy(host);
  std::atomic<bool> done{false};
  std::string seen;
  // `seen` needs no lock, because main reads it only after join().
  std::thread reader([&] {
    for (int i = 0; i < 50; ++i) seen = proxy.beforeInput() + "|" + proxy.afterInput();
    done = true;
  });
  // Main serves the loop in short slices until the reader is done; a main thread blocked in join()
  // could not answer the reader's hops.
  for (int i = 0; i < 200 && !done; ++i) {
    platform::dispatch::RunLoop::main().runUntil([&] { return done.load(); }, 0.05);
    // Runs on main between two slices, so it cannot collide with a read there, and it makes later
    // reads go to the host again.
    proxy.invalidateCachedContext();
  }
  reader.join();
  EXPECT_TRUE(done);
  EXPECT_EQ(seen, "hello| there");
}

}  // namespace
}  // namespace stilora
