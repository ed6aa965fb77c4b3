// The transcript PDF, checked with poppler's tools and qpdf.

#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "FoundationKit/Utilities/Base64.h"
#include "SharedAppKit/Transcripts/TranscriptSharer.h"
#include "SharedAppKit/Transcripts/testing/TranscriptFixtures.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/net/testing/LocalServer.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace sharedappkit {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::commandOutput;
using platform::files::testing::runCommand;
using testing::at;
using testing::quoted;
using testing::readFile;
using testing::say;
using testing::start;
using testing::translation;
using translationkit::DialectKey;

// The fixed locale and zone keep the dates printed in a transcript the same on every machine.
class PdfTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  platform::text::testing::FixedLocaleEnvironment locale{
      platform::text::Locale::fromIdentifier("en_US"), "UTC"};

  // Exports and checks that the callback ran exactly once.
  std::optional<platform::Error> exportTo(PDFPrintPageRenderer& renderer, const std::string& html,
                                          const fs::path& file) {
    int calls = 0;
    std::optional<platform::Error> outcome;
    // The lambda refers to locals of this call and stays stored in the renderer afterwards, so it
    // relies on exportPDF calling it before returning and not later.
    renderer.exportPDF(html, file, [&](const std::optional<platform::Error>& error) {
      ++calls;
      outcome = error;
    });
    EXPECT_EQ(calls, 1);
    return outcome;
  }
  std::string info(const fs::path& file) { return commandOutput("pdfinfo " + quoted(file)); }
};

TEST_F(PdfTest, PagesAreLetterSizedAndCountedFromTheLayout) {
  struct Case {
    const char* name;
    std::string html;
    const char* pages;
  };
  // A page has 601.8 points of content height, which holds 24 blocks of 25. Sixty blocks therefore
  // fill two pages and put the last 12 on a third.
  std::string blocks = "<html><body style=\"margin:0\">";
  for (int i = 0; i < 60; ++i)
    blocks += "<div style=\"height:25px\">block " + std::to_string(i) + "</div>";
  blocks += "</body></html>";
  // Empty markup still has to give one page, not a PDF without pages.
  const Case cases[] = {{"empty", "", "1"}, {"60 blocks of 25 px", blocks, "3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PDFPrintPageRenderer renderer;
    const fs::path file = home.path() / "out.pdf";
    EXPECT_FALSE(exportTo(renderer, c.html, file));
    const std::string text = info(file);
    EXPECT_NE(text.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << text;
    // The line feed closes the number, so an expected 3 cannot match a longer count that starts
    // with 3.
    EXPECT_NE(text.find(std::string("Pages:           ") + c.pages + "\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("Title:"), std::string::npos);
    EXPECT_EQ(text.find("Author:"), std::string::npos);
    EXPECT_EQ(runCommand("qpdf --check " + quoted(file)).status, 0);
  }
}

TEST_F(PdfTest, WritesReplaceTheFileWholeOrNotAtAll) {
  PDFPrintPageRenderer renderer;
  // Into a folder that does not exist: no file, an error.
  const fs::path missing = home.path() / "missing" / "out.pdf";
  // The parent folder must not be created as a side effect, which the next line checks.
  EXPECT_TRUE(exportTo(renderer, "<p>x</p>", missing));
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // A reader polling meanwhile sees the old file or the new one.
  const fs::path file = home.path() / "out.pdf";
  ASSERT_FALSE(exportTo(renderer, "<p>old</p>", file));
  const std::string old = readFile(file);
  // Both flags are shared with the reader thread and so are atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::string big;
  // Four hundred paragraphs make the new file much longer than the old one, giving the reader time
  // to meet a write in progress.
  for (int i = 0; i < 400; ++i) big += "<p>new paragraph " + std::to_string(i) + "</p>";
  std::thread reader([&] {
    while (!stop) {
      const std::string now = readFile(file);
      // A complete PDF ends with the %%EOF mark, perhaps followed by a line feed, so the last six
      // bytes are searched. Content that is neither the old file nor ends this way counts as torn.
      if (now != old &&
          (now.size() < 5 || now.substr(now.size() - 6).find("%%EOF") == std::string::npos))
        ++torn;
    }
  });
  for (int round = 0; round < 3; ++round) ASSERT_FALSE(exportTo(renderer, big, file));
  // The reader loops until this is set, so it must precede the join; only after the join is the
  // count final.
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(runCommand("qpdf --check " + quoted(file)).status, 0);

  // Only the newest callback is called, and the renderer keeps what it got.
  int first = 0;
  int second = 0;
  // The second export replaces the stored callback. Each counter ending at 1 shows that the first
  // callback is not called again.
  renderer.exportPDF("<p>a</p>", file, [&](const auto&) { ++first; });
  renderer.exportPDF("<p>b</p>", file, [&](const auto&) { ++second; });
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(renderer.htmlString, "<p>b</p>");
  EXPECT_EQ(renderer.url, file);
}

TEST_F(PdfTest, NothingIsFetched) {
  platform::net::testing::LocalServer server;
  // The markup refers to the server in five ways: a linked stylesheet, a script, a style import,
  // an image and a background picture. The export must succeed without a single request, and the
  // image's http address is turned down by the default loader for lacking the data prefix.
  const std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + server.url("/a.css") +
                           "\"><script src=\"" + server.url("/s.js") +
                           "\"></script><style>@import url(\"" + server.url("/b.css") +
                           "\");</style></head><body><img src=\"" + server.url("/i.png") +
                           "\" width=10 height=10><p style=\"background-image:url(" +
                           server.url("/bg.png") + ")\">x</p></body></html>";
  PDFPrintPageRenderer renderer;
  EXPECT_FALSE(exportTo(renderer, html, home.path() / "out.pdf"));
  EXPECT_EQ(server.answeredCount(), 0);
}

TEST(DataUriImage, OnlyStrictPngDataUris) {
  // Encodes a blank picture of the given size, so the cases differ from valid input in one respect
  // only.
  auto png = [](uint32_t w, uint32_t h) {
    auto bytes = platform::ui::Image(w, h).pngData();
    return foundationkit::base64Encode(bytes.successValue());
  };
  const std::string small = png(4, 3);
  struct Case {
    std::string src;
    bool image;
  };
  // Each refused case stops at a different point or in a different way. Braces and the space are
  // outside the Base64 alphabet, dropping one character breaks the groups of four, and the prefix
  // is compared with case. A width of 1025 is one past the limit, and the last source is valid
  // Base64 whose bytes are not a PNG.
  const Case cases[] = {
      {"data:image/png;base64," + small, true},
      {"data:image/png;base64,{flag1}", false},
      {"data:image/png;base64,", false},
      {"data:image/png;base64," + small.substr(1), false},
      {"data:image/png;base64, " + small, false},
      {"data:image/jpeg;base64," + small, false},
      {"DATA:image/png;base64," + small, false},
      {"http://127.0.0.1/x.png", false},
      {"data:image/png;base64," + png(1025, 1), false},
      {"data:image/png;base64," + foundationkit::base64Encode(std::vector<uint8_t>(40, 7)), false},
  };
  for (const auto& c : cases) {
    auto image = dataUriImage(c.src);
    EXPECT_EQ(image != nullptr, c.image) << c.src.substr(0, 40);
    if (image) {
      EXPECT_EQ(image->pixelWidth(), 4u);
      EXPECT_EQ(image->pixelHeight(), 3u);
    }
  }
}

// Adds what a real transcript needs, with the store in memory so that no transcript file is
// involved.
class TranscriptPdfTest : public PdfTest {
 protected:
  TranscriptsStore store{std::nullopt, TranscriptsStore::StoreType::memory};
  std::shared_ptr<translationkit::DialectDataSource> dialects = testing::dialects();

  std::shared_ptr<TranscriptSharer> sharer(const std::shared_ptr<Transcript>& transcript) {
    auto made =
        std::make_shared<TranscriptSharer>(transcript, dialects, std::nullopt, std::nullopt);
    // Replaces the flag lookup with drawn 60 by 60 pictures. Red is 0.9 for German and 0.1
    // otherwise, so the two languages give different images, and the size lets the test find them
    // in the PDF's image list.
    made->flagImages = [](const translationkit::Dialect& dialect) {
      auto image = std::make_shared<platform::ui::Image>(60, 60);
      for (uint32_t y = 0; y < 60; ++y)
        for (uint32_t x = 0; x < 60; ++x)
          image->setPixel(x, y, dialect.key() == DialectKey::de ? 0.9 : 0.1, y / 60.0, x / 60.0,
                          1.0);
      return std::shared_ptr<const platform::ui::Image>(image);
    };
    return made;
  }
};

struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
  int page;
};

// Reads one quoted number from a line of XML, or -1 when the name is absent. For xMin="60.5" it
// skips the four letters plus the equals sign and quote, and stod stops at the closing quote.
double attribute(const std::string& line, const std::string& name) {
  const size_t at = line.find(name + "=\"");
  return at == std::string::npos ? -1 : std::stod(line.substr(at + name.size() + 2));
}

// Collects every word with its box and page from pdftotext, whose -bbox output puts one word
// element on a line. The text is taken as it stands in the XML, so entities such as &lt; are not
// decoded. Coordinates count from the top left of the page.
std::vector<Word> wordsOf(const fs::path& file) {
  std::vector<Word> words;
  std::istringstream xml(commandOutput("pdftotext -bbox " + quoted(file) + " -"));
  int page = 0;
  for (std::string line; std::getline(xml, line);) {
    // Page elements come before their words, so the counter is 1 for the words of the first page.
    if (line.find("<page ") != std::string::npos) ++page;
    const size_t open = line.find("<word ");
    if (open == std::string::npos) continue;
    const size_t textStart = line.find('>', open) + 1;
    const size_t textEnd = line.find("</word>", textStart);
    words.push_back({attribute(line, "xMin"), attribute(line, "yMin"), attribute(line, "xMax"),
                     attribute(line, "yMax"), line.substr(textStart, textEnd - textStart), page});
  }
  return words;
}

TEST_F(TranscriptPdfTest, ATranscriptPdfReadsBackInOrderInsideTheColumn) {
  auto id = start(store, "talk", at(8), {{"Ann", "left"}, {"Jonas", "right"}});
  // Enough lines for three pages; "left" and "right" take turns.
  for (int i = 0; i < 24; ++i) {
    // Even numbers are Ann, on the left in English with a German translation; odd numbers are
    // Jonas, on the right the other way round.
    const bool ann = i % 2 == 0;
    say(store, id, ann ? "left" : "right", at(9, i), ann ? "en-US" : "de",
        "Line " + std::to_string(i) + (i == 3 ? " says <b> plainly" : ""),
        {translation("Zeile " + std::to_string(i), ann ? DialectKey::de : DialectKey::en_us)});
  }
  store.finishTranscript(id, at(10));
  auto made = sharer(store.transcript(id));
  const fs::path file = home.path() / "transcript.pdf";
  ASSERT_FALSE(exportTo(*made->printer, made->html(), file));

  EXPECT_EQ(runCommand("qpdf --check " + quoted(file)).status, 0);
  const std::string layout = commandOutput("pdftotext -layout " + quoted(file) + " -");
  EXPECT_NE(layout.find("Conversation Transcript"), std::string::npos);
  EXPECT_NE(layout.find("Saturday, March 14, 2026 at 10:00"), std::string::npos);
  EXPECT_NE(layout.find("Line 3 says <b> plainly"), std::string::npos);
  EXPECT_NE(layout.find("MADE WITH"), std::string::npos);
  size_t at = 0;
  for (int i = 0; i < 24; ++i) {
    for (const std::string& text : {"Line " + std::to_string(i), "Zeile " + std::to_string(i)}) {
      // The whole number: "Line 1" is not the start of "Line 10".
      size_t found = layout.find(text, at);
      // Reading one place past the text is valid even at the end of the layout, where a string
      // yields a null character.
      while (found != std::string::npos &&
             std::isdigit(static_cast<unsigned char>(layout[found + text.size()])))
        found = layout.find(text, found + 1);
      ASSERT_NE(found, std::string::npos) << text;
      at = found;
    }
  }

  const auto words = wordsOf(file);
  ASSERT_FALSE(words.empty());
  std::set<int> pages;
  double titleLeft = 0;
  double titleRight = 0;
  double leftEdge = 1e9;
  double rightEdge = 0;
  for (const auto& w : words) {
    pages.insert(w.page);
    // The bounds are the content area with half a point of tolerance: 50 + 10 on the left, 595.2 -
    // 60 on the right, 20 + 100 at the top and 841.8 - 120 at the bottom.
    EXPECT_GE(w.xMin, 60 - 0.5) << w.text;
    EXPECT_LE(w.xMax, 535.2 + 0.5) << w.text;
    EXPECT_GE(w.yMin, 120 - 0.5) << w.text;
    EXPECT_LE(w.yMax, 721.8 + 0.5) << w.text;
    if (w.text == "Conversation") titleLeft = w.xMin;
    if (w.text == "Transcript") titleRight = w.xMax;
    // The smallest start belongs to the left speaker, since right-aligned lines begin further in.
    if (w.text == "Line" || w.text == "Zeile") leftEdge = std::min(leftEdge, w.xMin);
    // Lines end with their number, so the largest end of an all-digit word is the right speaker's
    // edge. The year in the centred date also matches but does not reach that far.
    if (w.text.find_first_not_of("0123456789") == std::string::npos)
      rightEdge = std::max(rightEdge, w.xMax);
  }
  EXPECT_EQ(pages.size(), 3u);
  EXPECT_NE(info(file).find("Pages:           3\n"), std::string::npos);
  // The centre of the column is (60 + 535.2) / 2 = 297.6, which is also half the A4 width.
  EXPECT_NEAR((titleLeft + titleRight) / 2, 297.6, 2);
  // Both sides of the column are used: "left" lines start at one edge,
  // "right" lines end at the other, symmetric about the centre.
  EXPECT_NEAR((leftEdge + rightEdge) / 2, 297.6, 2);

  const std::string images = commandOutput("pdfimages -list " + quoted(file));
  int logos = 0, flags = 0, masks = 0;
  std::istringstream lines(images);
  for (std::string line; std::getline(lines, line);) {
    // The two sizes tell logos from flags. Soft masks are listed on lines of their own with
    // another type, so they do not add to either count.
    if (line.find(" image     148    32 ") != std::string::npos) ++logos;
    if (line.find(" image      60    60 ") != std::string::npos) ++flags;
    if (line.find(" smask ") != std::string::npos) ++masks;
  }
  // The logo appears twice, above the title and in the footer, and there is one flag per language.
  EXPECT_EQ(logos, 2) << images;
  EXPECT_EQ(flags, 2) << images;
  EXPECT_GE(masks, 2) << images;

  const std::string fonts = commandOutput("pdffonts " + quoted(file));
  std::istringstream fontLines(fonts);
  int fontCount = 0;
  for (std::string line; std::getline(fontLines, line);) {
    // Skips the column names and the row of dashes; what remains is one line per font.
    if (line.rfind("name", 0) == 0 || line.rfind("----", 0) == 0) continue;
    ++fontCount;
    EXPECT_NE(line.find(" yes yes "), std::string::npos) << line;
  }
  EXPECT_GT(fontCount, 0);
}

// A long transcript must neither lose nor repeat text where pages break. Each utterance and
// translation starts with a numbered word that occurs nowhere else, such as u17 and t17.
TEST_F(TranscriptPdfTest, AThousandUtterancesComeOutOnceEach) {
  auto id = start(store, "long", at(0), {{"Ann", "left"}, {"Jonas", "right"}});
  for (int i = 0; i < 1000; ++i)
    say(store, id, i % 2 ? "right" : "left", TranscriptDate{at(0).secondsSince1970 + i}, "en-US",
        "u" + std::to_string(i) + " uttered words fill lines",
        {translation("t" + std::to_string(i) + " translated words", DialectKey::de)});
  auto made = sharer(store.transcript(id));
  const fs::path file = home.path() / "long.pdf";
  ASSERT_FALSE(exportTo(*made->printer, made->html(), file));
  const auto words = wordsOf(file);
  std::map<std::string, int> seen;
  // The digit test keeps out ordinary words such as "uttered" and "translated", which begin with
  // the same letters.
  for (const auto& w : words)
    if ((w.text[0] == 'u' || w.text[0] == 't') && w.text.size() > 1 &&
        std::isdigit(static_cast<unsigned char>(w.text[1])))
      ++seen[w.text];
  for (int i = 0; i < 1000; ++i) {
    // Whole words are the keys, so u1 and u10 stay apart; a lost word reads as 0 and fails.
    EXPECT_EQ(seen["u" + std::to_string(i)], 1) << i;
    EXPECT_EQ(seen["t" + std::to_string(i)], 1) << i;
  }
  // Checks the top and bottom bounds on every page, so no line may run into the margins at a
  // break.
  for (const auto& w : words) {
    EXPECT_GE(w.yMin, 120 - 0.5) << w.text << " page " << w.page;
    EXPECT_LE(w.yMax, 721.8 + 0.5) << w.text << " page " << w.page;
  }
}

}  // namespace
}  // namespace sharedappkit
