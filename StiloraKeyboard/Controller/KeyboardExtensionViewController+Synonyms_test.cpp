// The synonyms panel inside the keyboard, on the real clock, against a
// local contextual-synonyms server over TLS: the words go out only where
// text may, a chosen synonym replaces exactly its word in the host's field,
// and the panel shows the changed text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/haptics/testing/RecordingHaptics.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/net/testing/TemporaryFolder.h"
#include "platform/net/testing/TestCertificates.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Utf16.h"

namespace stilora {
namespace {

using platform::dispatch::RunLoop;
using platform::host::HostConfig;
using platform::net::testing::LocalServer;
using platform::net::testing::ReceivedRequest;
using platform::net::testing::ScriptedResponse;

// Drives the real controller and panel with a word's round trip: from the host's field to a TLS
// server on this machine, and from the chosen chip back into the field. The constructor prepares
// the lexicon, the server's answer, the configuration and the panel factory, all of which must
// stand before `openPanel` shows the keyboard. The server's handler records each word asked for in
// `asked`, and the tests compare that list with the words they expect. `applyLarge` then acts as
// the user would, and the result is read from the host's own text.
class SynonymsFlowTest : public testing::RealTimeControllerTest {
 protected:
  SynonymsFlowTest() {
    HapticFeedbackManager::setShared(nullptr);
    // The panel builds its pages from the words listed here. "large" is among them because it
    // takes the replaced word's place: the changed sentence must still hold an adjective, or the
    // wait for a reloaded page would never be met.
    std::ofstream(folder.path() / "en.tsv")
        << "big\tAdjective\nold\tAdjective\nhappy\tAdjective\n"
           "small\tAdjective\nquickly\tAdverb\nlarge\tAdjective\n";
    // `start` and `end` count characters, so they are converted to byte offsets before the word is
    // cut out. In "We 🇩🇪🇫🇷 had big plans." the word "big" starts at character 10 but at byte 24.
    // An offset outside the text is recorded as "?", which matches no expected word.
    server.handle("/contextual_synonyms/v1", [this](const ReceivedRequest& request) {
      const auto body = nlohmann::json::parse(request.body);
      const std::string text = body.at("text");
      const auto from = platform::text::byteOffsetOfCharacter(text, body.at("start"));
      const auto to = platform::text::byteOffsetOfCharacter(text, body.at("end"));
      {
        std::lock_guard lock(mutex);
        asked.push_back(from && to ? text.substr(*from, *to - *from) : "?");
      }
      return ScriptedResponse(200, nlohmann::json{{"dialect", body.at("dialect")},
                                                  {"text", text},
                                                  {"total_time", 0.01},
                                                  {"start", body.at("start")},
                                                  {"end", body.at("end")},
                                                  {"result",
                                                   {{{"token", "large"}, {"score", 0.9}},
                                                    {{"token", "huge"}, {"score", 0.4}}}}}
                                       .dump());
    });
    // Built in the constructor's body because the base address comes from the server member.
    // `caFile` points to the test's own authority, so that the server's certificate can be
    // verified.
    config.emplace(folder.path(),
                   nlohmann::json{{"textChecking", {{"base", server.baseUrl()}, {"key", "k"}}},
                                  {"net", {{"caFile", certificates.caFile.string()}}}});
    // The panel classes words with the test's small lexicon.
    platform::ui::Storyboard::registerStoryboard(
        SynonymsDetailViewController::storyboardName,
        [this](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
          // The factory keeps a second reference in `panel`, which is how the tests reach the
          // panel that the controller creates for itself.
          auto made = std::make_shared<SynonymsDetailViewController>();
          made->tagger = std::make_shared<const platform::text::LexicalTagger>(folder.path());
          made->languageCode = [] { return std::string("en"); };
          panel = made;
          return made;
        });
  }
  // The fixture gives up its own reference to the panel first, so that `release()` does not leave
  // the panel held from here.
  ~SynonymsFlowTest() override {
    panel.reset();
    release();
    HapticFeedbackManager::setShared(nullptr);
  }

  std::vector<std::string> received() {
    std::lock_guard lock(mutex);
    return asked;
  }

  // The keyboard over `text`, started, with the synonyms panel open and its
  // first answers in.
  // Where no text may be checked, the keyboard does not scan: only its
  // steps are waited for.
  void openPanel(const std::string& text, HostConfig host = withFullAccess(), bool scanned = true) {
    {
      // Emptied for each opening, so a test that loops over cases sees just the words of the
      // current one.
      std::lock_guard lock(mutex);
      asked.clear();
    }
    panel.reset();
    show(std::move(host), text);
    // `predictionsReady` is set by a job due one second after the predictions are set up, and the
    // full text is known only after the scan. Opening the panel before both would test a keyboard
    // that is still starting.
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
          if (!scanned) return controller->scanningTextProxy()->isIdle();
          return PredictionScheduling::shared().predictionsReady &&
                 controller->scanningTextProxy()->isIdle() &&
                 controller->scanningTextProxy()->knownFullText();
        },
        20));
    controller->showSynonymsDetail();
    ASSERT_TRUE(panel);
    panel->loadViewIfNeeded();
    ASSERT_TRUE(
        RunLoop::main().runUntil([&] { return !controller->synonymsCache()->isWorking(); }, 20));
  }

  // Taps `word` on the first page, then the chip "large", then Apply.
  void applyLarge(const std::string& word) {
    // The word is looked up in the page's text, not in the host's, so this works even when the
    // host's text has changed since the page was built.
    ASSERT_FALSE(panel->sentencesWithAdjectives.empty());
    const auto& page = panel->sentencesWithAdjectives[0];
    const std::size_t at = page->text().find(word);
    ASSERT_NE(at, std::string::npos);
    // `find` gives a byte offset while the page selects in UTF-16 units. For "big" after the two
    // flags, byte 24 becomes unit 16, as each flag takes eight bytes but four units.
    page->selectWord(static_cast<int64_t>(platform::text::utf16OffsetOfByte(page->text(), at)),
                     static_cast<int64_t>(platform::text::utf16Length(page->text())));
    const auto chips = panel->synonymsView.lock();
    // The server sends two synonyms but the view holds three entries, and "large" is the one at
    // index 1.
    ASSERT_EQ(chips->synonyms().size(), 3u);
    chips->select(chips->synonyms()[1], true);
    panel->applyAction();
  }

  platform::net::testing::TemporaryFolder folder;
  // Members are initialised in the order of their declaration: the certificates need the folder,
  // and the server needs the certificates.
  platform::net::testing::TestCertificates certificates =
      platform::net::testing::TestCertificates::create(folder.path() / "ca");
  LocalServer server{{.address = "127.0.0.1",
                      .tls = std::pair(certificates.serverCertificate, certificates.serverKey)}};
  std::optional<foundationkit::testing::ScopedConfiguration> config;
  std::shared_ptr<platform::haptics::testing::RecordingHaptics> hardware =
      std::make_shared<platform::haptics::testing::RecordingHaptics>();
  platform::haptics::ScopedHapticsHardware installed{hardware};
  std::shared_ptr<SynonymsDetailViewController> panel;
  std::mutex mutex;
  // Written by the server's handler and read through `received()`, both under `mutex`.
  std::vector<std::string> asked;
};

TEST_F(SynonymsFlowTest, AChosenSynonymReplacesOnlyItsWordAndThePanelShowsTheNewText) {
  // Most cases put characters of several code units before the word, so that bytes, UTF-16 units
  // and characters disagree. The family emoji is one character, eight units and 18 bytes, which
  // puts "big" at character 2, unit 9 and byte 19. Mixing up two of these counts would replace the
  // wrong stretch.
  struct Case {
    const char* name;
    std::string text;
    const char* word;
    std::string after;
  } cases[] = {
      {"a second sentence", "Hello there.\nWe are happy now.", "happy",
       "Hello there.\nWe are large now."},
      {"two flags before the word", "We 🇩🇪🇫🇷 had big plans.", "big", "We 🇩🇪🇫🇷 had large plans."},
      {"an emoji in an earlier sentence", "I 😀 won. It is big.", "big", "I 😀 won. It is large."},
      {"a family before the word", "👨‍👩‍👧 big day.", "big",
       "👨‍👩‍👧 large day."},
      {"a decomposed é before the word", "Cafe\u0301 is big.", "big", "Cafe\u0301 is large."},
      {"a decomposed é in an earlier sentence", "Cafe\u0301 now. So big.", "big",
       "Cafe\u0301 now. So large."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openPanel(c.text);
    EXPECT_EQ(received(), (std::vector<std::string>{c.word}));
    // Counted before the tap, so the later check demands exactly one haptic for selecting and
    // applying together.
    const std::size_t played = hardware->allPlayed().size();
    applyLarge(c.word);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return app->text() == c.after; }, 20))
        << app->text();
    EXPECT_EQ(hardware->allPlayed().size(), played + 1);
    // The panel reloads with the new text and asks for its words again.
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] {
          return panel->text() == c.after && !panel->sentencesWithAdjectives.empty() &&
                 !controller->synonymsCache()->isWorking();
        },
        20));
    ASSERT_FALSE(panel->sentencesWithAdjectives.empty());
    // The old word is gone from the page as well, which shows that the page was rebuilt and not
    // just the panel's text.
    EXPECT_EQ(panel->sentencesWithAdjectives[0]->text().find(c.word), std::string::npos);
    release();
  }
}

TEST_F(SynonymsFlowTest, TheFirstThreePagesWordsGoOutAndATextChangedMeanwhileIsNotEdited) {
  openPanel("The big dog ran. A small cat sat. The old man slept. It was quickly done.");
  // Four sentences give four pages, but "quickly" on the last one is not asked for, so that page
  // still counts as loading.
  EXPECT_EQ(received(), (std::vector<std::string>{"big", "small", "old"}));
  ASSERT_EQ(panel->sentencesWithAdjectives.size(), 4u);
  EXPECT_FALSE(panel->sentencesWithAdjectives[0]->isLoading());
  EXPECT_TRUE(panel->sentencesWithAdjectives[3]->isLoading());

  // The user rewrites the field before Apply: nothing is replaced.
  app->setText("The bog dog ran. A small cat sat.");
  RunLoop::main().runUntil([&] { return controller->scanningTextProxy()->isIdle(); }, 20);
  // The page still shows "big" although the host now says "bog", so the word can be chosen and
  // applied; the field must nevertheless stay as the user left it.
  applyLarge("big");
  RunLoop::main().runUntil([&] { return controller->scanningTextProxy()->isIdle(); }, 20);
  EXPECT_EQ(app->text(), "The bog dog ran. A small cat sat.");
}

TEST_F(SynonymsFlowTest, NothingLeavesAFieldThatForbidsCheckingOrAKeyboardWithoutFullAccess) {
  struct Case {
    const char* name;
    HostConfig host;
  } cases[] = {
      {"no full access", HostConfig{}},
      {"secure entry",
       [] {
         // Starts from full access, so that the secure field alone can be the reason for the
         // silence.
         HostConfig h = withFullAccess();
         h.traits.isSecureTextEntry = true;
         return h;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openPanel("It is big.", c.host, false);
    ASSERT_EQ(panel->sentencesWithAdjectives.size(), 1u);
    // The page must not wait for an answer that will not come: loading has ended and the
    // placeholder is shown instead.
    EXPECT_FALSE(panel->sentencesWithAdjectives[0]->isLoading());
    EXPECT_EQ(panel->synonymsPlaceholderLabel.lock()->text(), "No internet connection");
    release();
  }
  // The server would have answered; it was never asked.
  EXPECT_TRUE(received().empty());
}

}  // namespace
}  // namespace stilora
