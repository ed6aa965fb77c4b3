/*
 * Tests the string functions, and the ISO 8601 and reference-date functions, against independent
 * answers where these exist and against fixed tables elsewhere. Percent-encoding, dates and
 * hyphenation are compared with Python programs that `python` runs on a temporary file; strings
 * travel as hex so that no byte can disturb the line format. The HTML tests check text and
 * attributes, and one listens on a loopback port to show that parsing opens no connection. Python
 * 3 with pyphen and the hyphenation dictionaries must be installed.
 */
#include "SharedAppKit/Extensions/StringExtensions.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "SharedAppKit/Extensions/ColorExtensions.h"
#include "SharedAppKit/Extensions/DateExtensions.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using StringExtensionsTest = platform::ui::testing::UiTest;

// Runs a Python program over input lines and gives its output lines.
std::vector<std::string> python(const std::string& program, const std::vector<std::string>& lines,
                                const std::string& argument = "") {
  // The process id and a random number keep test processes that run side by side out of each
  // other's files.
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("strings-oracle-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  {
    // Both streams are closed by the end of this block, so the script and its input are completely
    // written before the command starts.
    std::ofstream(dir / "oracle.py") << program;
    std::ofstream in(dir / "in.txt", std::ios::binary);
    for (const auto& l : lines) in << l << '\n';
  }
  // The argument stands between single quotes for the shell and so must not contain one itself.
  const std::string command = "/usr/bin/python3 " + (dir / "oracle.py").string() + " '" + argument +
                              "' < " + (dir / "in.txt").string() + " > " +
                              (dir / "out.txt").string();
  // A failed command is recorded but does not stop here. Callers therefore check the number of
  // output lines before they index into them.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> out;
  std::ifstream result(dir / "out.txt", std::ios::binary);
  for (std::string line; std::getline(result, line);) out.push_back(line);
  std::filesystem::remove_all(dir);
  return out;
}

// Two lower-case digits per byte, the form bytes.fromhex reads. A newline inside a string becomes
// 0a and cannot split an input line.
std::string hex(const std::string& s) {
  std::string out;
  // Two digits and the terminating null.
  char buf[3];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Builds random strings from kept characters, escaped ones and characters of two, three and four
// UTF-8 bytes, and expects the same output as Python's quote with the same set of kept characters.
TEST(StringExtensions, EscapedStringAgreesWithPythonsQuote) {
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "0",
                                           " ",
                                           "/",
                                           "?",
                                           "#",
                                           "%",
                                           "!",
                                           "$",
                                           "&",
                                           "'",
                                           "(",
                                           "*",
                                           "+",
                                           ",",
                                           "-",
                                           ".",
                                           ":",
                                           "=",
                                           "@",
                                           "_",
                                           "~",
                                           "[",
                                           "\"",
                                           "<",
                                           "\\",
                                           "^",
                                           "`",
                                           "{",
                                           "|",
                                           "\xC3\xA9",
                                           "\xE6\xBC\xA2",
                                           "\xF0\x9F\x98\x80",
                                           ";"};
  // A fixed seed gives the same cases on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<std::string> cases;
  for (int i = 0; i < 300; ++i) {
    std::string s = "x";  // no white space at the ends: trimming is not compared here
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) s += pieces[rng() % pieces.size()];
    s += "y";
    cases.push_back(s);
  }
  std::vector<std::string> encoded;
  for (const auto& c : cases) encoded.push_back(hex(c));
  const auto expected = python(
      "import sys, urllib.parse\n"
      "for line in sys.stdin:\n"
      "    s = bytes.fromhex(line.strip()).decode('utf-8')\n"
      "    print(urllib.parse.quote(s, safe=\"!$&'()*+,-./:=@_~\"))\n",
      encoded);
  // Fatal, because the loop below reads `expected` at every index of `cases`.
  ASSERT_EQ(expected.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(escapedString(cases[i]), expected[i]) << cases[i];
  // Trimming is checked on its own: the outer spaces and the newline go, while the inner space is
  // encoded.
  EXPECT_EQ(escapedString("  a b \n"), "a%20b");
  EXPECT_FALSE(escapedString("bad \xFF byte"));
}

// Python's // rounds towards minus infinity, so dates before 1970 must be rounded down as well: -1
// ms belongs to 1969-12-31T23:59:59Z, not to the first second of 1970.
TEST(DateExtensions, Iso8601AgreesWithPythonsDatetime) {
  std::mt19937_64 rng(11);
  std::vector<std::string> lines;
  std::vector<Date> dates;
  for (int i = 0; i < 300; ++i) {
    // 1900 … 2200, with milliseconds that are dropped
    const int64_t ms = -2208988800000LL + static_cast<int64_t>(rng() % 9467280000000ULL);
    dates.push_back(Date(std::chrono::milliseconds(ms)));
    lines.push_back(std::to_string(ms));
  }
  const auto expected = python(
      "import sys, datetime\n"
      "for line in sys.stdin:\n"
      "    s = int(line) // 1000\n"
      "    d = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + "
      "datetime.timedelta(seconds=s)\n"
      "    print(d.strftime('%Y-%m-%dT%H:%M:%SZ'))\n",
      lines);
  ASSERT_EQ(expected.size(), dates.size());
  for (size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(iso8601(dates[i]), expected[i]) << lines[i];
  // A fixed pair that does not depend on the Python program.
  EXPECT_EQ(iso8601(Date(std::chrono::seconds(1709647629))), "2024-03-05T14:07:09Z");
}

// Two dates count as reference dates. One millisecond after the first and one microsecond after
// the second must already fail, so the comparison may not round to seconds.
TEST(DateExtensions, ReferenceDatesAreExact) {
  EXPECT_TRUE(isReferenceDate(Date{}));
  EXPECT_TRUE(isReferenceDate(Date(std::chrono::seconds(978307200))));
  EXPECT_FALSE(isReferenceDate(Date(std::chrono::milliseconds(1))));
  EXPECT_FALSE(
      isReferenceDate(Date(std::chrono::seconds(978307200) + std::chrono::microseconds(1))));
}

TEST(StringExtensions, VersionsTrackingCodesTrimmingWordsAndCase) {
  struct Version {
    const char* text;
    std::optional<VersionComponents> expected;
  };
  // Covers too few and too many pieces, an empty piece that is skipped, signs, a trailing space
  // that spoils the last number, a number too large for int64_t, and the largest one that still
  // fits.
  const Version versions[] = {
      {"3.12.1", VersionComponents{3, 12, 1}},
      {"3.12", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"1..2.3", VersionComponents{1, 2, 3}},
      {"1.2.x", std::nullopt},
      {"+1.-2.3", VersionComponents{1, -2, 3}},
      {"1.2.3 ", std::nullopt},
      {"1.2.99999999999999999999", std::nullopt},
      {"9223372036854775807.0.0", VersionComponents{9223372036854775807LL, 0, 0}},
  };
  for (const auto& v : versions) EXPECT_EQ(asVersionComponents(v.text), v.expected) << v.text;
  EXPECT_FALSE(ABTestTrackingCode("ab"));
  EXPECT_EQ(ABTestTrackingCode("abcdef"), "popdef");
  // The literal is split because b, c and d are hex digits and would otherwise be read as part of
  // the escape before them. The emoji is one character of four bytes, so the cut falls after "c".
  EXPECT_EQ(ABTestTrackingCode("\xF0\x9F\x98\x80"
                               "bcd"),
            "popd");
  EXPECT_EQ(trimmedString(" \n\t \n"), "");
  // Trimming covers Unicode white space too: a no-break space in front and a line separator
  // behind.
  EXPECT_EQ(trimmedString("\u00A0 word \u2028"), "word");
  EXPECT_EQ(longestWord("a bb cc"), "bb");
  EXPECT_EQ(longestWord(""), "");
  // The exclamation mark is not part of the word, and ü counts as one character.
  EXPECT_EQ(longestWord("don't stop, überall!"), "überall");
  // The last entry is A followed by a combining diaeresis, so an upper-case character may consist
  // of two scalars.
  for (const char* upper : {"A", "\xC3\x84", "A\xCC\x88"}) EXPECT_TRUE(isUpper(upper)) << upper;
  // Digits, punctuation and Chinese characters have no case and so are not upper case.
  for (const char* other : {"a", "1", "!", "\xE6\xBC\xA2"}) EXPECT_FALSE(isUpper(other)) << other;
}

TEST_F(StringExtensionsTest, WidthForFontIsTheWidestLine) {
  const Font f = Font::systemFont(10);  // 5 points per character
  // The middle line has six characters, and 6 times 5 points is 30.
  EXPECT_EQ(widthForFont("abc\nabcdef\nab", f), 30);
  EXPECT_EQ(widthForFont("", f), 0);
}

// Checks the text and the bold ranges after the markers are gone, including offsets behind an
// emoji, where bytes and UTF-16 units differ.
TEST(Markdown, BoldRunsLoseTheirAsterisks) {
  TextAttributes regular, bold;
  regular.font = Font::systemFont(15);
  bold.font = Font::boldSystemFont(15);
  const auto a = attributedStringFromMarkdown("Use **bold** here", regular, bold);
  EXPECT_EQ(a.string(), "Use bold here");
  TextRange run;
  EXPECT_EQ(a.attributes(4, &run).font, bold.font);
  // The match began as {4, 8} with its markers; without the four asterisks it covers {4, 4}.
  EXPECT_EQ(run, (TextRange{4, 4}));
  EXPECT_EQ(a.attributes(0).font, regular.font);
  EXPECT_EQ(a.attributes(9).font, regular.font);
  // An opening pair without a closing one, and a single asterisk inside a pair, do not match. Text
  // and regular attributes stay as they were.
  for (const char* unchanged : {"a ** b", "**a*b**"}) {
    const auto u = attributedStringFromMarkdown(unchanged, regular, bold);
    EXPECT_EQ(u.string(), unchanged);
    u.enumerateRuns([&](const TextAttributes& attrs, TextRange) { EXPECT_EQ(attrs, regular); });
  }
  const auto two = attributedStringFromMarkdown("**😀** and **b**", regular, bold);
  EXPECT_EQ(two.string(), "😀 and b");
  EXPECT_EQ(two.attributes(0).font, bold.font);
  // The emoji takes two UTF-16 units and " and " five, so the "b" stands at 7.
  EXPECT_EQ(two.attributes(7).font, bold.font);
  const auto sized = attributedStringConvertingMarkdownBoldStyleWithSize("x **y**", 12);
  EXPECT_EQ(sized.attributes(2).font, Font::boldSystemFont(12));
}

// Runs the whole path from placeholders to merged fonts. The expected strings also fix how white
// space, line breaks and dropped elements come out.
TEST(Html, ColoursBoldParagraphsAndPlaceholders) {
  TextAttributes fontAttributes;
  fontAttributes.font = Font::systemFont(14);
  const auto red =
      attributedStringFromHTML("Hello", Color::red(), {}, fontAttributes, std::nullopt);
  EXPECT_EQ(red.string(), "Hello");
  // The plain text has no colour of its own, so this one comes from the <font> element wrapped
  // around the input.
  EXPECT_EQ(red.attributes(0).foregroundColor, safeRgbaColor("#ff0000"));
  EXPECT_EQ(red.attributes(0).font, Font::systemFont(14));

  // "accent" sits inside "accent_dark": the longer key goes first.
  const auto mapped = attributedStringFromHTML(
      "<font color=\"accent\">A</font><br><font color=\"accent_dark\">B</font><p>one</p><p>two "
      "<b>bold</b> <i>it</i></p><script>alert(1)</script><style>p{}</style>",
      Color::black(), {{"accent", Color::blue()}, {"accent_dark", Color::green()}}, fontAttributes,
      std::nullopt);
  // The <br> gives the first newline, the start of the first paragraph the second, and the change
  // of paragraph the third. The end of the last paragraph adds none, and the script and style
  // contents are gone.
  EXPECT_EQ(mapped.string(), "A\nB\none\ntwo bold it");
  EXPECT_EQ(mapped.attributes(0).foregroundColor, safeRgbaColor("#0000ff"));
  // Offset 1 is the newline, so 2 is the "B". Had the shorter key been replaced first, "_dark"
  // would be left behind the blue value and the colour could not be read.
  EXPECT_EQ(mapped.attributes(2).foregroundColor, safeRgbaColor("#00ff00"));
  const size_t boldAt = mapped.string().find("bold");
  EXPECT_EQ(mapped.attributes(boldAt).font->weight, FontWeight::bold);
  // The bold run takes its size from the given font, not from the 12 points the walker uses.
  EXPECT_EQ(mapped.attributes(boldAt).font->pointSize, 14);
  EXPECT_TRUE(mapped.attributes(mapped.string().find("it")).font->italic);
  // No element near this word sets a colour, so it inherits the primary one.
  EXPECT_EQ(mapped.attributes(mapped.string().find("one")).foregroundColor,
            safeRgbaColor("#000000"));

  // Keys also replace visible words, as written.
  const auto word = attributedStringFromHTML("accent", std::nullopt, {{"accent", Color::blue()}},
                                             {}, std::nullopt);
  EXPECT_EQ(word.string(), "#0000ff");
  // Colours resolve for the traits; light when none are given.
  const auto dark =
      attributedStringFromHTML("x", Color::label(), {}, {},
                               TraitCollection::withUserInterfaceStyle(UserInterfaceStyle::dark));
  // The label colour depends on the interface style; the dark traits must reach the point where it
  // is turned into hex.
  EXPECT_EQ(dark.attributes(0).foregroundColor, safeRgbaColor("#ffffff"));
  // Invalid UTF-8 is refused as a whole, not shown up to the bad byte.
  EXPECT_EQ(attributedStringFromHTML("bad \xFF", std::nullopt, {}, {}, std::nullopt).length(), 0u);
  EXPECT_EQ(attributedStringFromHTML("", std::nullopt, {}, {}, std::nullopt).length(), 0u);
}

// Points a document type, a stylesheet, an image and a frame at a local server, then checks that
// nobody has connected to it.
TEST(Html, NeverFetchesWhatTheTextNames) {
  // Non-blocking, so that the accept below returns at once when no connection is waiting.
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still zero here, so the system picks a free one; getsockname then reads it back
  // for the addresses in the markup.
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // From here on the kernel completes connections by itself, so an attempt would succeed and stay
  // queued without any accept running during the parse.
  ASSERT_EQ(::listen(server, 8), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string html =
      "<!DOCTYPE html SYSTEM \"" + base + "/dtd\"><html><head><link rel=\"stylesheet\" href=\"" +
      base + "/style.css\"></head><body><img src=\"" + base + "/img.png\"><iframe src=\"" + base +
      "/frame\"></iframe>text</body></html>";
  const auto result = attributedStringFromHTML(html, std::nullopt, {}, {}, std::nullopt);
  EXPECT_EQ(result.string(), "text");
  // Anything that had connected would be waiting in the backlog.
  EXPECT_LT(::accept(server, nullptr, nullptr), 0);
  // Tells an empty queue from an accept that failed for another reason.
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(server);
}

// pyphen over the same dictionary file and minima. A file of two levels
// (NEXTLEVEL: compound boundaries first, then syllables within each part, as
// the German one is) is not something pyphen reads: it would treat both levels
// as one pattern set and union the values of sub-patterns, which such a file
// does not expect (it gives "Ta-s-ta-tur"). For those files the oracle keeps
// pyphen's parser of each level and reads them as the format defines: each
// position takes only the pattern of the longest matching prefix state, and
// each compound part is hyphenated on its own, with the compound minima at
// its inner ends.
const char* const kHyphenationOracle = R"py(
import os, sys, tempfile, pyphen
path = sys.argv[1]
raw = open(path, 'rb').read().split(b'\n')
def setting(name, default):
    for line in raw:
        parts = line.split()
        if len(parts) == 2 and parts[0] == name:
            return int(parts[1]) or default
    return default
left = setting(b'LEFTHYPHENMIN', 2)
right = setting(b'RIGHTHYPHENMIN', 2)
print(left, right)
levels, current = [], []
for line in raw[1:]:
    if line.strip() == b'NEXTLEVEL':
        levels.append(current)
        current = []
    else:
        current.append(line)
levels.append(current)
if len(levels) == 1:
    d = pyphen.Pyphen(filename=path, left=left, right=right)
    hyphenate = lambda w: d.inserted(w, hyphen='\u00ad')
else:
    tmp = tempfile.mkdtemp()
    class Level:
        def __init__(self, n, lines):
            name = os.path.join(tmp, '%d.dic' % n)
            with open(name, 'wb') as f:
                f.write(raw[0] + b'\n' + b'\n'.join(
                    l for l in lines if not l.startswith((b'NOHYPHEN', b'COMPOUND'))))
            self.patterns = pyphen.HyphDict(name).patterns
            self.states = {k[:i] for k in self.patterns for i in range(len(k) + 1)}
        def points(self, word):
            text = '.' + word + '.'
            values = [0] * (len(text) + 1)
            for end in range(1, len(text) + 1):
                state = next(text[i:end] for i in range(end + 1) if text[i:end] in self.states)
                if state in self.patterns:
                    start, vals = self.patterns[state]
                    for k, v in enumerate(vals):
                        at = end - len(state) + start + k
                        values[at] = max(values[at], int(v))
            return {i - 1 for i, v in enumerate(values) if v % 2 and 0 < i - 1 < len(word)}
    compounds, syllables = Level(0, levels[0]), Level(1, levels[1])
    cleft = setting(b'COMPOUNDLEFTHYPHENMIN', 0)
    cright = setting(b'COMPOUNDRIGHTHYPHENMIN', 0)
    def points(word, outerLeft, outerRight):
        n = len(word)
        bounds = sorted(compounds.points(word))
        if not bounds:
            found = syllables.points(word)
            return {p for p in found
                    if (outerLeft or p >= cleft) and (outerRight or p <= n - cright)}
        found, begin = set(bounds), 0
        for end in [b - 1 for b in bounds] + [n - 1]:
            if end > begin:
                part = points(word[begin:end + 1], outerLeft and begin == 0,
                              outerRight and end == n - 1)
                found = {p for p in found if not begin < p <= end} | {begin + p for p in part}
            begin = end + 1
        return found
    def hyphenate(w):
        for p in sorted((p for p in points(w.lower(), True, True)
                         if left <= p <= len(w) - right), reverse=True):
            w = w[:p] + '\u00ad' + w[p:]
        return w
for line in sys.stdin:
    print(hyphenate(bytes.fromhex(line.strip()).decode('utf-8')).encode('utf-8').hex())
)py";

// Hyphenates words of three languages and compares each with the oracle, which reads the very file
// that the code under test chose. The expectations thus follow the installed dictionaries instead
// of being written down here.
TEST(Hyphenation, AgreesWithPyphenOnTheSameDictionaries) {
  struct Sample {
    const char* locale;
    std::vector<std::string> words;
  };
  // The locales use both separators, and the words include accented letters and capitals, where
  // byte and character positions or the two cases could drift apart.
  const Sample samples[] = {
      {"en_US",
       {"hyphenation", "keyboard", "extraordinary", "computer", "information", "international",
        "understanding", "development", "responsibility", "table", "naïveté", "déjà"}},
      {"de_DE",
       {"Silbentrennung", "Tastatur", "Donaudampfschifffahrt", "Rechtschreibung", "Übersetzung",
        "Wörterbuch", "Möglichkeit", "Geschwindigkeit", "Tastaturbelegung", "Abtastrate",
        "Bundesverfassungsgericht", "Straßenbahnhaltestelle", "Schiffahrt", "Glückwunschkarte"}},
      {"es-ES",
       {"silabeo", "teclado", "extraordinario", "información", "computadora", "desarrollo",
        "pingüino", "responsabilidad", "añoranza", "españoles", "pequeñito", "Ñandú"}},
  };
  for (const auto& sample : samples) {
    const auto path = hyphenationDictionaryPath(sample.locale);
    // Fatal when the dictionary is not installed, since the path is dereferenced below.
    ASSERT_TRUE(path) << sample.locale;
    std::vector<std::string> lines;
    for (const auto& w : sample.words) lines.push_back(hex(w));
    auto expected = python(kHyphenationOracle, lines, *path);
    // The program prints the two minima first, so there is one line more than there are words and
    // the answer for word i is at i + 1.
    ASSERT_EQ(expected.size(), sample.words.size() + 1) << sample.locale;
    // Puts the locale and the minima into every failure message, as a different minimum is one way
    // for the two sides to disagree.
    SCOPED_TRACE(std::string(sample.locale) + " minima " + expected[0]);
    // Compared as hex, so the invisible soft hyphens show up in a failure as c2ad.
    for (size_t i = 0; i < sample.words.size(); ++i)
      EXPECT_EQ(hex(hyphenated(sample.words[i], sample.locale)), expected[i + 1])
          << sample.words[i];
  }
  // No dictionary is listed for French or Japanese, so the text must come back unchanged.
  EXPECT_EQ(hyphenated("hyphenation keyboard", "fr_FR"), "hyphenation keyboard");
  EXPECT_EQ(hyphenated("漢字 text", "ja"), "漢字 text");
  // A bare language is enough as a locale. Only words are touched, so the comma and the space
  // after it must still stand together.
  const std::string sentence = hyphenated("Keyboard typing, hyphenation!", "en");
  EXPECT_NE(sentence.find("hy\u00ADphen"), std::string::npos);
  EXPECT_NE(sentence.find(", "), std::string::npos);
}

}  // namespace
}  // namespace sharedappkit
