/*
 * Tests the language pack value type, the fixed catalogue of packs and the choice of a dialect for
 * each side of a pack. The model tests work on packs built by hand, while the catalogue tests
 * compare the catalogue with a checked-in table and with the download locations it derives from
 * the configured host. Python serves as a second, independent reader for the size texts and the
 * URLs. The catalogue is shared by the whole process and reads its download base once, so a
 * configuration has to be in place before the first catalogue call, and the fixture resets the
 * catalogue around its tests.
 */
#include "TranslationKit/LanguagePacks/LanguagePack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <unordered_set>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"

namespace translationkit {
namespace {

// A non-zero status is recorded as a failure but does not stop the test; the caller still gets
// whatever was printed. Both callers wrap a Python script in single quotes, so the scripts
// themselves must not contain one.
std::string runChecked(const std::string& command) {
  const auto result = platform::files::testing::runCommand(command);
  EXPECT_EQ(result.status, 0) << command;
  return result.output;
}

using Id = LanguagePack::LanguageIdentifier;
using Provider = LanguagePack::Provider;
using Configuration = LanguagePack::Configuration;

// The defaults are for tests that care only about the two sides; name, size and provider take no
// part in a pack's identity.
LanguagePack pack(Id first, Id second, std::string name = "pack", int64_t size = 1,
                  Provider provider = Provider::quorvex(3)) {
  return LanguagePack::make(first, second, std::move(name), size, provider);
}

const Id en = Id::language(LanguageKey::en);
const Id de = Id::language(LanguageKey::de);
const Id pl = Id::language(LanguageKey::pl);
const Id ptBR = Id::dialect(DialectKey::pt_br);

TEST(LanguagePackModel, IdentityOrderAndSides) {
  // These two share nothing but their languages, given in opposite order, yet must be equal and
  // hash alike, which the unordered_set further down relies on. The identifier puts the two codes
  // in ascending order, so en with de gives "de-en" while en with pt-BR gives "en-pt-BR".
  const LanguagePack englishGerman = pack(en, de, "en-de-v5", 10, Provider::transformer(5));
  const LanguagePack germanEnglish = pack(de, en, "other", 99, Provider::quorvex(2));
  EXPECT_EQ(englishGerman.identifier(), "de-en");
  EXPECT_EQ(englishGerman, germanEnglish);
  EXPECT_EQ(std::hash<LanguagePack>{}(englishGerman), std::hash<LanguagePack>{}(germanEnglish));
  EXPECT_EQ(en.identifier(), "en");
  EXPECT_EQ(pack(en, en).identifier(), "en-en");
  EXPECT_EQ(pack(en, ptBR).identifier(), "en-pt-BR");

  // packLess puts the Brazilian pack first and ties en-de with en-pl, although those two are not
  // equal packs. Less-or-equal and greater-or-equal therefore both hold for the tied pair.
  const LanguagePack brazil = pack(en, ptBR), polish = pack(en, pl);
  EXPECT_TRUE(packLess(brazil, englishGerman));
  EXPECT_FALSE(packLess(englishGerman, polish));
  EXPECT_FALSE(packLess(polish, englishGerman));
  EXPECT_TRUE(packLessOrEqual(polish, englishGerman));
  EXPECT_TRUE(packGreater(englishGerman, brazil));
  EXPECT_TRUE(packGreaterOrEqual(polish, englishGerman));
  std::vector<LanguagePack> list = {polish, englishGerman, brazil};
  // A stable sort is needed because of the tie: polish stands before englishGerman in the input
  // and must stay there. The name check tells the two apart, as one is called "pack" and the other
  // "en-de-v5".
  std::stable_sort(list.begin(), list.end(), packLess);
  EXPECT_EQ(list, (std::vector<LanguagePack>{brazil, polish, englishGerman}));
  EXPECT_EQ(list[1].packName, polish.packName);  // equal counts keep their order

  // The keys come from the receiver and the argument list together, and each kind of side adds
  // only to its own set: en adds no dialect key, ptBR no language key. The result is a set, so
  // ptBR given twice counts once.
  EXPECT_EQ(ptBR.dialectKeys({ptBR}).size(), 1u);
  EXPECT_EQ(en.dialectKeys({ptBR}), std::set<DialectKey>{DialectKey::pt_br});
  EXPECT_EQ(en.languageKeys({ptBR}), std::set<LanguageKey>{LanguageKey::en});
  // The pack's language is that of the side that is not English, whichever position it has. A
  // dialect side gives its language (pt_br gives pt), and en with en falls back to en.
  EXPECT_EQ(pack(pl, en).packLanguage(), LanguageKey::pl);
  EXPECT_EQ(pack(en, en).packLanguage(), LanguageKey::en);
  EXPECT_EQ(brazil.packLanguage(), LanguageKey::pt);
  EXPECT_EQ(brazil.distinguishingIdentifier().string(), "pt-BR");
  EXPECT_EQ(pack(de, en).distinguishingIdentifier().string(), "de");
}

TEST(LanguagePackModel, LabelsDescriptionsAndUpgrades) {
  // A kelvaro provider carries the same label text as a quorvex one, so a label cannot tell the
  // two kinds apart; the upgrade cases below show that they still differ.
  EXPECT_EQ(Provider::kelvaro(2).label(), "quorvex-2");
  EXPECT_EQ(Provider::quorvex(3).label(), "quorvex-3");
  EXPECT_EQ(Provider::transformer(5).label(), "qv-transformer-5");
  EXPECT_EQ(Provider::placeholder().label(), "placeholder");
  EXPECT_EQ(Configuration::unknown().description(), "unknown");
  EXPECT_EQ((Configuration{Configuration::Quorvex{"a.pb", "a.pbs", 3}}).description(),
            "quorvex-v3");
  EXPECT_EQ((Configuration{Configuration::Kelvaro{"a.pb", "a.pbs", 3}}).description(),
            "quorvex-v3");
  EXPECT_EQ((Configuration{Configuration::Transformer{"g", "i", "en", "o", "de", 5}}).description(),
            "qv-transformer-v5");

  // The table holds references to these three layouts, so they must be declared before it and
  // outlive it.
  const Configuration quorvex3{Configuration::Quorvex{"a.pb", "a.pbs", 3}};
  const Configuration transformer5{Configuration::Transformer{"g", "i", "en", "o", "de", 5}};
  const Configuration kelvaro2{Configuration::Kelvaro{"a.pb", "a.pbs", 2}};
  // An offer is an upgrade only when it is of the same kind and has a higher version: quorvex 3
  // takes quorvex 4 but not 3 or 2. A higher number of another kind does not count, so kelvaro 2
  // refuses quorvex 3 despite the matching labels.
  const struct {
    const Configuration& layout;
    Provider offered;
    bool upgrade;
  } cases[] = {
      {quorvex3, Provider::quorvex(4), true},
      {quorvex3, Provider::quorvex(3), false},
      {quorvex3, Provider::quorvex(2), false},
      {quorvex3, Provider::transformer(5), false},
      {quorvex3, Provider::kelvaro(9), false},
      {quorvex3, Provider::placeholder(), false},
      {transformer5, Provider::transformer(5), false},
      {transformer5, Provider::transformer(6), true},
      {transformer5, Provider::quorvex(9), false},
      {kelvaro2, Provider::kelvaro(3), true},
      {kelvaro2, Provider::quorvex(3), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.layout.canUpgrade(c.offered), c.upgrade)
        << c.layout.description() << " to " << c.offered.label();
  // An unknown layout has no kind or version to compare, so it accepts every offer here, even the
  // placeholder that quorvex 3 refuses above.
  for (const Provider& any : {Provider::quorvex(1), Provider::transformer(1), Provider::kelvaro(1),
                              Provider::placeholder()})
    EXPECT_TRUE(Configuration::unknown().canUpgrade(any));
}

// The platform formatter's rule, written again in Python from its
// description: the two must agree on every catalogue size and the edges.
TEST(LanguagePackModel, FormattedSizesAgreeWithAReference) {
  // The edges sit where the unit or the rounding changes. 102400 is exactly 100 KB and so leaves
  // the one-decimal branch; 1048575 gives "1024 KB", because the unit is chosen before rounding;
  // 1048576 gives "1 MB".
  std::vector<int64_t> sizes = {0,    1,      2,      512,     1023,    1024,
                                1025, 102400, 104857, 1048575, 1048576, 5 * 1073741824LL};
  // This test runs without the fixture, so the catalogue may be built here under whatever
  // configuration is present. The reset in SetUp keeps that copy away from the URL tests.
  for (const LanguagePack& p : LanguagePack::all()) sizes.push_back(p.downloadSize);
  std::ostringstream list;
  for (int64_t size : sizes) list << size << " ";
  const std::string script = R"(
import sys
def fmt(n):
    if n == 0: return "Zero KB"
    if n == 1: return "1 byte"
    if n < 1024: return "%d bytes" % n
    units = ["KB", "MB", "GB", "TB"]
    v = n / 1024.0
    u = 0
    while u + 1 < len(units) and v >= 1024.0:
        v /= 1024.0
        u += 1
    if v < 100:
        s = "%.1f" % v
        if s.endswith(".0"): s = s[:-2]
        return s + " " + units[u]
    return "%.0f %s" % (v, units[u])
for n in sys.argv[1:]: print(fmt(int(n)))
)";
  std::istringstream expected(runChecked("/usr/bin/python3 -c '" + script + "' " + list.str()));
  // The script prints one line per argument in the given order, so line and size pair up by
  // position. If the output ends early, the fresh `line` stays empty and the comparison fails.
  for (int64_t size : sizes) {
    std::string line;
    std::getline(expected, line);
    EXPECT_EQ(formattedByteCount(size), line) << size;
  }
  EXPECT_EQ(pack(en, de, "x", 0).formattedDownloadSize, "Zero KB");
  EXPECT_EQ(LanguagePack::en_pr_br().formattedDownloadSize, "12.2 MB");
}

// The catalogue reads the download base once; each test that looks at URLs
// configures a host and starts from a fresh catalogue.
class LanguagePackCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::resetLanguagePackCatalogue(); }
  // Resetting afterwards as well keeps URLs made with this test's host from reaching later tests.
  void TearDown() override { testing::resetLanguagePackCatalogue(); }

  // Holds the configuration folder and the URL list. As a fixture member it outlives the test
  // body, and so also the ScopedConfiguration objects that use its path.
  platform::files::testing::TemporaryHome home_;
};

// Without STILORA_SOURCE_DIR the path starts at the working directory, which must then be the
// source root. An unreadable file gives no rows, and the caller's row count check stops the test
// there. The caller reads columns 0 to 6, so a row needs at least seven fields.
std::vector<std::vector<std::string>> tsvRows() {
  const char* root = std::getenv("STILORA_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") +
                   "/TranslationKit/LanguagePacks/testdata/translation_packs.tsv");
  EXPECT_TRUE(in);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Spells a provider as the table does: "quorvex(3)", where the label would be "quorvex-3". Other
// kinds fall back to their label, so a kelvaro pack, labelled "quorvex-2" with a dash, cannot pass
// for "quorvex(2)".
std::string providerText(const Provider& provider) {
  if (const auto* q = std::get_if<Provider::Quorvex>(&provider.kind))
    return "quorvex(" + std::to_string(q->version) + ")";
  if (const auto* t = std::get_if<Provider::Transformer>(&provider.kind))
    return "transformer(" + std::to_string(t->version) + ")";
  return provider.label();
}

TEST_F(LanguagePackCatalogueTest, MatchesTheTableRowByRow) {
  // Must come before the first catalogue call, since the host is read only when the catalogue is
  // built.
  foundationkit::testing::ScopedConfiguration configuration(
      home_.path() / "config", {{"api", {{"secureHost", "packs.example.org"}}}});
  // Entry i has to match table row i and catalogue entry i, so the order matters. A new pack needs
  // an entry here, a table row and a higher number in the checks for 40.
  const std::vector<std::pair<const char*, std::function<const LanguagePack&()>>> constants = {
      {"en_pr_br", LanguagePack::en_pr_br}, {"en_pt_pt", LanguagePack::en_pt_pt},
      {"en_zh_cn", LanguagePack::en_zh_cn}, {"en_pl", LanguagePack::en_pl},
      {"en_ar", LanguagePack::en_ar},       {"en_ru", LanguagePack::en_ru},
      {"en_nl", LanguagePack::en_nl},       {"en_tr", LanguagePack::en_tr},
      {"en_id", LanguagePack::en_id},       {"en_ro", LanguagePack::en_ro},
      {"en_sv", LanguagePack::en_sv},       {"en_da", LanguagePack::en_da},
      {"en_no", LanguagePack::en_no},       {"en_th", LanguagePack::en_th},
      {"en_jw", LanguagePack::en_jw},       {"en_ja", LanguagePack::en_ja},
      {"en_vi", LanguagePack::en_vi},       {"en_fi", LanguagePack::en_fi},
      {"en_el", LanguagePack::en_el},       {"en_fa", LanguagePack::en_fa},
      {"en_sq", LanguagePack::en_sq},       {"en_zh", LanguagePack::en_zh},
      {"en_hu", LanguagePack::en_hu},       {"en_ko", LanguagePack::en_ko},
      {"en_bg", LanguagePack::en_bg},       {"en_hr", LanguagePack::en_hr},
      {"en_sr", LanguagePack::en_sr},       {"en_bs", LanguagePack::en_bs},
      {"en_it", LanguagePack::en_it},       {"en_cs", LanguagePack::en_cs},
      {"en_sk", LanguagePack::en_sk},       {"en_lt", LanguagePack::en_lt},
      {"en_lv", LanguagePack::en_lv},       {"en_mk", LanguagePack::en_mk},
      {"en_et", LanguagePack::en_et},       {"en_is", LanguagePack::en_is},
      {"en_sl", LanguagePack::en_sl},       {"en_de", LanguagePack::en_de},
      {"en_es", LanguagePack::en_es},       {"en_fr", LanguagePack::en_fr},
  };
  const auto rows = tsvRows();
  const auto& all = LanguagePack::all();
  // These stop the test on a mismatch because the loop uses one index for all three lists.
  ASSERT_EQ(rows.size(), 40u);
  ASSERT_EQ(all.size(), 40u);
  // Packs are equal when their language pairs are, so a second pack for the same pair would make
  // this set smaller than 40.
  std::unordered_set<LanguagePack> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 40u);
  std::ostringstream urls;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    const LanguagePack& p = all[i];
    EXPECT_EQ(row[0], std::to_string(i + 1));
    EXPECT_EQ(row[1], constants[i].first);
    // Equality looks at the languages alone, so the name needs a check of its own.
    EXPECT_EQ(constants[i].second(), p) << row[1];
    EXPECT_EQ(constants[i].second().packName, p.packName) << row[1];
    EXPECT_EQ(row[2], p.packName);
    // The table tells a side that is one dialect from a side that is a whole language, for example
    // "dialect(pt-BR)" against "language(de)".
    const bool dialect = std::holds_alternative<DialectKey>(p.secondIdentifier.kind);
    EXPECT_EQ(row[3], std::string(dialect ? "dialect(" : "language(") +
                          std::string(p.secondIdentifier.string()) + ")");
    EXPECT_EQ(p.firstIdentifier.string(), "en");
    EXPECT_EQ(row[4], p.identifier());
    EXPECT_EQ(row[5], providerText(p.provider));
    EXPECT_EQ(row[6], std::to_string(p.downloadSize));
    EXPECT_FALSE(p.installationDirectory);
    // Stops the test here because the next statement dereferences the URL. URL and name share a
    // line with a space between, and Python splits there, so neither may contain one.
    ASSERT_TRUE(p.downloadURL) << p.packName;
    urls << p.downloadURL->text() << " " << p.packName << "\n";
  }
  // Python's own URL reader takes every location apart.
  std::ofstream(home_.path() / "urls.txt") << urls.str();
  // The stream that wrote the file was a temporary, closed at the end of its statement, so Python
  // finds the list complete.
  const std::string check = runChecked(
      "/usr/bin/python3 -c 'import sys, urllib.parse\n"
      "for line in open(sys.argv[1]):\n"
      "    url, name = line.split()\n"
      "    u = urllib.parse.urlsplit(url)\n"
      "    ok = u.scheme == \"https\" and u.netloc == \"packs.example.org\" and "
      "u.path == \"/v4/packs/translation/\" + name + \".tar.gz\" and not u.query\n"
      "    print(\"ok\" if ok else \"bad \" + url)' '" +
      (home_.path() / "urls.txt").string() + "'");
  // Counting the lines matters as much as looking for "bad": a script that printed nothing would
  // pass the second check.
  EXPECT_EQ(std::count(check.begin(), check.end(), '\n'), 40);
  EXPECT_EQ(check.find("bad"), std::string::npos) << check;

  const auto& available = LanguagePack::availableLanguagePacks();
  std::vector<std::string> names;
  for (const LanguagePack& p : available) names.push_back(p.packName);
  // The order is compared too, and it is not the catalogue's: en-de-v5 stands before en-it-v4
  // here, while en_it comes before en_de in the catalogue.
  EXPECT_EQ(names,
            (std::vector<std::string>{"en-pt-PT-v3", "en-ru-v3", "en-zh-CN-v5", "en-tr-v3",
                                      "en-ja-v4", "en-de-v5", "en-it-v4", "en-es-v5", "en-fr-v5"}));
  // The placeholder reports itself as installed and is kept out of `all`. It does get a URL, with
  // no name before ".tar.gz", but PackManagerCore::startDownload turns placeholders away before it
  // looks at the URL.
  const LanguagePack& placeholder = LanguagePack::placeholderLanguagePacks().at(0);
  EXPECT_EQ(placeholder.identifier(), "en-en");
  EXPECT_TRUE(placeholder.isInstalled());
  EXPECT_EQ(std::count(all.begin(), all.end(), placeholder), 0);
  ASSERT_TRUE(placeholder.downloadURL);
  EXPECT_EQ(placeholder.downloadURL->path(), "/v4/packs/translation/.tar.gz");
}

// The fixture has just reset the catalogue, so `all` is built under this configuration. A pack
// with no location cannot be fetched: PackManagerCore::startDownload returns false for it.
TEST_F(LanguagePackCatalogueTest, WithoutAHostNoPackHasADownloadLocation) {
  foundationkit::testing::ScopedConfiguration configuration(home_.path() / "config",
                                                            {{"api", {{"secureHost", ""}}}});
  for (const LanguagePack& p : LanguagePack::all()) EXPECT_FALSE(p.downloadURL) << p.packName;
  EXPECT_FALSE(pack(en, de, "").downloadURL);
}

TEST_F(LanguagePackCatalogueTest, DialectsOfPackSidesAndRoles) {
  auto settings = std::make_shared<DialectSettings>(std::string_view("group.packs"));
  const DialectTable& table = Dialect::dialects();
  const Dialect enUS = *table.find(DialectKey::en_us);
  const Dialect esES = *table.find(DialectKey::es_es);
  // Hides the namespace-level `de`, which is a pack side and not a Dialect.
  const Dialect de = *table.find(DialectKey::de);
  const Dialect fr = *table.find(DialectKey::fr_fr);

  // The common role goes to an English dialect on either side, the distinguishing role to one that
  // is not English, so swapping the pair changes nothing. When both sides qualify the first wins,
  // and the other role stays empty: de with fr gives de and no common dialect, en_uk with en_us
  // gives en_uk and no distinguishing one.
  EXPECT_EQ((DialectPair{enUS, esES}).packDialect(PackDialectType::common), enUS);
  EXPECT_EQ((DialectPair{esES, enUS}).packDialect(PackDialectType::common), enUS);
  EXPECT_EQ((DialectPair{enUS, esES}).packDialect(PackDialectType::distinguishing), esES);
  EXPECT_EQ((DialectPair{esES, enUS}).packDialect(PackDialectType::distinguishing), esES);
  EXPECT_EQ((DialectPair{de, fr}).packDialect(PackDialectType::distinguishing), de);
  EXPECT_EQ((DialectPair{de, fr}).packDialect(PackDialectType::common), std::nullopt);
  const Dialect enGB = *table.find(DialectKey::en_uk);
  EXPECT_EQ((DialectPair{enGB, enUS}).packDialect(PackDialectType::common), enGB);
  EXPECT_EQ((DialectPair{enGB, enUS}).packDialect(PackDialectType::distinguishing), std::nullopt);

  // A dialect side leads to that very dialect under both locales. A language side leads to the
  // first dialect the data source lists for it, so the expected value is taken from the same
  // source.
  for (const char* locale : {"en_US", "de_DE"}) {
    DialectDataSource data(settings, platform::text::Locale::fromIdentifier(locale));
    EXPECT_EQ(data.dialect(Id::dialect(DialectKey::pt_pt))->key(), DialectKey::pt_pt) << locale;
    EXPECT_EQ(data.dialect(Id::language(LanguageKey::pt))->key(),
              data.dialectsForLanguage(LanguageKey::pt).front().key())
        << locale;
  }
  // Pins down the locale's influence with a fixed value: for a Brazilian user plain pt means
  // pt_br.
  DialectDataSource brazil(settings, platform::text::Locale::fromIdentifier("pt_BR"));
  EXPECT_EQ(brazil.dialect(Id::language(LanguageKey::pt))->key(), DialectKey::pt_br);
}

}  // namespace
}  // namespace translationkit
