// The next-letter tables the build makes from the word lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "StiloraKeyboard/TapAreas/TapAreaAdaptation.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace stilora {
namespace {

namespace fs = std::filesystem;
using platform::files::testing::runCommand;

// A file that cannot be opened gives an empty string, so a caller has to rule out emptiness before
// it takes two equal results as proof.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing resource becomes an empty path, which the caller can assert on before it asks for the
// file's size.
fs::path matrixOf(const std::string& language) {
  const auto path = platform::files::Bundle::main().pathForResource(
      language + "/char_probability_matrix", "json");
  return path ? fs::path(*path) : fs::path();
}

TEST(GeneratedMatricesTest, EachLanguageHasAProbabilityTablePerContext) {
  for (const std::string language : {"en", "de", "es"}) {
    SCOPED_TRACE(language);
    const fs::path path = matrixOf(language);
    ASSERT_FALSE(path.empty());
    EXPECT_LT(fs::file_size(path), 1u << 20);
    // Another JSON reader agrees, and every context sums to 1.
    const auto checked =
        runCommand(std::string(STILORA_PYTHON3) +
                   " -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                   "bad=[c for c,t in d.items() if abs(sum(t.values())-1) > 1e-5]; "
                   "print(len(d), len(bad))' '" +
                   path.string() + "'");
    ASSERT_EQ(checked.status, 0);
    std::istringstream counts(checked.output);
    // The second count starts at 1 so that script output without a second number fails the zero
    // check below instead of passing it.
    size_t contexts = 0, unbalanced = 1;
    counts >> contexts >> unbalanced;
    EXPECT_GT(contexts, 26u);
    EXPECT_EQ(unbalanced, 0u);

    TapAreaAdaptation adaptation;
    ASSERT_TRUE(adaptation.load(platform::files::Bundle::main(), language));
    // The empty context is where contextTable ends its search; without it, unknown word ends would
    // get no adjustment.
    EXPECT_TRUE(adaptation.matrix().contains(""));
  }
  TapAreaAdaptation en, de, es;
  ASSERT_TRUE(en.load(platform::files::Bundle::main(), "en"));
  ASSERT_TRUE(de.load(platform::files::Bundle::main(), "de"));
  ASSERT_TRUE(es.load(platform::files::Bundle::main(), "es"));
  // The at() calls throw when a context or letter is missing, which fails the test just as a low
  // probability does.
  EXPECT_GT(en.matrix().at("q").at("u"), 0.9f);
  EXPECT_GT(de.matrix().at("sc").at("h"), 0.9f);
  bool enye = false;
  // The letter may turn up as a context or as a next character; either shows that non-ASCII
  // letters get through the build.
  for (const auto& [context, table] : es.matrix())
    enye = enye || context.find("\u00F1") != std::string::npos || table.contains("\u00F1");
  EXPECT_TRUE(enye);
}

// Builds the English table twice from the same word list and compares bytes, so that even a change
// in key order or number format counts as a difference.
TEST(GeneratedMatricesTest, TwoBuildsWriteTheSameBytes) {
  platform::files::testing::TemporaryHome home;
  const auto build = [&](const std::string& name) {
    const fs::path out = home.path() / name;
    const auto result = runCommand(std::string(STILORA_PYTHON3) + " '" + STILORA_CHARPROB_SCRIPT +
                                   "' '" + STILORA_WORDLIST_EN + "' '" + out.string() + "'");
    EXPECT_EQ(result.status, 0);
    return slurp(out);
  };
  const std::string first = build("first.json");
  // Two failed builds would both read as empty and compare equal, hence this check first.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(build("second.json"), first);
  // The bundled table must match as well, so one made from another word list or script fails here.
  EXPECT_EQ(slurp(matrixOf("en")), first);
}

}  // namespace
}  // namespace stilora
