// Sharing a stored transcript as text, JSON in a ZIP archive and a PDF file,
// through a recording share sink; files checked with Info-ZIP and Python.

#include "SharedAppKit/Transcripts/TranscriptSharer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "SharedAppKit/Transcripts/testing/TranscriptFixtures.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/Files.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/testing/RecordingShareSink.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::commandOutput;
using platform::files::testing::runCommand;
using platform::ui::ActivityItem;
using testing::at;
using testing::quoted;
using testing::readFile;
using testing::say;
using testing::start;
using testing::translation;
using translationkit::DialectKey;

// Members are built in this order and destroyed in reverse, so the home folder, the locale, the
// virtual clock and the sink are in place before the store opens and outlast it. The expected
// texts below rely on en_US and UTC.
class TranscriptSharerTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  platform::text::testing::FixedLocaleEnvironment locale{
      platform::text::Locale::fromIdentifier("en_US"), "UTC"};
  platform::dispatch::ScopedVirtualTime time;
  platform::ui::testing::RecordingShareSink sink;
  TranscriptsStore store{std::nullopt, TranscriptsStore::StoreType::sqlite};
  std::shared_ptr<translationkit::DialectDataSource> dialects = testing::dialects();
  std::shared_ptr<platform::ui::ViewController> root =
      std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::View> view = root->view();

  // Runs before the members are destroyed. The open sheet is dismissed and the clock moved on
  // while the sink and the store still exist. The process-wide sharer is dropped because it would
  // otherwise carry this test's transcript into the next test.
  ~TranscriptSharerTest() override {
    root->dismiss(false);
    time.advance(1);
    currentTranscriptSharer().reset();
  }

  // Ann ("left") speaks English at 10:00 and Jonas ("right") German at
  // 09:00; Ann's last line at 11:00 has no translation.
  std::shared_ptr<Transcript> conversation(const std::string& firstKey = "de") {
    // The start has a quarter of a second, which the formatted dates don't show but the JSON
    // number must keep.
    auto id = start(store, "talk", at(8, 30, 0.25), {{"Ann", "left"}, {"Jonas", "right"}});
    say(store, id, "left", at(10), "en-US", "Hello <b>there</b>",
        {translation("Hallo <b>da</b>", DialectKey::de)});
    // Stored second but earliest by date, so this utterance decides the first flag and the first
    // dialect in the file name. firstKey lets a test put an unknown key there.
    say(store, id, "right", at(9), firstKey, "Guten Morgen",
        {translation("Good morning", DialectKey::en_us)});
    say(store, id, "left", at(11), "en-US", "Bye & thanks", {});
    // Finishing sets the end date, so the HTML and the file name say 11:30 while the plain text
    // and the JSON say 8:30.
    store.finishTranscript(id, at(11, 30));
    return store.transcript(id);
  }
  std::shared_ptr<TranscriptSharer> sharerFor(const std::shared_ptr<Transcript>& transcript) {
    auto sharer = std::make_shared<TranscriptSharer>(transcript, dialects, "App", "Footer");
    // Pins the clock for unfinished transcripts. 1773500000 is 53600 seconds after midnight UTC on
    // March 14, 2026, which is 14:53:20 and shows as 2:53 PM.
    sharer->now = [] {
      return std::chrono::system_clock::time_point(std::chrono::seconds(1773500000));
    };
    return sharer;
  }
  fs::path documents() { return *platform::files::documents(); }
};

TEST_F(TranscriptSharerTest, PlainTextGoldens) {
  // The character before AM is U+202F, a narrow no-break space; an ordinary space would fail the
  // comparison. The escape takes exactly four hex digits, so the A after it is not swallowed.
  const std::string date = "Saturday, March 14, 2026 at 8:30\u202fAM";
  auto empty = store.transcript(start(store, "empty", at(8, 30), {}));
  EXPECT_EQ(sharerFor(empty)->plainText(), date + "\n\n");

  // The 09:00 line comes first although it was stored second, and the tags and the ampersand stay
  // unescaped, since this is not markup.
  EXPECT_EQ(sharerFor(conversation())->plainText(),
            date +
                "\n\nGerman: Guten Morgen\nEnglish (USA): Good morning\n\n"
                "English (USA): Hello <b>there</b>\nGerman: Hallo <b>da</b>\n\n"
                "English (USA): Bye & thanks\n\n");
}

TEST_F(TranscriptSharerTest, UnknownKeysAreLabelledByThemselves) {
  // The key looks like a path. As a label it comes back unchanged, but in the file name each slash
  // becomes an underscore while the dots inside the name stay, so it ends up as xx-.._.._y.
  auto sharer = sharerFor(conversation("xx-../../y"));
  EXPECT_EQ(sharer->dialectLabel("xx-../../y"), "xx-../../y");
  EXPECT_NE(sharer->plainText().find("\n\nxx-../../y: Guten Morgen\n"), std::string::npos);
  // The name stays one file inside Documents.
  EXPECT_EQ(sharer->pdfFileName(),
            "Transcript Saturday, March 14, 2026 at 11:30\u202fAM xx-.._.._y - English (USA).pdf");
  sharer->sharePDFFile(root, view);
  time.advance(1);
  ASSERT_EQ(sink.shared.size(), 1u);
  const auto file = sink.shared[0][0].file;
  EXPECT_EQ(file.parent_path(), documents());
  // Counts the PDFs in the whole temporary home, so a file that landed there outside Documents
  // would be noticed too.
  EXPECT_EQ(commandOutput("find " + quoted(home.path()) + " -name '*.pdf' | wc -l"), "1");
  EXPECT_FALSE(fs::exists(home.path() / "y"));
}

TEST_F(TranscriptSharerTest, TheHeaderAndFooterVariantWrapsThePlainText) {
  auto transcript = store.transcript(start(store, "empty", at(8, 30), {}));
  sharePlainText(transcript, root, dialects, std::string("Head"), std::nullopt);
  time.advance(1);
  ASSERT_EQ(sink.shared.size(), 1u);
  // The plain text of an empty transcript ends in two line feeds, the wrapper adds the third, and
  // the missing footer adds nothing.
  EXPECT_EQ(sink.shared[0], std::vector<ActivityItem>{ActivityItem::ofText(
                                "Head\nSaturday, March 14, 2026 at 8:30\u202fAM\n\n\n")});
  // The sink records the shared items; the missing anchor has to be checked on the presented sheet
  // itself.
  auto sheet = std::dynamic_pointer_cast<platform::ui::ActivityViewController>(
      root->presentedViewController());
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->popoverAnchor.has_value());
}

TEST_F(TranscriptSharerTest, PdfFileNames) {
  // The second utterance is translated, but the name looks at the earliest alone, so this
  // transcript still gets the fixed name.
  auto untranslatedFirst = store.transcript(start(store, "a", at(7), {{"Ann", "left"}}));
  say(store, untranslatedFirst->objectID(), "left", at(7, 1), "en-US", "first", {});
  say(store, untranslatedFirst->objectID(), "left", at(7, 2), "en-US", "second",
      {translation("zweite", DialectKey::de)});
  // Left without an end date, so its name takes the pinned clock's 2:53 PM.
  auto unfinished = store.transcript(start(store, "b", at(7), {{"Ann", "left"}}));
  say(store, unfinished->objectID(), "left", at(7, 1), "de", "eins",
      {translation("one", DialectKey::en_us)});
  struct Case {
    const char* name;
    std::shared_ptr<Transcript> transcript;
    std::string expected;
  };
  const Case cases[] = {
      {"no utterances", store.transcript(start(store, "c", at(7), {})), "Transcript.pdf"},
      {"first utterance untranslated", untranslatedFirst, "Transcript.pdf"},
      {"finished", conversation(),
       "Transcript Saturday, March 14, 2026 at 11:30\u202fAM German - English (USA).pdf"},
      {"unfinished: now", unfinished,
       "Transcript Saturday, March 14, 2026 at 2:53\u202fPM German - English (USA).pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sharerFor(c.transcript)->pdfFileName(), c.expected) << c.name;
}

TEST_F(TranscriptSharerTest, SafeFileNames) {
  // With ".pdf" 251 of the 255 bytes remain for the stem, so 49 of these 300 letters go.
  const std::string longName(300, 'a');
  const std::string longUnicode = std::string(252, 'b') + "\u00e9\u00e9";
  // The NUL case passes its length, because a string built from the bare literal would stop at the
  // NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"a/b\\c", "a_b_c.pdf"},
      {std::string("nul\0x", 5), "nul_x.pdf"},
      {"tab\there\x7f", "tab_here_.pdf"},
      {"c1\u0085x", "c1_x.pdf"},
      {"...hidden", "hidden.pdf"},
      {"../../etc/passwd", "_.._etc_passwd.pdf"},
      {longName, std::string(251, 'a') + ".pdf"},
      // 252 + 2 would cut an "é" in half: the cut falls before it.
      {longUnicode, std::string(251, 'b') + ".pdf"},
  };
  for (const auto& [name, expected] : cases) {
    const auto made = safeFileName(name, ".pdf");
    EXPECT_EQ(made, expected);
    // The limit counts bytes, not characters, and includes the extension.
    EXPECT_LE(made.size(), 255u);
  }
}

TEST_F(TranscriptSharerTest, JsonDocumentInAStoredArchive) {
  auto sharer = sharerFor(conversation());
  sharer->shareJSON(root, view);
  time.advance(1);
  ASSERT_EQ(sink.shared.size(), 1u);
  ASSERT_TRUE(sink.failures.empty());
  const fs::path archive = documents() / "Transcript.qvx";
  EXPECT_EQ(sink.shared[0], std::vector<ActivityItem>{ActivityItem::ofFile(archive)});
  // The loose folder is a working copy and must be gone once the archive exists.
  EXPECT_FALSE(fs::exists(documents() / "Transcript"));

  // unzip -t reads the entries and compares their checksums, so status 0 shows that a second tool
  // can read the archive.
  EXPECT_EQ(runCommand("unzip -tq " + quoted(archive)).status, 0);
  // An exact match: one entry, with its folder in the path and no separate entry for the folder
  // itself.
  EXPECT_EQ(commandOutput("unzip -Z1 " + quoted(archive)), "Transcript/transcript.json");
  // zipinfo prints "stor" for an entry kept without compression.
  EXPECT_NE(
      commandOutput("zipinfo " + quoted(archive) + " Transcript/transcript.json").find(" stor "),
      std::string::npos);
  const std::string json = commandOutput("unzip -p " + quoted(archive));
  EXPECT_EQ(runCommand("unzip -p " + quoted(archive) + " | /usr/bin/python3 -m json.tool").status,
            0);
  const auto document = nlohmann::json::parse(json);
  EXPECT_EQ(document.size(), 3u);
  EXPECT_EQ(document["date_string"], "Saturday, March 14, 2026 at 8:30\u202fAM");
  // Compares the raw seconds, so the quarter second of the start must survive the trip through
  // JSON text.
  EXPECT_DOUBLE_EQ(document["date"].get<double>(), at(8, 30, 0.25).secondsSince1970);
  // Two of the three utterances: "Bye & thanks" has no translation and is left out. The tags stay
  // as they are, since escaping belongs to the HTML.
  const auto expected = nlohmann::json::array({{{"from", "German"},
                                                {"to", "English (USA)"},
                                                {"text", "Guten Morgen"},
                                                {"translation", "Good morning"}},
                                               {{"from", "English (USA)"},
                                                {"to", "German"},
                                                {"text", "Hello <b>there</b>"},
                                                {"translation", "Hallo <b>da</b>"}}});
  EXPECT_EQ(document["utterances"], expected);

  // A second share replaces the archive.
  const auto before = fs::last_write_time(archive);
  // The first sheet is taken down before the second share asks root to present again.
  root->dismiss(false);
  time.advance(1);
  sharer->shareJSON(root, view);
  time.advance(1);
  EXPECT_EQ(sink.shared.size(), 2u);
  EXPECT_TRUE(sink.failures.empty());
  EXPECT_EQ(runCommand("unzip -tq " + quoted(archive)).status, 0);
  // Not strictly later, because both writes can fall into the same tick of the file system's
  // timestamps.
  EXPECT_GE(fs::last_write_time(archive), before);
}

TEST_F(TranscriptSharerTest, AFileWhereDocumentsShouldBeSharesNothingAndSaysWhy) {
  auto sharer = sharerFor(conversation());
  const fs::path documentsPath =
      home.path() / "apps" / platform::files::bundleIdentifier() / "Documents";
  // Creates the parents alone, so that a plain file can take the place of the Documents folder.
  fs::create_directories(documentsPath.parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // shares begin.
  std::ofstream(documentsPath) << "in the way";
  sharer->shareJSON(root, view);
  sharer->sharePDFFile(root, view);
  time.advance(1);
  EXPECT_TRUE(sink.shared.empty());
  // One failure for the JSON and one for the PDF; neither flow may fail silently or report twice.
  EXPECT_EQ(sink.failures.size(), 2u);
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(TranscriptSharerTest, AnUnwritableJsonIsReportedNotShared) {
  auto id = start(store, "bad", at(7), {{"Ann", "left"}});
  // The byte FF never occurs in valid UTF-8, so the dump throws. The translation is needed:
  // without one the utterance would be left out of the JSON and the broken text would never reach
  // the dump.
  say(store, id, "left", at(7, 1), "en-US", "broken \xff text", {translation("x", DialectKey::de)});
  sharerFor(store.transcript(id))->shareJSON(root, view);
  time.advance(1);
  EXPECT_TRUE(sink.shared.empty());
  EXPECT_EQ(sink.failures.size(), 1u);
  // The document fails before the zip step, so no archive is made.
  EXPECT_FALSE(fs::exists(documents() / "Transcript.qvx"));
}

TEST_F(TranscriptSharerTest, TheActionSheetOffersTheThreeFormats) {
  auto transcript = conversation();
  struct Case {
    size_t action;
    std::function<void()> check;
  };
  // The numbers are button positions, and the cases depend on their order: Cancel comes last and
  // checks that the count is still the 3 left by the shares before it.
  const Case cases[] = {
      {0, [&] { EXPECT_EQ(sink.shared.back()[0].kind, ActivityItem::Kind::text); }},
      {1, [&] { EXPECT_EQ(sink.shared.back()[0].file.extension(), ".pdf"); }},
      {2, [&] { EXPECT_EQ(sink.shared.back()[0].file.filename(), "Transcript.qvx"); }},
      {3, [&] { EXPECT_EQ(sink.shared.size(), 3u); }},
  };
  for (const auto& c : cases) {
    sharingDialog(transcript, root, view, dialects, std::nullopt, std::nullopt);
    time.advance(1);
    auto sheet =
        std::dynamic_pointer_cast<platform::ui::AlertController>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle, "Share Transcript");
    EXPECT_FALSE(sheet->message.has_value());
    EXPECT_EQ(sheet->preferredStyle(), platform::ui::AlertController::Style::actionSheet);
    ASSERT_TRUE(sheet->popoverAnchor);
    // The anchor holds its view weakly, hence the lock.
    EXPECT_EQ(sheet->popoverAnchor->sourceView.lock(), view);
    std::vector<std::pair<std::string, platform::ui::AlertAction::Style>> actions;
    for (const auto& a : sheet->actions()) actions.emplace_back(a->title, a->style);
    using S = platform::ui::AlertAction::Style;
    // The order counts as well as the titles, because tapAction picks a button by its position.
    EXPECT_EQ(actions, (std::vector<std::pair<std::string, S>>{{"Plain Text", S::defaultStyle},
                                                               {"PDF File", S::defaultStyle},
                                                               {"JSON", S::defaultStyle},
                                                               {"Cancel", S::cancel}}));
    ASSERT_TRUE(sheet->tapAction(c.action));
    time.advance(1);
    c.check();
    // Clears what the tap left presented, so the next pass finds its own action sheet on root.
    root->dismiss(false);
    time.advance(1);
  }
}

// The expected texts come from ICU through its Python binding and not from fixed strings, so two
// separate callers of the date rules are compared.
TEST_F(TranscriptSharerTest, DateTextsMatchIcuInPython) {
  struct Case {
    const char* locale;
    const char* zone;
  };
  const Case cases[] = {
      {"en_US", "UTC"}, {"en_US", "Europe/Berlin"}, {"de_DE", "UTC"}, {"de_DE", "Europe/Berlin"}};
  for (const auto& c : cases) {
    // Stands in for the fixture's en_US and UTC during one pass of the loop.
    platform::text::testing::FixedLocaleEnvironment here(
        platform::text::Locale::fromIdentifier(c.locale), c.zone);
    // The epoch, then midnight UTC on March 14, 2026 plus half a second, then midnight UTC on June
    // 21, 2026. In Berlin the last two are 1:00 and 2:00, so both winter and summer time are
    // covered.
    for (double seconds : {0.0, 1773446400.5, 1782000000.0}) {
      const std::string ours = TranscriptSharer::dateText(TranscriptDate{seconds});
      const std::string theirs = commandOutput(
          std::string(
              "/usr/bin/python3 -c \"import icu,sys; f=icu.DateFormat.createDateTimeInstance("
              "icu.DateFormat.kFull, icu.DateFormat.kShort, icu.Locale('") +
          c.locale + "')); f.setTimeZone(icu.TimeZone.createTimeZone('" + c.zone +
          "')); sys.stdout.write(f.format(" + std::to_string(seconds) + "))\"");
      EXPECT_EQ(ours, theirs) << c.locale << " " << c.zone << " " << seconds;
    }
  }
}

TEST_F(TranscriptSharerTest, HtmlHoldsEscapedContentInDateOrder) {
  auto sharer = sharerFor(conversation());
  const std::string html = sharer->html();
  // The heading shows the end of the talk, not its 8:30 start.
  EXPECT_NE(html.find("<h2 class=\"date\">Saturday, March 14, 2026 at 11:30\u202fAM</h2>"),
            std::string::npos);
  // The user ids sit in the class list. The two spaces after "translation" are what html() writes,
  // and this exact match needs them.
  EXPECT_NE(html.find("<p class=\"input right\">Guten Morgen</p>\n"
                      "<p class=\"translation  right\">Good morning</p>\n"
                      "<p class=\"input left\">Hello &lt;b&gt;there&lt;/b&gt;</p>\n"
                      "<p class=\"translation  left\">Hallo &lt;b&gt;da&lt;/b&gt;</p>\n"
                      "<p class=\"input left\">Bye &amp; thanks</p>\n"),
            std::string::npos);
  // The bundle's flags of German and English fill both placeholders.
  EXPECT_EQ(html.find("{flag1}"), std::string::npos);
  EXPECT_EQ(html.find("{flag2}"), std::string::npos);
  // Matches just the start of the image data, so the test does not depend on the rest of the
  // picture.
  EXPECT_NE(html.find("<div id=\"flag1\"><img src=\"data:image/png;base64,iVBORw0KGgo"),
            std::string::npos);
  // Without flag pictures both placeholders stay.
  sharer->flagImages = nullptr;
  // With an empty function flagText gives no value, and html() then skips the replacement
  // altogether.
  const std::string bare = sharer->html();
  EXPECT_NE(bare.find("base64,{flag1}"), std::string::npos);
  EXPECT_NE(bare.find("base64,{flag2}"), std::string::npos);
  // A key that is no dialect keeps its placeholder.
  EXPECT_NE(sharerFor(conversation("xx-YY"))->html().find("base64,{flag1}"), std::string::npos);

  // Plain coloured squares replace the bundled flags. Red is full for German and zero otherwise,
  // so the two pictures differ.
  sharer->flagImages = [](const translationkit::Dialect& dialect) {
    auto image = std::make_shared<platform::ui::Image>(60, 60);
    for (uint32_t y = 0; y < 60; ++y)
      for (uint32_t x = 0; x < 60; ++x)
        image->setPixel(x, y, dialect.key() == DialectKey::de ? 1.0 : 0.0, 0.2, 0.4, 1.0);
    return std::shared_ptr<const platform::ui::Image>(image);
  };
  const std::string flagged = sharer->html();
  EXPECT_EQ(flagged.find("{flag1}"), std::string::npos);
  EXPECT_EQ(flagged.find("{flag2}"), std::string::npos);
}

// Needs no store or sharer, so it is a plain test outside the fixture.
TEST(TranscriptHtml, RandomTextsRoundTripThroughPythonsParser) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(6565);
  // "&amp;" must come back as those five characters and not as a lone ampersand, which shows that
  // text already looking escaped is escaped again. "{content}" has no special meaning to
  // escapeHtml and must pass through.
  const std::vector<std::string> pieces = {
      "a",         "Z",     " ",   "&",      "<",      ">",          "\"",
      "'",         "&amp;", "<b>", "\u00e9", "\u4e2d", "\U0001F600", "\U0001F1E9\U0001F1EA",
      "{content}", ";",     "=",   "\n"};
  platform::files::testing::TemporaryHome home;
  const fs::path file = home.path() / "pieces.txt";
  std::vector<std::string> texts;
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < 40; ++i) {
    std::string text;
    // Counts down to and including 0, so a text has 1 to 12 pieces and is never empty.
    for (int k = random() % 12; k >= 0; --k) text += pieces[random() % pieces.size()];
    texts.push_back(text);
    // The same text goes into an attribute and into the element, since both places need escaping.
    // The 0x1E after the closing tag reaches the parser as text and ends the record.
    out << "<p class=\"input " << escapeHtml(text) << "\">" << escapeHtml(text) << "</p>\x1e";
  }
  // Closing writes out what is still buffered; Python opens the file by name right after this.
  out.close();
  // Python gives back each class list and text, separated like the input.
  const std::string parsed = commandOutput(
      "/usr/bin/python3 -c \"\nimport html.parser,sys\nclass P(html.parser.HTMLParser):\n"
      "  def __init__(s):\n    super().__init__(convert_charrefs=True); s.out=[]\n"
      "  def handle_starttag(s,t,a): s.out.append(dict(a)['class'][6:]+'\\x1f')\n"
      "  def handle_data(s,d): s.out.append(d)\n"
      "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); p.close()\n"
      "sys.stdout.buffer.write(''.join(p.out).encode())\n\" " +
      quoted(file));
  std::string expected;
  // The script cuts the six characters of "input " off the class and adds 0x1F, so the text "a<"
  // must come back as a<, 0x1F, a<, 0x1E.
  for (const auto& text : texts) expected += text + "\x1f" + text + "\x1e";
  while (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(parsed, expected);
}

}  // namespace
}  // namespace sharedappkit
