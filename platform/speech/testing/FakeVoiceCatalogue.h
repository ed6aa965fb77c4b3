#pragma once

#include <vector>

#include "platform/speech/VoiceCatalogue.h"

namespace platform::speech::testing {

// A catalogue holding exactly the voices a test gives it, installed for the
// fake's lifetime.
class FakeVoiceCatalogue final : public VoiceCatalogue {
 public:
  explicit FakeVoiceCatalogue(std::vector<InstalledVoice> voices) : voices_(std::move(voices)) {
    VoiceCatalogue::install(this);
  }
  ~FakeVoiceCatalogue() override { VoiceCatalogue::install(nullptr); }
  FakeVoiceCatalogue(const FakeVoiceCatalogue&) = delete;
  FakeVoiceCatalogue& operator=(const FakeVoiceCatalogue&) = delete;

  std::vector<InstalledVoice> installedVoices() const override {
    ++queries;
    return voices_;
  }

  // How often installedVoices() was asked.
  mutable int queries = 0;

 private:
  std::vector<InstalledVoice> voices_;
};

}  // namespace platform::speech::testing
