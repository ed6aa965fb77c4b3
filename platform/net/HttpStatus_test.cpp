/*
 * Compares the reason phrases with a list printed by a Python child process, then checks codes
 * that have no phrase of their own. The first test needs `python3` on the path.
 */
#include "platform/net/HttpStatus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace platform::net {
namespace {

// Python's http.HTTPStatus is an independent list of the registered phrases.
std::map<int, std::string> pythonPhrases() {
  std::map<int, std::string> out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen("python3 -c 'import http\nfor s in http.HTTPStatus: print(s.value, s.phrase)'", "r"),
      pclose);
  if (!pipe) return out;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string text(line);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Phrases contain blanks themselves, so the split is at the first one: "404 Not Found" gives
    // 404 and "Not Found".
    const size_t blank = text.find(' ');
    out[std::stoi(text.substr(0, blank))] = text.substr(blank + 1);
  }
  return out;
}

TEST(HttpStatus, ReasonPhrasesMatchPython) {
  const std::map<int, std::string> expected = pythonPhrases();
  // Without this, an empty list would let the loop below pass without checking anything.
  ASSERT_GT(expected.size(), 50u) << "python3 did not list the status codes";
  for (const auto& [code, phrase] : expected) EXPECT_EQ(reasonPhrase(code), phrase) << code;
}

TEST(HttpStatus, UnlistedCodesGetTheirClass) {
  EXPECT_EQ(reasonPhrase(299), "Success");
  EXPECT_EQ(reasonPhrase(499), "Client Error");
  EXPECT_EQ(reasonPhrase(599), "Server Error");
  EXPECT_EQ(reasonPhrase(0), "Unknown Status");
  EXPECT_EQ(reasonPhrase(-404), "Unknown Status");
  EXPECT_EQ(reasonPhrase(1000), "Unknown Status");
}

}  // namespace
}  // namespace platform::net
