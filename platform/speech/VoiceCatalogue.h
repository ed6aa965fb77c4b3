#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::speech {

// One speech-synthesis voice installed on this machine.
struct InstalledVoice {
  // The name a user sees, which is also the voice's key ("Samantha").
  std::string name;
  // The language it speaks, as a tag ("en-US").
  std::string language;

  friend bool operator==(const InstalledVoice&, const InstalledVoice&) = default;
};

// The speech synthesizer's voice list.
class VoiceCatalogue {
 public:
  virtual ~VoiceCatalogue() = default;

  virtual std::vector<InstalledVoice> installedVoices() const = 0;
  // Whether an installed voice speaks `language`. Tags compare without
  // regard to case, blanks or "_" against "-" ("uk- UA", "uk_UA" and "uk-UA"
  // name one language).
  virtual bool hasVoice(std::string_view forLanguage) const;

  // The catalogue in force: the one a test installed, else the machine's.
  static const VoiceCatalogue& current();
  // Installs `catalogue` in place of the machine's (null puts it back). It
  // must outlive its installation. For tests; see testing/FakeVoiceCatalogue.h.
  static void install(const VoiceCatalogue* catalogue);

  // The form in which hasVoice compares tags.
  static std::string comparableTag(std::string_view tag);
};

// The platform voices this system knows by name, each standing for one
// eSpeak NG voice: such a voice counts as installed when its eSpeak NG voice
// is. The mapping is the bundle resource "speech/platform-voices.json":
// {"voices": [{"name": …, "language": …, "espeak": <voice file, "gmw/en-US">}]}.
class EspeakVoiceCatalogue final : public VoiceCatalogue {
 public:
  struct Mapping {
    InstalledVoice voice;
    std::string espeakVoice;
    friend bool operator==(const Mapping&, const Mapping&) = default;
  };

  // Reads the mapping; absent when the file is missing or not of the form
  // above. The eSpeak NG voices are listed once, here: `espeakDataPath`
  // names the data folder (absent: eSpeak NG's own default).
  static std::optional<EspeakVoiceCatalogue> load(
      const std::filesystem::path& mapping,
      std::optional<std::filesystem::path> espeakDataPath = std::nullopt);
  // The mapping of the main bundle; a catalogue without voices when the
  // resource is missing.
  static const EspeakVoiceCatalogue& shared();

  std::vector<InstalledVoice> installedVoices() const override { return installed_; }
  const std::vector<Mapping>& mappings() const { return mappings_; }
  // The voice files eSpeak NG has ("gmw/en-US", …).
  const std::vector<std::string>& espeakVoices() const { return espeakVoices_; }

 private:
  EspeakVoiceCatalogue(std::vector<Mapping> mappings, std::vector<std::string> espeakVoices);

  std::vector<Mapping> mappings_;
  std::vector<std::string> espeakVoices_;
  std::vector<InstalledVoice> installed_;
};

}  // namespace platform::speech
