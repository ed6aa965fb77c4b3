#include "SpeechKit/Packs/ASRPack.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "SpeechKit/Packs/ASRPackManager.h"
#include "platform/core/Error.h"
#include "platform/files/FileError.h"
#include "platform/files/testing/ScopedEnvironment.h"
#include "platform/files/testing/TemporaryHome.h"

namespace speechkit {
namespace {

namespace fs = std::filesystem;
using translationkit::LanguageKey;

// The file error of a missing item, from `fn`.
bool throwsMissingItem(const std::function<void()>& fn) {
  // Any exception other than platform::Error escapes and fails the test by itself. A call that
  // doesn't throw, or an error without a file code, gives false.
  try {
    fn();
  } catch (const platform::Error& error) {
    const auto* code = platform::files::fileErrorCode(error);
    return code && *code == platform::files::FileErrorCode::fileNoSuchFile;
  }
  return false;
}

// An output stream doesn't create folders, so the parents are made first; nested names such as
// conf/deeper/b.txt depend on it.
void writeFile(const fs::path& path, size_t bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// What `find <dir> -type f -printf '%s\n' | awk '{s+=$1} END {print s}'` says.
int64_t bytesFoundByFind(const fs::path& dir) {
  // The s+0 makes awk print 0 when no file was found, where a bare s would print an empty line
  // that stoll rejects. The path stands in single quotes, so it must not contain one itself.
  const std::string command =
      "find '" + dir.string() + "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}'";
  // With pclose as the deleter, the pipe is closed and the shell waited for on each return path.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return -1;
  std::array<char, 64> line{};
  if (!std::fgets(line.data(), line.size(), pipe.get())) return -1;
  return std::stoll(line.data());
}

// Member order matters: bundle is built from home, so home must come first. Destruction runs
// backwards, so the configuration and the bundle environment are released while home still exists.
class ASRPackTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  fs::path bundle = home.path() / "bundle";
  std::unique_ptr<platform::files::testing::ScopedEnvironment> bundleEnvironment;
  std::unique_ptr<foundationkit::testing::ScopedConfiguration> configuration;

  void SetUp() override {
    fs::create_directories(bundle);
    std::ofstream(bundle / "Info.json") << R"({"CFBundleIdentifier": "org.stilora.tests"})";
    bundleEnvironment = std::make_unique<platform::files::testing::ScopedEnvironment>(
        "STILORA_BUNDLE", bundle.string());
    configure("packs.example.test");
  }
  void configure(const std::string& host) {
    // The old configuration goes before the new one is built. A plain assignment would build the
    // new one first and destroy the old one last, so whatever the old destructor undoes would hit
    // the new settings.
    configuration.reset();
    configuration = std::make_unique<foundationkit::testing::ScopedConfiguration>(
        home.path() / "config", nlohmann::json{{"api", {{"secureHost", host}}}});
  }
  fs::path packs() const { return *ASRPackManager::asrPacksDirectoryURL(); }
};

// The order is checked too, since packs and rows are compared by index.
TEST_F(ASRPackTest, Catalogue) {
  const struct {
    std::string name;
    std::string locale;
    LanguageKey language;
    int64_t size;
  } expected[] = {
      {"asr_en_v1", "en-US", LanguageKey::en, 11634141},
      {"asr_de_v1", "de-DE", LanguageKey::de, 11481426},
      {"asr_fr_v1", "fr-FR", LanguageKey::fr, 11396652},
      {"asr_es_v1", "es-ES", LanguageKey::es, 11396972},
      {"asr_zh-cn_v1", "zh-CN", LanguageKey::zh_cn, 11745235},
  };
  const auto& all = ASRPack::all();
  // This must stop the test on a mismatch, because the loop is bounded by the catalogue and would
  // read past the expected rows if it were longer.
  ASSERT_EQ(all.size(), std::size(expected));
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].packName(), expected[i].name);
    EXPECT_EQ(all[i].locale(), expected[i].locale);
    EXPECT_EQ(all[i].language(), expected[i].language);
    EXPECT_EQ(all[i].downloadSize(), expected[i].size);
    // Catalogue packs carry no explicit folder; their place is looked up when asked for.
    EXPECT_FALSE(all[i].installationDirectory());
  }
  EXPECT_EQ(ASRPack::zh(), all[4]);
  EXPECT_EQ(ASRPack::en(), all[0]);
}

// The address is the host, a fixed path and the pack name followed by .tar.gz.
TEST_F(ASRPackTest, DownloadURLFollowsTheSecureHost) {
  const auto url = ASRPack::en().downloadURL();
  ASSERT_TRUE(url);
  EXPECT_EQ(url->text(), "https://packs.example.test/v4/packs/speech-recognition/asr_en_v1.tar.gz");
  EXPECT_EQ(ASRPack::zh().downloadURL()->path(),
            "/v4/packs/speech-recognition/asr_zh-cn_v1.tar.gz");
  // An empty host gives no address at all, and the change takes effect on the next call because
  // the host isn't remembered from the first one.
  configure("");
  EXPECT_FALSE(ASRPack::en().downloadURL());
}

TEST_F(ASRPackTest, InstalledThroughTheFolderTheBundleOrAnExplicitPath) {
  const ASRPack& pack = ASRPack::de();
  EXPECT_EQ(pack.proposedInstallationDirectory(), packs() / "asr_de_v1");
  EXPECT_FALSE(pack.isInstalled());
  EXPECT_EQ(pack.sizeOnDisk(), 0);
  // Removing a pack that is found nowhere does nothing and doesn't throw, unlike the two removals
  // further down.
  EXPECT_NO_THROW(pack.remove());

  // An empty folder counts.
  fs::create_directories(packs() / "asr_de_v1");
  EXPECT_TRUE(pack.isInstalled());
  EXPECT_EQ(pack.asrPackPath(), (packs() / "asr_de_v1").string());
  pack.remove();
  EXPECT_FALSE(fs::exists(packs() / "asr_de_v1"));
  EXPECT_FALSE(pack.isInstalled());

  // A bundle resource of the pack's name, with no folder.
  fs::create_directories(bundle / "asr_fr_v1");
  EXPECT_TRUE(ASRPack::fr().isInstalled());
  EXPECT_EQ(ASRPack::fr().asrPackPath(), (bundle / "asr_fr_v1").string());
  // The bundle folder holds no files, so zero is expected although the pack counts as installed.
  EXPECT_EQ(ASRPack::fr().sizeOnDisk(), 0);
  // A pack found only in the bundle is installed, yet removing it reports a missing item.
  EXPECT_TRUE(throwsMissingItem([] { ASRPack::fr().remove(); }));

  // An explicit folder is taken as it is.
  const ASRPack placed = ASRPack::es().withInstallationDirectory("/nowhere/asr_es_v1");
  // The folder doesn't exist, which shows that the path is handed back without a look at the disk.
  EXPECT_EQ(placed.installationDirectory(), "/nowhere/asr_es_v1");
  EXPECT_EQ(placed.asrPackPath(), "/nowhere/asr_es_v1");
  EXPECT_TRUE(throwsMissingItem([&] { placed.remove(); }));
  EXPECT_NE(placed, ASRPack::es());
}

TEST_F(ASRPackTest, SizeOnDiskIsWhatFindCounts) {
  const fs::path folder = packs() / "asr_en_v1";
  writeFile(folder / "model.bin", 10000);
  writeFile(folder / "conf/a.txt", 17);
  writeFile(folder / "conf/deeper/b.txt", 4096);
  writeFile(folder / "empty", 0);
  const int64_t expected = bytesFoundByFind(folder);
  // Checks the shell's count first: 10000 + 17 + 4096 + 0 = 14113. A failed command returns -1 and
  // stops here instead of being compared with the pack's answer. Sizes are file lengths, so the
  // 17-byte file adds 17, and folders add nothing.
  ASSERT_EQ(expected, 10000 + 17 + 4096);
  EXPECT_EQ(ASRPack::en().sizeOnDisk(), expected);
}

TEST_F(ASRPackTest, EqualityAndHashCoverEveryField) {
  const ASRPack base("p", "en-US", LanguageKey::en, std::nullopt, 10);
  // Each variant changes exactly one constructor argument of base, in argument order, so a field
  // left out of the comparison or the hash shows up as one failing row.
  const ASRPack variants[] = {
      ASRPack("q", "en-US", LanguageKey::en, std::nullopt, 10),
      ASRPack("p", "en-GB", LanguageKey::en, std::nullopt, 10),
      ASRPack("p", "en-US", LanguageKey::de, std::nullopt, 10),
      ASRPack("p", "en-US", LanguageKey::en, std::string("/x"), 10),
      ASRPack("p", "en-US", LanguageKey::en, std::nullopt, 11),
  };
  const std::hash<ASRPack> hash;
  for (const ASRPack& other : variants) {
    EXPECT_NE(base, other) << other.packName();
    // Unequal packs may in principle share a hash; this relies on these particular values not
    // colliding.
    EXPECT_NE(hash(base), hash(other)) << other.packName();
  }
  EXPECT_EQ(base, ASRPack("p", "en-US", LanguageKey::en, std::nullopt, 10));
  EXPECT_EQ(hash(base), hash(ASRPack("p", "en-US", LanguageKey::en, std::nullopt, 10)));
}

}  // namespace
}  // namespace speechkit
