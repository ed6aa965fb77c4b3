#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/net/Url.h"

namespace speechkit {

// One downloadable offline speech-recognition pack of the built-in
// catalogue: where its archive comes from, where it is or would be
// installed, whether it is, and what its folder takes on disk.
class ASRPack {
 public:
  ASRPack(std::string packName, std::string locale, translationkit::LanguageKey language,
          std::optional<std::string> installationDirectory, int64_t downloadSize);

  static const ASRPack& en();
  static const ASRPack& de();
  static const ASRPack& fr();
  static const ASRPack& es();
  static const ASRPack& zh();
  // en, de, fr, es, zh.
  static const std::vector<ASRPack>& all();

  const std::string& packName() const { return packName_; }
  const std::string& locale() const { return locale_; }
  translationkit::LanguageKey language() const { return language_; }
  const std::optional<std::string>& installationDirectory() const { return installationDirectory_; }
  int64_t downloadSize() const { return downloadSize_; }

  // "<secure API>/v4/packs/speech-recognition/<packName>.tar.gz"; none
  // while no secure host is configured.
  std::optional<platform::net::Url> downloadURL() const;
  // "<Application Support>/ASRPacks/<packName>"; none without Application
  // Support.
  std::optional<std::filesystem::path> proposedInstallationDirectory() const;
  // The explicit folder as it is, else a bundle resource named like the
  // pack, else the proposed folder when anything exists there.
  std::optional<std::string> asrPackPath() const;
  bool isInstalled() const { return asrPackPath().has_value(); }
  // Removes the proposed folder of an installed pack; throws the file error
  // of a failure, including a missing folder when the pack counts as
  // installed through its explicit folder or a bundle resource.
  void remove() const;
  // Bytes under the proposed folder; 0 without one or on any error.
  int64_t sizeOnDisk() const;
  // A copy carrying `directory` as its explicit installation folder.
  ASRPack withInstallationDirectory(std::string directory) const;

  friend bool operator==(const ASRPack&, const ASRPack&) = default;

 private:
  std::string packName_;
  std::string locale_;
  translationkit::LanguageKey language_;
  std::optional<std::string> installationDirectory_;
  int64_t downloadSize_;
};

class ASRPackManager {
 public:
  // "<Application Support>/ASRPacks"; none without Application Support.
  // Creates nothing.
  static std::optional<std::filesystem::path> asrPacksDirectoryURL();
};

}  // namespace speechkit

template <>
struct std::hash<speechkit::ASRPack> {
  std::size_t operator()(const speechkit::ASRPack& pack) const noexcept;
};
