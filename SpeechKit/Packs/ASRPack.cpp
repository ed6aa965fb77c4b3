/*
 * Describes the downloadable speech packs and finds, installs, measures and removes them on disk.
 * A pack's name gives both the archive to download and its folder below the packs directory, and
 * the methods that install, measure and remove all work on that folder. Installation starts from
 * an archive file: it is prepared on the caller's thread, unpacked on one serial queue and then
 * moved into place.
 */
#include "SpeechKit/Packs/ASRPack.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "FoundationKit/Api/ApiEndpoint.h"
#include "SpeechKit/Packs/ASRPackManager.h"
#include "TranslationKit/LanguagePacks/PackFileHelpers.h"
#include "TranslationKit/LanguagePacks/PackUnpack.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/Bundle.h"
#include "platform/files/FileError.h"
#include "platform/files/Files.h"
#include "platform/files/Move.h"

namespace speechkit {

using translationkit::LanguageKey;

ASRPack::ASRPack(std::string packName, std::string locale, LanguageKey language,
                 std::optional<std::string> installationDirectory, int64_t downloadSize)
    : packName_(std::move(packName)),
      locale_(std::move(locale)),
      language_(language),
      installationDirectory_(std::move(installationDirectory)),
      downloadSize_(downloadSize) {}

const ASRPack& ASRPack::en() {
  static const ASRPack pack("asr_en_v1", "en-US", LanguageKey::en, std::nullopt, 11634141);
  return pack;
}

const ASRPack& ASRPack::de() {
  static const ASRPack pack("asr_de_v1", "de-DE", LanguageKey::de, std::nullopt, 11481426);
  return pack;
}

const ASRPack& ASRPack::fr() {
  static const ASRPack pack("asr_fr_v1", "fr-FR", LanguageKey::fr, std::nullopt, 11396652);
  return pack;
}

const ASRPack& ASRPack::es() {
  static const ASRPack pack("asr_es_v1", "es-ES", LanguageKey::es, std::nullopt, 11396972);
  return pack;
}

const ASRPack& ASRPack::zh() {
  static const ASRPack pack("asr_zh-cn_v1", "zh-CN", LanguageKey::zh_cn, std::nullopt, 11745235);
  return pack;
}

const std::vector<ASRPack>& ASRPack::all() {
  // Holds copies, so a pack from this list has a different address from the one `en()` returns;
  // compare packs by value.
  static const std::vector<ASRPack> packs{en(), de(), fr(), es(), zh()};
  return packs;
}

std::optional<platform::net::Url> ASRPack::downloadURL() const {
  const std::optional<platform::net::Url> base =
      foundationkit::secureApiEndpoint("/v4/packs/speech-recognition").url();
  if (!base) return std::nullopt;
  platform::net::UrlComponents components = base->components();
  components.appendingPathComponent(packName_ + ".tar.gz");
  const std::optional<std::string> text = components.string();
  if (!text) return std::nullopt;
  return platform::net::Url::parse(*text);
}

std::optional<std::filesystem::path> ASRPack::proposedInstallationDirectory() const {
  const std::optional<std::filesystem::path> packs = ASRPackManager::asrPacksDirectoryURL();
  if (!packs) return std::nullopt;
  return *packs / packName_;
}

std::optional<std::string> ASRPack::asrPackPath() const {
  // An explicit folder is returned without a look at the disk, and it wins over the bundle, which
  // in turn wins over a downloaded copy. Only that last one is checked with `stat`.
  if (installationDirectory_) return installationDirectory_;
  if (auto resource = platform::files::Bundle::main().pathForResource(packName_)) {
    return resource->string();
  }
  const std::optional<std::filesystem::path> proposed = proposedInstallationDirectory();
  struct stat status {};
  if (proposed && ::stat(proposed->c_str(), &status) == 0) return proposed->string();
  return std::nullopt;
}

void ASRPack::remove() const {
  const std::optional<std::filesystem::path> proposed = proposedInstallationDirectory();
  if (!proposed || !isInstalled()) return;
  struct stat status {};
  // `remove_all` reports no error for a path that does not exist, so this call is what turns a
  // missing folder into an exception. `lstat` does not follow links, so a broken link still counts
  // as present and is removed.
  if (::lstat(proposed->c_str(), &status) != 0) {
    throw platform::files::fileErrorFromErrno(errno, *proposed);
  }
  std::error_code error;
  std::filesystem::remove_all(*proposed, error);
  if (error) throw platform::files::fileErrorFromErrno(error.value(), *proposed);
}

int64_t ASRPack::sizeOnDisk() const {
  const std::optional<std::filesystem::path> proposed = proposedInstallationDirectory();
  if (!proposed) return 0;
  try {
    return translationkit::sizeOfItem(*proposed);
  } catch (...) {
    // A failed measurement counts as 0 bytes, the same answer as for no packs directory.
    return 0;
  }
}

ASRPack ASRPack::withInstallationDirectory(std::string directory) const {
  ASRPack copy = *this;
  copy.installationDirectory_ = std::move(directory);
  return copy;
}

std::string ASRPack::ASRPackError::errorMessage() const {
  switch (code) {
    case Code::invalidInstallLocation:
      return "No folder to install the speech pack in.";
    case Code::userCancelled:
      return "The speech pack download was cancelled.";
  }
  return "Speech pack error.";
}

namespace {

// Unpacking runs here, one archive at a time; it lives as long as the
// process.
platform::dispatch::SerialQueue& unpackingQueue() {
  static auto* queue = new platform::dispatch::SerialQueue("com.quorvex.asr-pack-unpacking");
  return *queue;
}

}  // namespace

// Failures before the work is queued reach `done` on the caller's thread, before this method
// returns; the outcome of unpacking reaches it on the unpacking queue.
void ASRPack::extractAndInstallFromURL(const std::filesystem::path& url, Done done) const {
  const std::optional<std::filesystem::path> packs = ASRPackManager::asrPacksDirectoryURL();
  const std::optional<std::filesystem::path> destination = proposedInstallationDirectory();
  if (!packs || !destination) {
    done(ASRPackError::error(ASRPackError::Code::invalidInstallLocation));
    return;
  }
  auto prepared = std::make_shared<translationkit::PreparedUnpack>();
  try {
    *prepared = translationkit::prepareUnpack(url, *packs);
  } catch (const platform::Error& error) {
    done(error);
    return;
  }
  const foundationkit::TarReader::Limits limits = translationkit::unpackLimits("asrPacks");
  // The task captures what it needs and does not use `this`, so the pack may be gone by the time
  // it runs.
  unpackingQueue().async([prepared, destination = *destination, limits, done = std::move(done)] {
    std::optional<platform::Error> error;
    try {
      translationkit::extractArchive(*prepared, prepared->temporaryFolder, limits);
      // Moved only after the whole archive is out, so a failed extraction puts nothing of this
      // archive in the destination.
      platform::files::moveItem(prepared->temporaryFolder, destination);
    } catch (const platform::Error& failure) {
      error = failure;
    }
    // Still empty when both steps went through, which is how the caller learns of success.
    done(error);
  });
}

}  // namespace speechkit

// Equal packs must give equal hashes, so a field that equality ignores must not be combined here.
std::size_t std::hash<speechkit::ASRPack>::operator()(
    const speechkit::ASRPack& pack) const noexcept {
  std::size_t seed = 0;
  const auto combine = [&seed](std::size_t value) {
    // The shifted seed makes the order of the fields count; plain XOR would let two equal values
    // cancel out.
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  combine(std::hash<std::string>()(pack.packName()));
  combine(std::hash<std::string>()(pack.locale()));
  combine(std::hash<int>()(static_cast<int>(pack.language())));
  combine(std::hash<std::optional<std::string>>()(pack.installationDirectory()));
  combine(std::hash<int64_t>()(pack.downloadSize()));
  return seed;
}
