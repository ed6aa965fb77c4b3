// The pieces of the random field test, alone, in pairs and in seeded random
// runs, segment into the same characters under ICU and under the regex
// module's \X, so that the model of that test is not judged by ICU alone.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/host/testing/FieldTesting.h"
#include "platform/text/Graphemes.h"
#include "platform/text/testing/RandomText.h"

namespace platform::host {
namespace {

constexpr std::string_view kSegmenter = R"(import json
import sys

import regex

with open(sys.argv[1], encoding="utf-8") as source:
    texts = json.load(source)
json.dump([regex.findall(r"\X", text) for text in texts], sys.stdout)
)";

TEST(RandomTextPoolTest, CharactersAgreeWithTheRegexModule) {
  const auto& pool = testing::randomTextPool();
  std::vector<std::string> texts(pool.begin(), pool.end());
  for (const auto& a : pool)
    for (const auto& b : pool) texts.push_back(a + b);
  std::mt19937 random(20260611);
  for (int i = 0; i < 500; ++i)
    texts.push_back(text::testing::randomText(random, pool, 1 + i % 12));

  files::testing::TemporaryHome home;
  const auto script = home.path() / "segment.py";
  const auto input = home.path() / "texts.json";
  std::ofstream(script) << kSegmenter;
  std::ofstream(input, std::ios::binary) << nlohmann::json(texts).dump();
  const auto result = files::testing::runCommand("/usr/bin/python3 '" + script.string() + "' '" +
                                                 input.string() + "'");
  ASSERT_EQ(result.status, 0) << "python3 with its regex module is needed";
  const auto expected =
      nlohmann::json::parse(result.output).get<std::vector<std::vector<std::string>>>();
  ASSERT_EQ(expected.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto views = text::characters(texts[i]);
    const std::vector<std::string> characters(views.begin(), views.end());
    EXPECT_EQ(characters, expected[i]) << "text " << i << ": " << nlohmann::json(texts[i]).dump();
  }
}

}  // namespace
}  // namespace platform::host
