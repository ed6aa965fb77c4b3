#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/SerialQueue.h"

namespace platform::speech {

// One speech-synthesis voice installed on this machine.
struct InstalledVoice {
  // The name a user sees, which is also the voice's key ("Samantha").
  std::string name;
  // The language it speaks, as a tag ("en-US").
  std::string language;

  friend bool operator==(const InstalledVoice&, const InstalledVoice&) = default;
};

enum class VoiceGender { male, female };

// A voice the speech synthesizer knows, installed or not.
struct SpeechVoice {
  // The platform's identifier for the voice.
  std::string identifier;
  std::string name;
  std::string language;
  // Absent: unspecified, which matches no requested gender.
  std::optional<VoiceGender> gender;
  bool installed = false;

  friend bool operator==(const SpeechVoice&, const SpeechVoice&) = default;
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

  // Every voice the synthesizer knows, in the catalogue's order.
  virtual std::vector<SpeechVoice> speechVoices() const = 0;
  // The voice with that identifier; absent when there is none.
  std::optional<SpeechVoice> voiceWithIdentifier(std::string_view identifier) const;
  // The default voice of a language tag (compared as hasVoice compares).
  virtual std::optional<SpeechVoice> voiceForLanguage(std::string_view language) const = 0;

  // The catalogue in force: the one a test installed, else the machine's.
  static const VoiceCatalogue& current();
  // Installs `catalogue` in place of the machine's (null puts it back). It
  // must outlive its installation. For tests; see testing/FakeVoiceCatalogue.h.
  static void install(const VoiceCatalogue* catalogue);

  // The form in which hasVoice compares tags.
  static std::string comparableTag(std::string_view tag);
};

// The platform voices this system knows by name, each standing for one
// eSpeak NG voice and variant: such a voice counts as installed when both
// are. The mapping is the bundle resource "speech/platform-voices.json":
// {"voices": [{"name": …, "language": …, "espeak": <voice file, "gmw/en-US">,
//   "identifier": …, "gender": "male"|"female" (absent: unspecified),
//   "variant": <variant, "f3">, "default": true (the language's one default)}]}.
class EspeakVoiceCatalogue final : public VoiceCatalogue {
 public:
  struct Mapping {
    InstalledVoice voice;
    std::string espeakVoice;
    std::string identifier;
    std::optional<VoiceGender> gender;
    std::string variant;
    bool isDefault = false;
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
  std::vector<SpeechVoice> speechVoices() const override { return voices_; }
  std::optional<SpeechVoice> voiceForLanguage(std::string_view language) const override;
  const std::vector<Mapping>& mappings() const { return mappings_; }
  // The mapping of a voice identifier; null when it has none.
  const Mapping* mapping(std::string_view identifier) const;
  // The voice files eSpeak NG has ("gmw/en-US", …).
  const std::vector<std::string>& espeakVoices() const { return espeakVoices_; }
  // eSpeak NG's own language for a tag: the tag itself ("en-us") or else
  // its language alone ("de" for "de-DE"); absent when no voice speaks it.
  std::optional<std::string> espeakLanguage(std::string_view tag) const;
  // The variants eSpeak NG has ("f3", …).
  const std::vector<std::string>& espeakVariants() const { return espeakVariants_; }

 private:
  EspeakVoiceCatalogue(std::vector<Mapping> mappings, std::vector<std::string> espeakVoices,
                       std::vector<std::string> espeakVariants);

  std::vector<Mapping> mappings_;
  std::vector<std::string> espeakVoices_;
  std::vector<std::string> espeakVariants_;
  std::vector<std::string> espeakLanguages_;
  std::vector<InstalledVoice> installed_;
  std::vector<SpeechVoice> voices_;
};

// The one thread on which every eSpeak NG call of this layer runs: the
// library keeps process-wide state.
dispatch::SerialQueue& espeakQueue();

}  // namespace platform::speech
