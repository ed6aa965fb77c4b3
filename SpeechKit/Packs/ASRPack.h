#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TranslationKit/Dialects/LanguageKey.h"
#include "platform/core/Error.h"
#include "platform/net/Url.h"

namespace speechkit {

// One downloadable offline speech-recognition pack of the built-in
// catalogue: where its archive comes from, where it is or would be
// installed, whether it is, and what its folder takes on disk.
class ASRPack {
 public:
  // The pack's own failures.
  struct ASRPackError {
    enum class Code : int64_t {
      // No speech pack folder or installation folder can be found.
      invalidInstallLocation = 0,
      // A caller cancelled the download.
      userCancelled = 1,
    };
    static constexpr std::string_view errorDomain = "SpeechKit.ASRPack.ASRPackError";
    Code code;
    int64_t errorCode() const { return static_cast<int64_t>(code); }
    std::string errorMessage() const;
    static platform::Error error(Code code) { return platform::Error::from(ASRPackError{code}); }
    friend bool operator==(const ASRPackError&, const ASRPackError&) = default;
  };
  using Done = std::function<void(const std::optional<platform::Error>&)>;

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
  // Unpacks the downloaded archive (a gzip-compressed tar) into a private
  // temporary folder and moves that folder into place as the proposed
  // installation folder; `done` gets the first error or none. The packs
  // folder, the temporary folder and the archive stream are made before
  // this returns (the archive need not stay after that); writing and the
  // move run on a background queue, bounded by "asrPacks.maxUnpackedBytes"
  // and "asrPacks.maxEntries". An existing destination is never replaced.
  // Nothing is cleaned up after a failure.
  void extractAndInstallFromURL(const std::filesystem::path& url, Done done) const;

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

}  // namespace speechkit

template <>
struct std::hash<speechkit::ASRPack> {
  std::size_t operator()(const speechkit::ASRPack& pack) const noexcept;
};
