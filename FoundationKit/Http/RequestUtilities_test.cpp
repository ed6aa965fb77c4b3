/*
 * Checks the header and encoding helpers, the encoder in two ways. A table fixes the exact output
 * for chosen texts, and a second test hands a list of texts to Python through a temporary JSON
 * file and compares its answers one by one. That second test needs `python3` on the path.
 */
#include "FoundationKit/Http/RequestUtilities.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace foundationkit {
namespace {

TEST(AppendHTTPHeaderFields, ReplacesAnExistingName) {
  platform::net::Request request("https://api.test/v3");
  request.setValue("text/plain", "Content-Type");
  request.setValue("keep", "X-Keep");
  // The lower-case name must replace the existing Content-Type, so three fields remain, not four.
  appendHTTPHeaderFields(request, {{"content-type", "application/json"}, {"X-New", "1"}});
  EXPECT_EQ(request.valueForHttpHeaderField("Content-Type"), "application/json");
  EXPECT_EQ(request.valueForHttpHeaderField("x-keep"), "keep");
  EXPECT_EQ(request.valueForHttpHeaderField("X-New"), "1");
  EXPECT_EQ(request.allHttpHeaderFields().size(), 3u);
}

TEST(UrlEncodedString, Table) {
  struct Case {
    std::string text;
    std::optional<std::string> encoded;
  };
  // A literal plus becomes `%2B`, so it cannot be mistaken for a blank, and `ü` becomes two
  // escapes because it is two bytes in UTF-8. Empty text encodes to an empty string; only invalid
  // UTF-8 gives nullopt.
  const Case cases[] = {
      {"  hello world \n", "hello%20world"},
      {"a/b", "a%2Fb"},
      {"a+b=c&d?e#f%", "a%2Bb%3Dc%26d%3Fe%23f%25"},
      {"-._~AZaz09", "-._~AZaz09"},
      {"Grüße", "Gr%C3%BC%C3%9Fe"},
      {"\xE2\x80\x83 em \xE2\x80\x83", "em"},  // Unicode blanks around are dropped too
      {"", ""},
      {"\xFF", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(urlEncodedString(c.text), c.encoded) << c.text;
}

// Python's urllib is an independent encoder of the same rule.
TEST(UrlEncodedString, AgreesWithPython) {
  const std::vector<std::string> texts = {
      "plain",
      " leading and trailing ",
      "slash/and?query=1&x=y#frag",
      "percent % sign %41",
      "plus+and space",
      "ümlaut ß ñ",
      "日本語のテキスト",
      "emoji 😀👍🏽 family 👨‍👩‍👧",
      "quotes \"' <tags> {braces} [brackets] |pipe| \\back\\",
      "!$&'()*+,;=:@",
      "tab\tinside",
      "\n\n  newlines around \r\n",
      "\xC2\xA0no-break\xC2\xA0",
      "combining e\xCC\x81",
  };
  const std::filesystem::path input = std::filesystem::temp_directory_path() /
                                      ("url-encoding-" + std::to_string(getpid()) + ".json");
  // The unnamed stream closes at the end of this statement, so the file is complete before Python
  // opens it.
  std::ofstream(input) << nlohmann::json(texts).dump();
  // `quote` leaves "/" alone by default; passing `safe` replaces that default, and `strip` matches
  // the trimming.
  const std::string command =
      "python3 -c 'import json,sys,urllib.parse\n"
      "texts=json.load(open(sys.argv[1],encoding=\"utf-8\"))\n"
      "print(json.dumps([urllib.parse.quote(t.strip(), safe=\"-._~\") for t in texts]))' " +
      input.string();
  // Owning the pipe here closes it on an early return from a failed assertion too.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  std::filesystem::remove(input);
  // With exceptions off, output that is not JSON gives a discarded value, which the next assertion
  // reports along with the text.
  const auto expected = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(expected.is_array()) << output;
  ASSERT_EQ(expected.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(urlEncodedString(texts[i]), expected[i].get<std::string>()) << texts[i];
}

}  // namespace
}  // namespace foundationkit
