/*
 * Runs the text helpers through one table of named cases. Each case holds a callable and the
 * string it must return, and the loop at the end runs them in turn and prints the name of a case
 * that fails. Helpers that return a bool join the table by having their result spelled as text.
 * The sample characters are built from several scalars each, so that code working on bytes or
 * single scalars would give a different answer.
 */
#include "FoundationKit/Utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <functional>

namespace foundationkit {
namespace {

// Two scalars of four bytes each that count as one character; stopping after the first scalar
// would return half a flag.
const std::string kFlag = "\U0001F1E9\U0001F1EA";  // regional indicators D E
// Three emoji held together by two zero-width joiners: five scalars and 18 bytes, yet a single
// character.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
// The decomposed form, two scalars in three bytes, shows that the accent stays with its letter at
// either end of a text.
const std::string kAccented = "e\u0301";  // e + combining acute

// Lets bool results share the table's string column.
std::string yes(bool value) { return value ? "true" : "false"; }
using Texts = std::optional<std::vector<std::string>>;

TEST(StringUtilities, TextHelpers) {
  struct Case {
    std::string name;
    // Deferred, so that the helper runs inside the loop and not while the table is being built.
    // The lambdas use the sample strings without capturing them, which works because those have
    // static storage.
    std::function<std::string()> run;
    std::string expected;
  };
  const Case cases[] = {
      {"firstLetter flag", [] { return firstLetter(kFlag + " Berlin"); }, kFlag},
      {"firstLetter ZWJ family", [] { return firstLetter(kFamily + "!"); }, kFamily},
      {"firstLetter combining accent", [] { return firstLetter(kAccented + "tude"); }, kAccented},
      {"firstLetter keeps case", [] { return firstLetter("abc"); }, "a"},
      {"firstLetter empty", [] { return firstLetter(""); }, ""},
      {"lastLetter flag", [] { return lastLetter("Berlin " + kFlag); }, kFlag},
      {"lastLetter ZWJ family", [] { return lastLetter("us " + kFamily); }, kFamily},
      {"lastLetter combining accent", [] { return lastLetter("caf" + kAccented); }, kAccented},
      {"lastLetter empty", [] { return lastLetter(""); }, ""},

      {"endsWithNewLine empty", [] { return yes(endsWithNewLine("")); }, "false"},
      {"endsWithNewLine CR LF", [] { return yes(endsWithNewLine("a\r\n")); }, "true"},
      {"endsWithNewLine LF", [] { return yes(endsWithNewLine("a\n")); }, "true"},
      {"endsWithNewLine VT", [] { return yes(endsWithNewLine("a\v")); }, "true"},
      {"endsWithNewLine U+2028", [] { return yes(endsWithNewLine("a\u2028")); }, "true"},
      {"endsWithNewLine U+2029", [] { return yes(endsWithNewLine("a\u2029")); }, "true"},
      {"endsWithNewLine U+0085", [] { return yes(endsWithNewLine("a\u0085")); }, "true"},
      {"endsWithNewLine newline then mark", [] { return yes(endsWithNewLine("a\n\u0301")); },
       "false"},
      {"endsWithNewLine tab", [] { return yes(endsWithNewLine("a\t")); }, "false"},
      {"endsWithNewLine inside", [] { return yes(endsWithNewLine("a\nb")); }, "false"},

      {"isValidEmail dotted local part", [] { return yes(isValidEmail("first.last@example.com")); },
       "true"},
      {"isValidEmail plus and capitals", [] { return yes(isValidEmail("A+b%c@Mail.Example.ORG")); },
       "true"},
      {"isValidEmail one-letter final part", [] { return yes(isValidEmail("a@example.c")); },
       "false"},
      {"isValidEmail domain without dot", [] { return yes(isValidEmail("a@localhost")); }, "false"},
      {"isValidEmail space", [] { return yes(isValidEmail("a b@example.com")); }, "false"},
      {"isValidEmail trailing newline", [] { return yes(isValidEmail("a@example.com\n")); },
       "false"},
      {"isValidEmail two at signs", [] { return yes(isValidEmail("a@b@example.com")); }, "false"},
      {"isValidEmail non-ASCII", [] { return yes(isValidEmail("j\u00F6rg@example.com")); },
       "false"},
      {"isValidEmail empty", [] { return yes(isValidEmail("")); }, "false"},

      {"scheme secure in capitals", [] { return stringByPrependingHTTPScheme("HTTPS://x"); },
       "HTTPS://x"},
      {"scheme plain mixed case", [] { return stringByPrependingHTTPScheme("Http://x"); },
       "Http://x"},
      {"scheme missing", [] { return stringByPrependingHTTPScheme("x"); }, "http://x"},
      {"scheme other", [] { return stringByPrependingHTTPScheme("ftp://x"); }, "http://ftp://x"},
      {"scheme prefix only", [] { return stringByPrependingHTTPScheme("https:/x"); },
       "http://https:/x"},

      {"withAppended empty receiver",
       [] { return withAppended("", std::optional<std::string>("b"), ", "); }, ", b"},
      {"withAppended text", [] { return withAppended("a", std::optional<std::string>("b"), " "); },
       "a b"},
      {"withAppended absent", [] { return withAppended("a", std::optional<std::string>(), "-"); },
       "a"},
      {"withAppended empty other",
       [] { return withAppended("a", std::optional<std::string>(""), "-"); }, "a"},
      {"withAppended list empty middle",
       [] {
         // The empty middle element adds neither itself nor a separator.
         return withAppended("a", Texts({"b", "", "c"}), "-");
       },
       "a-b-c"},
      {"withAppended list empty receiver", [] { return withAppended("", Texts({"b"}), "-"); },
       "-b"},
      {"withAppended list absent", [] { return withAppended("a", Texts(), "-"); }, "a"},
      {"withAppended list of empties",
       [] {
         // When every element is empty the receiver comes back as it was; writing the separators
         // anyway would give "a--".
         return withAppended("a", Texts({"", ""}), "-");
       },
       "a"},
  };
  // EXPECT rather than ASSERT, so that one failing case does not keep the later ones from running.
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

}  // namespace
}  // namespace foundationkit
