/*
 * Checks how language packs are located on disk, recognised from their file names, offered for
 * upgrade, removed and matched to a translation direction. The fixture gives a test its own
 * temporary home and fills pack folders there with small files, after which the catalogue's static
 * functions are asked about them. Answers about directions are cached between calls, so tests that
 * change the folders clear that cache, and the fixture clears it after each test. The grammar of
 * folder names and the file size helpers are tested without the fixture. The last test asks for
 * answers from several threads while the folders change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

#include "TranslationKit/Dialects/DialectTable.h"
#include "TranslationKit/LanguagePacks/LanguagePack.h"
#include "TranslationKit/LanguagePacks/PackFileHelpers.h"
#include "TranslationKit/LanguagePacks/PackFolderNames.h"
#include "platform/core/Error.h"
#include "platform/files/Files.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/NoApplicationSupport.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/testing/FixedLocaleEnvironment.h"

namespace translationkit {
namespace {

// A failing command marks the test as failed but still returns its output, so the caller's
// comparison runs too.
std::string runChecked(const std::string& command) {
  const auto result = platform::files::testing::runCommand(command);
  EXPECT_EQ(result.status, 0) << command;
  return result.output;
}

namespace fs = std::filesystem;
using Configuration = LanguagePack::Configuration;

// Pack folders of empty files in the packs directory of a temporary home.
class PackFolders : public ::testing::Test {
 protected:
  // Dereferences the optional directly, so it must not be called once a test has taken the support
  // directory away. The directory itself need not exist yet.
  fs::path packs() const { return *LanguagePack::languagePacksDirectoryURL(); }

  // Writes each file's own name into it, which makes sizes predictable: "en_de.pb" takes 8 bytes.
  // A folder that exists already is kept along with its other files, so callers that need an exact
  // set of entries clear it first.
  fs::path make(const std::string& folderName, const std::vector<std::string>& files) {
    const fs::path folder = packs() / folderName;
    fs::create_directories(folder);
    for (const std::string& file : files) std::ofstream(folder / file) << file;
    return folder;
  }

  static Dialect dialect(DialectKey key) { return Dialect::dialects().at(key); }
  static DialectPair pair(DialectKey source, DialectKey target) {
    return {dialect(source), dialect(target)};
  }

  // The cache is not tied to one home, so an answer left here could be served to the next test,
  // whose folders are different.
  void TearDown() override { LanguagePack::clearTranslatorConfigCache(); }

  // gtest builds a new fixture object for each test, and with it a new home.
  platform::files::testing::TemporaryHome home_;
};

// Two graphs, each with a companion of the same prefix. In the order of names "en_pl.pb" comes
// first, so it is the one picked without a hint.
const std::vector<std::string> kQuorvexFiles = {"en_pl.pb", "en_pl.pbs", "pl_en.pb", "pl_en.pbs"};
// One vocabulary carries the ".vocab.enc" ending, so both accepted forms are covered by each test
// that uses this list.
const std::vector<std::string> kTransformerFiles = {"en_de.pb",       "de_en.pb",
                                                    "en_de_en.vocab", "en_de_de.vocab.enc",
                                                    "de_en_de.vocab", "de_en_en.vocab"};

TEST_F(PackFolders, LayoutsReadFromNamesAlone) {
  // Takes the list by value, which leaves the shared constants unchanged.
  auto with = [](std::vector<std::string> files, std::initializer_list<std::string> more) {
    files.insert(files.end(), more);
    return files;
  };
  // The quorvex folder says v3, yet the expected version comes from the "pv" file or is 2. The
  // transformer's does come from the folder, or is 5. Quorvex with two extra files has six
  // entries, so it is tried as a transformer and fails for want of vocabularies; nine or three
  // entries match no layout.
  const struct {
    const char* name;
    std::string folder;
    std::vector<std::string> files;
    std::string expected;
  } cases[] = {
      {"quorvex with its version file", "en-pl-v3", with(kQuorvexFiles, {"4.pv"}), "quorvex-v4"},
      {"quorvex without a version file", "en-pl-v3", kQuorvexFiles, "quorvex-v2"},
      {"a version file that is no number", "en-pl-v3", with(kQuorvexFiles, {"x.pv"}), "quorvex-v2"},
      {"a signed version file", "en-pl-v3", with(kQuorvexFiles, {"+7.pv"}), "quorvex-v7"},
      {"a hidden file does not count", "en-pl-v3", with(kQuorvexFiles, {".DS_Store"}),
       "quorvex-v2"},
      {"quorvex plus two unrelated files", "en-pl-v3", with(kQuorvexFiles, {"a.txt", "b.txt"}),
       "unknown"},
      {"three graphs", "en-pl-v3", {"en_pl.pb", "pl_en.pb", "x_y.pb", "en_pl.pbs"}, "unknown"},
      {"a companion of neither graph",
       "en-pl-v3",
       {"en_pl.pb", "pl_en.pb", "en_pl.pbs", "xx_yy.pbs"},
       "quorvex-v2"},
      {"transformer named with a version", "en-de-v12", kTransformerFiles, "qv-transformer-v12"},
      {"transformer without a version suffix", "en-de", kTransformerFiles, "qv-transformer-v5"},
      {"three graphs among vocabularies", "en-de-v5", with(kTransformerFiles, {"x.pb"}), "unknown"},
      {"three vocabularies",
       "en-de-v5",
       {"en_de.pb", "de_en.pb", "en_de_en.vocab", "en_de_de.vocab", "x.vocab", "y.txt"},
       "unknown"},
      {"nine entries", "en-de-v5", with(kTransformerFiles, {"a", "b", "c"}), "unknown"},
      {"three entries", "en-pl-v3", {"en_pl.pb", "en_pl.pbs", "pl_en.pb"}, "unknown"},
      {"no entries", "en-pl-v3", {}, "unknown"},
  };
  for (const auto& c : cases) {
    // Most cases reuse a folder name, and files left from the last one would change the number of
    // entries that picks the layout.
    fs::remove_all(packs());
    const fs::path folder = make(c.folder, c.files);
    EXPECT_EQ(LanguagePack::guessConfiguration(folder, std::nullopt).description(), c.expected)
        << c.name;
  }
}

TEST_F(PackFolders, HintsPickTheDirection) {
  // Made in both orders: the listing order, not the order of creation, decides.
  for (bool reversed : {false, true}) {
    fs::remove_all(packs());
    std::vector<std::string> files = kQuorvexFiles;
    if (reversed) std::reverse(files.begin(), files.end());
    const fs::path folder = make("en-pl-v3", files);
    // No file is named for British English, so this match has to come from the dialect's language.
    const auto toPolish =
        LanguagePack::guessConfiguration(folder, pair(DialectKey::en_uk, DialectKey::pl));
    const auto* layout = std::get_if<Configuration::Quorvex>(&toPolish.kind);
    // get_if gives null for another kind of layout, so this must hold before the members are read.
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->graph.filename(), "en_pl.pb");
    EXPECT_EQ(layout->conf.filename(), "en_pl.pbs");
    const auto fromPolish =
        LanguagePack::guessConfiguration(folder, pair(DialectKey::pl, DialectKey::en_us));
    EXPECT_EQ(std::get<Configuration::Quorvex>(fromPolish.kind).graph.filename(), "pl_en.pb");
    const auto unhinted = LanguagePack::guessConfiguration(folder, std::nullopt);
    EXPECT_EQ(std::get<Configuration::Quorvex>(unhinted.kind).graph.filename(), "en_pl.pb");
    // A hint for a direction the folder does not have gives unknown instead of falling back to the
    // first graph.
    EXPECT_TRUE(LanguagePack::guessConfiguration(folder, pair(DialectKey::en_us, DialectKey::de))
                    .isUnknown());
  }

  const fs::path german = make("en-de-v5", kTransformerFiles);
  // Without a hint the languages come from the folder's name, "en-de-v5", so the forward direction
  // is chosen even though "de_en.pb" sorts first.
  const auto forward = std::get<Configuration::Transformer>(
      LanguagePack::guessConfiguration(german, std::nullopt).kind);
  EXPECT_EQ(forward.graph.filename(), "en_de.pb");
  EXPECT_EQ(forward.inVocabulary.filename(), "en_de_en.vocab");
  EXPECT_EQ(forward.outVocabulary.filename(), "en_de_de.vocab.enc");
  EXPECT_EQ(forward.inLocale, "en");
  EXPECT_EQ(forward.outLocale, "de");
  // The hint turns the direction around within the same folder: the input vocabulary is now the
  // one ending in the German code.
  const auto backward = std::get<Configuration::Transformer>(
      LanguagePack::guessConfiguration(german, pair(DialectKey::de, DialectKey::en_us)).kind);
  EXPECT_EQ(backward.graph.filename(), "de_en.pb");
  EXPECT_EQ(backward.inVocabulary.filename(), "de_en_de.vocab");
  EXPECT_EQ(backward.outVocabulary.filename(), "de_en_en.vocab");
}

TEST_F(PackFolders, FoldersThatCannotBeListedAreUnknownAndUpgradeable) {
  fs::create_directories(packs());
  // Something exists under the pack's name, but it cannot be listed, so the layout is unknown, and
  // unknown counts as upgradeable.
  std::ofstream(packs() / "en-de-v5") << "a file, not a folder";
  EXPECT_TRUE(LanguagePack::en_de().guessConfiguration().isUnknown());
  EXPECT_TRUE(LanguagePack::en_de().canUpgrade());
  fs::remove(packs() / "en-de-v5");
  // The existence test follows links, so a link to nothing makes the pack not installed, while the
  // upgrade answer stays the same.
  fs::create_symlink(packs() / "nowhere", packs() / "en-de-v5");
  EXPECT_FALSE(LanguagePack::en_de().isInstalled());
  EXPECT_TRUE(LanguagePack::en_de().guessConfiguration().isUnknown());
  EXPECT_TRUE(LanguagePack::en_de().canUpgrade());
  // Not installed at all: upgradeable too, and kept by the list filter.
  EXPECT_TRUE(LanguagePack::en_fr().canUpgrade());
  EXPECT_EQ(LanguagePack::upgradeablePacks({LanguagePack::en_fr()}).size(), 1u);

  const LanguagePack& placeholder = LanguagePack::placeholderLanguagePacks()[0];
  // The placeholder is answered before any path is looked up: installed, and with nothing to
  // upgrade.
  EXPECT_TRUE(placeholder.isInstalled());
  EXPECT_FALSE(placeholder.canUpgrade());
  EXPECT_TRUE(LanguagePack::upgradeablePacks({placeholder}).empty());
}

TEST_F(PackFolders, InstalledPacksAndUpgrades) {
  make("en-de-v5", kTransformerFiles);                                           // current
  // Five entries with "2.pv" among them give version 2, whatever the v3 in the folder's name.
  make("en-pl-v3", {"en_pl.pb", "en_pl.pbs", "pl_en.pb", "pl_en.pbs", "2.pv"});  // older
  make("en-da-v4", {"en_da.pb", "da_en.pb", "en_da_en.vocab", "en_da_da.vocab", "da_en_da.vocab",
                    "da_en_en.vocab"});  // another kind than its provider's
  // A single entry fits no layout. The pack still counts as installed, since that asks just for
  // the folder to exist.
  make("en-pt-BR-v3", {"unreadable"});   // unknown
  std::vector<std::string> installed;
  for (const LanguagePack& p : LanguagePack::installedLanguagePacks())
    installed.push_back(p.packName);
  // This is the catalogue's order, which differs both from the order the folders were made in and
  // from the alphabet.
  EXPECT_EQ(installed,
            (std::vector<std::string>{"en-pt-BR-v3", "en-pl-v3", "en-da-v4", "en-de-v5"}));
  std::vector<std::string> upgradeable;
  for (const LanguagePack& p : LanguagePack::upgradeablePacks()) upgradeable.push_back(p.packName);
  // The unknown layout and the older version are offered. The pack of another kind is not, nor is
  // the current one.
  EXPECT_EQ(upgradeable, (std::vector<std::string>{"en-pt-BR-v3", "en-pl-v3"}));
  EXPECT_EQ(LanguagePack::en_de().sizeOnDisk(), 8 + 8 + 14 + 18 + 14 + 14);  // file names as bytes
}

// Runs as one sequence on the same home; later steps rely on what earlier ones made or removed, so
// the order matters.
TEST_F(PackFolders, WhereAPackIsFoundAndRemoved) {
  // The bundle's resources come before the packs directory.
  const fs::path bundle = home_.path() / "bundle";
  fs::create_directories(bundle / "en-fr-v5");
  // Stays in force to the end of the test, so the steps below run with a bundle that holds the
  // French pack alone.
  platform::files::testing::ScopedEnvironment bundleVariable("STILORA_BUNDLE", bundle.string());
  const LanguagePack& french = LanguagePack::en_fr();
  EXPECT_EQ(french.languagePackPath(), (bundle / "en-fr-v5").string());
  EXPECT_TRUE(french.isInstalled());
  // The pack is installed, but sizes are measured in the packs directory, where it has no folder.
  EXPECT_EQ(french.sizeOnDisk(), 0);
  try {
    // The pack counts as installed, so remove goes on to look for its folder in the packs
    // directory, finds none and throws. The next line is reached just when it did not.
    french.remove();
    ADD_FAILURE() << "removing a pack of the resources must fail";
  } catch (const platform::Error& error) {
    EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
  }
  EXPECT_TRUE(fs::exists(bundle / "en-fr-v5"));

  // An installation directory that is a file URL comes first of all.
  LanguagePack explicitFolder = LanguagePack::en_it();
  explicitFolder.installationDirectory =
      platform::net::Url::parse("file://" + (home_.path() / "my%20packs").string());
  // The escaped space is decoded, and the path is given although no such folder was made. That is
  // why the next line finds the pack not installed.
  EXPECT_EQ(explicitFolder.languagePackPath(), (home_.path() / "my packs").string());
  EXPECT_FALSE(explicitFolder.isInstalled());

  make("en-it-v4", {"a"});
  // Asks the catalogue's entry, which has no folder of its own and so is found in the packs
  // directory.
  EXPECT_TRUE(LanguagePack::en_it().isInstalled());
  LanguagePack::en_it().remove();
  EXPECT_FALSE(fs::exists(packs() / "en-it-v4"));
  LanguagePack::en_it().remove();  // not installed: silent

  // The placeholder has no folder; removing it never touches the directory.
  make("en-es-v5", {"a"});
  LanguagePack::placeholderLanguagePacks()[0].remove();
  EXPECT_TRUE(fs::exists(packs() / "en-es-v5"));
  EXPECT_EQ(LanguagePack::placeholderLanguagePacks()[0].sizeOnDisk(), 0);

  LanguagePack::removeAll();
  // The directory itself goes, not just the packs in it; the Spanish folder made above is what it
  // still held.
  EXPECT_FALSE(fs::exists(packs()));
  LanguagePack::removeAll();  // nothing there: silent

  // The suggested place is named by the identifier and the proposed one by the pack name, so the
  // same pack has two different folder names.
  EXPECT_EQ(LanguagePack::en_ar().suggestedPackUrl()->filename(), "ar-en");
  EXPECT_EQ(LanguagePack::en_ar().proposedInstallationDirectory(), packs() / "en-ar-v3");
  EXPECT_EQ(packs().filename(), "LanguagePacks");
  EXPECT_FALSE(fs::exists(packs()));  // nothing above created it

  // From here on there is no packs directory at all. packs() would dereference an empty optional,
  // so the functions are asked directly; each has to answer with nothing, false or 0, and
  // removeAll has to return quietly.
  platform::files::testing::NoApplicationSupport noSupport;
  EXPECT_FALSE(LanguagePack::languagePacksDirectoryURL());
  EXPECT_FALSE(LanguagePack::en_ar().suggestedPackUrl());
  EXPECT_FALSE(LanguagePack::en_ar().languagePackPath());
  EXPECT_FALSE(LanguagePack::en_ar().isInstalled());
  EXPECT_EQ(LanguagePack::en_ar().sizeOnDisk(), 0);
  LanguagePack::removeAll();
}

// Nothing is installed while the table runs, as an installed pack would no longer be suggested.
// "en" has no region and so gets the same answer as "en_US"; Portugal is offered the Brazilian
// pack.
TEST_F(PackFolders, DefaultPackForTheRegion) {
  using platform::text::Locale;
  const struct {
    const char* locale;
    std::optional<std::string> expected;
  } cases[] = {
      {"en_US", "en-es-v5"},    {"en", "en-es-v5"},       {"pt_PT", "en-pt-BR-v3"},
      {"pt_BR", "en-pt-BR-v3"}, {"de_DE", "en-de-v5"},    {"zh_CN", "en-zh-CN-v5"},
      {"zh_TW", "en-zh-TW-v4"}, {"zh_HK", "en-zh-TW-v4"}, {"he_IL", "en-iw-v4"},
      {"hi_IN", std::nullopt},  {"ga_IE", std::nullopt},  {"en_AQ", std::nullopt},
  };
  for (const auto& c : cases) {
    // Made anew in each round, so each case is asked under its own locale.
    platform::text::testing::FixedLocaleEnvironment locale(Locale::fromIdentifier(c.locale), "UTC");
    const auto pack = LanguagePack::systemDefaultLanguagePackToInstall();
    EXPECT_EQ(pack ? std::optional(pack->packName) : std::nullopt, c.expected) << c.locale;
  }
  // With the Spanish pack present the answer becomes none, not the next language for the region.
  make("en-es-v5", {"a"});
  platform::text::testing::FixedLocaleEnvironment us(Locale::fromIdentifier("en_US"), "UTC");
  EXPECT_FALSE(LanguagePack::systemDefaultLanguagePackToInstall());
}

TEST(PackFolderNames, TheNameGrammar) {
  // A version is a last part made of "v" and a whole number; a plus sign is accepted, while a
  // minus is itself a separator and splits the part. A number too large for 64 bits is no version
  // and then reads as a language part. "pt-BR" and "zh-TW" stay together as languages, but the
  // prefix is simply the first two parts, so "en-pt-BR-v3" gives "en-pt". Rows with a null
  // separator use underscores and drop the extension.
  const struct {
    const char* name;
    const char* separator;
    std::optional<int64_t> version;
    std::optional<std::string> input;
    std::optional<std::string> output;
    std::optional<std::string> prefix;
  } cases[] = {
      {"en-pt-BR-v3", "-", 3, "en", "pt-BR", "en-pt"},
      {"en-de-v5", "-", 5, "en", "de", "en-de"},
      {"en-de-v12", "-", 12, "en", "de", "en-de"},
      {"en-de-v+7", "-", 7, "en", "de", "en-de"},
      {"en-de-v-3", "-", std::nullopt, "en", "de", "en-de"},
      {"en-de", "-", std::nullopt, "en", "de", "en-de"},
      {"en-de-v", "-", std::nullopt, "en", "de", "en-de"},
      {"en-de-V5", "-", std::nullopt, "en", "de", "en-de"},
      {"en-de-", "-", std::nullopt, "en", "de", "en-de"},
      {"pt-BR-en-v3", "-", 3, "pt-BR", "en", "pt-BR"},
      {"zh-TW-en-v4", "-", 4, "zh-TW", "en", "zh-TW"},
      {"en-zh-TW-v4", "-", 4, "en", "zh-TW", "en-zh"},
      {"en-pt", "-", std::nullopt, "en", "pt", "en-pt"},
      {"en-US-de", "-", std::nullopt, "en", "US", "en-US"},
      {"en", "-", std::nullopt, "en", std::nullopt, std::nullopt},
      {"zh", "-", std::nullopt, "zh", std::nullopt, std::nullopt},
      {"", "-", std::nullopt, "", std::nullopt, std::nullopt},
      {"v", "-", std::nullopt, "v", std::nullopt, std::nullopt},
      {"en-v99999999999999999999", "-", std::nullopt, "en", "v99999999999999999999",
       "en-v99999999999999999999"},
      {"en_de.pb", nullptr, std::nullopt, "en", "de", "en_de"},
      {"en_de_x.pbs", nullptr, std::nullopt, "en", "de", "en_de"},
      {"ende.pb", nullptr, std::nullopt, "ende", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A string_view must not be built from a null pointer, so null is turned into an absent
    // separator first.
    const std::optional<std::string_view> separator =
        c.separator ? std::optional<std::string_view>(c.separator) : std::nullopt;
    // Nothing exists at this path: the functions work on the text of its last part. For the empty
    // name the path ends in a slash, and its last part is empty.
    const fs::path url = fs::path("/packs") / c.name;
    EXPECT_EQ(findVersionSuffix(url, separator), c.version) << c.name;
    EXPECT_EQ(inputLanguagePrefix(url, separator), c.input) << c.name;
    EXPECT_EQ(outputLanguagePrefix(url, separator), c.output) << c.name;
    EXPECT_EQ(findLanguagePrefix(url, separator), c.prefix) << c.name;
  }
  // Reading a transformer folder without a hint takes the languages from its name, so each name in
  // the catalogue has to split into "en" and the pack's second identifier.
  for (const LanguagePack& p : LanguagePack::all()) {
    EXPECT_EQ(inputLanguagePrefix(p.packName, "-"), "en");
    EXPECT_EQ(outputLanguagePrefix(p.packName, "-"), p.secondIdentifier.string());
  }
}

TEST(PackFileHelpers, SizesAndTemporaryFolders) {
  platform::files::testing::TemporaryHome home;
  const fs::path tree = home.path() / "tree";
  fs::create_directories(tree / "a" / "b");
  fs::create_directories(tree / "empty");
  std::ofstream(tree / "one") << std::string(1000, 'x');
  std::ofstream(tree / "a" / "two") << std::string(2345, 'y');
  std::ofstream(tree / "a" / "b" / "three") << "abc";
  // Following this link would walk the tree round and round, so the sum comes out right just when
  // links are not followed.
  fs::create_directory_symlink(tree, tree / "a" / "loop");  // a link back up
  // An independent count by find and awk, which takes in regular files alone: 1000 + 2345 + 3 =
  // 3348. Adding 0 makes awk print a number even when there is no input.
  const int64_t expected = std::stoll(runChecked(
      "find '" + tree.string() + "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}'"));
  // The size of a symbolic link is the length of the path it holds, here the full path of the
  // tree.
  const int64_t linkSize = static_cast<int64_t>(tree.string().size());  // a link counts itself
  EXPECT_EQ(sizeOfItem(tree), expected + linkSize);
  // Folders add nothing of their own, and a missing item is 0, not an error.
  EXPECT_EQ(sizeOfItem(tree / "empty"), 0);
  EXPECT_EQ(sizeOfItem(tree / "missing"), 0);
  EXPECT_EQ(sizeOfItem(tree / "one"), 1000);

  const fs::path first = createUniqueTemporaryDirectoryURL();
  const fs::path second = createUniqueTemporaryDirectoryURL();
  EXPECT_NE(first, second);
  for (const fs::path& folder : {first, second}) {
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
    // The mask leaves the nine permission bits, so a special bit on the folder does not matter.
    // What remains must be the owner's three, with nothing for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(folder);
  }
  const auto packs = languagePacksDirectoryURL();
  ASSERT_TRUE(packs);
  EXPECT_EQ(packs->filename(), "LanguagePacks");
  // Asking for the location must not create the directory.
  EXPECT_FALSE(fs::exists(*packs));
}

TEST_F(PackFolders, WhichInstalledPacksServeADirection) {
  using Key = DialectKey;
  // Flattens an answer to strings so that kind, packs and order are compared at once. An empty
  // list stands for no answer.
  const auto names = [](const std::optional<LanguagePack::TranslatorConfiguration>& answer) {
    std::vector<std::string> out;
    if (!answer) return out;
    if (const LanguagePack* single = answer->singlePack())
      out.push_back("single " + single->packName);
    if (const auto* packs = answer->n2nPacks())
      for (const LanguagePack& p : *packs) out.push_back("n2n " + p.packName);
    return out;
  };
  make("en-de-v5", kTransformerFiles);
  // The French folder holds German file names on purpose or not, the answers below depend on its
  // being there and not on its layout.
  make("en-fr-v5", kTransformerFiles);
  // Neither side is English, so two packs are needed: the source's first, then the target's. The
  // reverse direction swaps them.
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::de, Key::fr_fr))),
            (std::vector<std::string>{"n2n en-de-v5", "n2n en-fr-v5"}));
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::fr_fr, Key::de))),
            (std::vector<std::string>{"n2n en-fr-v5", "n2n en-de-v5"}));
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::en_us, Key::de))),
            (std::vector<std::string>{"single en-de-v5"}));
  // This lookup also puts the "none" into the cache that the next step relies on.
  EXPECT_TRUE(names(LanguagePack::translatorConfiguration(pair(Key::en_us, Key::es_es))).empty());

  // A cached "none" stays until the cache is cleared.
  make("en-es-v5", kTransformerFiles);
  EXPECT_TRUE(names(LanguagePack::translatorConfiguration(pair(Key::en_us, Key::es_es))).empty());
  LanguagePack::clearTranslatorConfigCache();
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::en_us, Key::es_es))),
            (std::vector<std::string>{"single en-es-v5"}));
  // Both dialects belong to the same language, and one pack serves them together.
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::es_es, Key::es_mx))),
            (std::vector<std::string>{"single en-es-v5"}));

  // A dialect pack matches its own dialect only.
  make("en-pt-BR-v3", kQuorvexFiles);
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::pt_br, Key::de))),
            (std::vector<std::string>{"n2n en-pt-BR-v3", "n2n en-de-v5"}));
  LanguagePack::clearTranslatorConfigCache();
  // The Brazilian pack is installed, yet European Portuguese gets no answer, although the German
  // side could be served.
  EXPECT_TRUE(names(LanguagePack::translatorConfiguration(pair(Key::pt_pt, Key::de))).empty());

  fs::remove_all(packs() / "en-de-v5");
  // This direction was answered with the German pack earlier, but the cache has been cleared
  // since, so the lookup sees that the folder is gone.
  EXPECT_EQ(names(LanguagePack::translatorConfiguration(pair(Key::en_us, Key::de))).size(), 0u);
}

TEST_F(PackFolders, CatalogueQuestionsTouchNoDisk) {
  using Key = DialectKey;
  // True with nothing installed: these questions are about which packs the catalogue offers, not
  // about what is on disk.
  EXPECT_TRUE(LanguagePack::translationAvailable(pair(Key::de, Key::ja)));
  EXPECT_TRUE(LanguagePack::translationAvailable(pair(Key::en_us, Key::de)));
  EXPECT_FALSE(LanguagePack::translationAvailable(pair(Key::en_us, Key::hi)));
  for (Key english : {Key::en_us, Key::en_uk, Key::en_au})
    EXPECT_TRUE(LanguagePack::packAvailable(dialect(english)));
  EXPECT_TRUE(LanguagePack::packAvailable(dialect(Key::pt_br)));
  EXPECT_FALSE(LanguagePack::packAvailable(dialect(Key::hi)));
  const auto single = LanguagePack::singleLanguagePack(pair(Key::en_us, Key::pt_br));
  ASSERT_TRUE(single);
  EXPECT_EQ(single->packName, "en-pt-BR-v3");
  // singleLanguagePack names the pack that would serve the direction, so callers still have to ask
  // whether it is installed.
  EXPECT_FALSE(single->isInstalled());
  // A pack for a plain language covers that language's dialects, here Canadian French, while the
  // Brazilian one rejects another dialect of Portuguese.
  EXPECT_TRUE(LanguagePack::en_fr().supports(dialect(Key::fr_ca)));
  EXPECT_FALSE(LanguagePack::en_pr_br().supports(dialect(Key::pt_pt)));
  EXPECT_FALSE(fs::exists(packs()));
}

// Lookups from eight threads while another adds and removes pack folders and
// clears the cache: every answer is one that some state of the disk allowed.
TEST_F(PackFolders, LookupsRaceNoDiskChange) {
  using Key = DialectKey;
  // Mixes directions that need one of the two changing packs, both of them, or a pack that is not
  // put on disk in this test, along with pairs within one language.
  const std::vector<DialectPair> pairs = {
      pair(Key::de, Key::fr_fr),    pair(Key::fr_fr, Key::de),    pair(Key::en_us, Key::de),
      pair(Key::en_us, Key::fr_fr), pair(Key::de, Key::ja),       pair(Key::es_es, Key::es_mx),
      pair(Key::en_uk, Key::es_es), pair(Key::pt_br, Key::fr_fr), pair(Key::it, Key::de),
      pair(Key::ja, Key::fr_fr),    pair(Key::de, Key::en_us),    pair(Key::fr_fr, Key::en_uk),
      pair(Key::es_es, Key::de),    pair(Key::ru, Key::fr_fr),    pair(Key::de, Key::de),
      pair(Key::fr_fr, Key::fr_fr), pair(Key::en_us, Key::en_uk), pair(Key::pl, Key::de),
      pair(Key::de, Key::pl),       pair(Key::zh_cn, Key::fr_fr),
  };
  std::atomic<bool> done = false;
  std::atomic<int> bad = 0;
  std::thread disk([&] {
    for (int round = 0; round < 40; ++round) {
      make("en-de-v5", kTransformerFiles);
      make("en-fr-v5", kTransformerFiles);
      LanguagePack::clearTranslatorConfigCache();
      // Even rounds remove the French folder and odd ones the German, so the readers meet both
      // states. Clearing the cache before and after makes them go back to the disk instead of
      // repeating one old answer.
      fs::remove_all(packs() / (round % 2 ? "en-de-v5" : "en-fr-v5"));
      LanguagePack::clearTranslatorConfigCache();
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it; the rest is shared by reference, which
    // holds since the threads are joined before those locals end.
    readers.emplace_back([&, t] {
      // Each reader starts at a different pair, so they ask different questions at the same time.
      for (std::size_t i = t; !done; ++i) {
        const DialectPair& p = pairs[i % pairs.size()];
        const auto answer = LanguagePack::translatorConfiguration(p);
        // No answer is acceptable at any moment, as a needed pack may just have been removed or
        // not be among the two.
        if (!answer) continue;
        // Only the German and French packs are ever on disk.
        auto allowed = [](const LanguagePack& pack) {
          return pack.packName == "en-de-v5" || pack.packName == "en-fr-v5";
        };
        if (const LanguagePack* single = answer->singlePack()) {
          if (!allowed(*single) || !single->supports(p)) ++bad;
        } else if (const auto* packs = answer->n2nPacks()) {
          // The size is tested first, so the indexing after it stays in range. Then the order
          // counts: the first pack has to serve the source and the second the target.
          if (packs->size() != 2 || !allowed((*packs)[0]) || !allowed((*packs)[1]) ||
              !(*packs)[0].supports(p.source) || !(*packs)[1].supports(p.target))
            ++bad;
        }
      }
    });
  }
  // The disk thread sets the flag that ends the readers, so waiting for it first and for them
  // afterwards cannot hang on a reader that was not told to stop.
  disk.join();
  for (std::thread& reader : readers) reader.join();
  // The threads count wrong answers instead of asserting, which leaves a single check here once
  // all of them have finished.
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace translationkit
