#pragma once

#include <algorithm>
#include <vector>

#include "platform/speech/VoiceCatalogue.h"

namespace platform::speech::testing {

// A catalogue holding exactly the voices a test gives it, installed for the
// fake's lifetime.
class FakeVoiceCatalogue final : public VoiceCatalogue {
 public:
  // Installed voices, each known by its name and of no gender.
  explicit FakeVoiceCatalogue(std::vector<InstalledVoice> voices) {
    for (auto& voice : voices)
      voices_.push_back({voice.name, voice.name, voice.language, std::nullopt, true});
    VoiceCatalogue::install(this);
  }
  // Voices as given; `defaults` names the default voice of each language by
  // identifier.
  FakeVoiceCatalogue(std::vector<SpeechVoice> voices, std::vector<std::string> defaults)
      : voices_(std::move(voices)), defaults_(std::move(defaults)) {
    VoiceCatalogue::install(this);
  }
  ~FakeVoiceCatalogue() override { VoiceCatalogue::install(nullptr); }
  FakeVoiceCatalogue(const FakeVoiceCatalogue&) = delete;
  FakeVoiceCatalogue& operator=(const FakeVoiceCatalogue&) = delete;

  std::vector<InstalledVoice> installedVoices() const override {
    ++queries;
    std::vector<InstalledVoice> out;
    for (const auto& voice : voices_)
      if (voice.installed) out.push_back({voice.name, voice.language});
    return out;
  }
  std::vector<SpeechVoice> speechVoices() const override { return voices_; }
  std::optional<SpeechVoice> voiceForLanguage(std::string_view language) const override {
    const std::string wanted = comparableTag(language);
    for (const auto& voice : voices_)
      if (comparableTag(voice.language) == wanted &&
          std::find(defaults_.begin(), defaults_.end(), voice.identifier) != defaults_.end())
        return voice;
    return std::nullopt;
  }

  // How often installedVoices() was asked.
  mutable int queries = 0;

 private:
  std::vector<SpeechVoice> voices_;
  std::vector<std::string> defaults_;
};

}  // namespace platform::speech::testing
