// Fuzzed texts, user ids and dialect keys filled into the transcript
// template through a real store, then laid out and drawn as a PDF.
//
// Input: fields separated by 0x1F, taken three at a time as user id,
// dialect key and text; a fourth field of each group, when present, is a
// translation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SharedAppKit/Transcripts/PDFPrintPageRenderer.h"
#include "SharedAppKit/Transcripts/TranscriptSharer.h"
#include "SharedAppKit/Transcripts/TranscriptsStore.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "platform/text/Locale.h"

namespace {

using sharedappkit::TranscriptDate;
using sharedappkit::TranscriptsStore;

struct Fixture {
  TranscriptsStore store{std::nullopt, TranscriptsStore::StoreType::memory};
  std::shared_ptr<translationkit::DialectDataSource> dialects =
      std::make_shared<translationkit::DialectDataSource>(
          nullptr, platform::text::Locale{"en_US", "en", "US"});
  sharedappkit::PDFPrintPageRenderer renderer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size > 4096) return 0;
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0x1F)
      fields.emplace_back();
    else
      fields.back() += static_cast<char>(data[i]);
  }
  std::vector<TranscriptsStore::ParticipantInfo> people;
  for (size_t i = 0; i < fields.size(); i += 4) people.push_back({"p", fields[i]});
  platform::objectstore::ObjectId id;
  bool started = false;
  fixture.store.startTranscript("fuzz", TranscriptDate{0}, people, [&](const auto& result) {
    if (!result.isFailure()) {
      id = result.successValue();
      started = true;
    }
  });
  if (!started) return 0;
  const auto german = fixture.dialects->dialectForKey(translationkit::DialectKey::de);
  for (size_t i = 0; i + 2 < fields.size(); i += 4) {
    std::vector<translationkit::TextTranslation> translations;
    if (i + 3 < fields.size())
      translations.push_back(translationkit::TextTranslation::plain(fields[i + 3], *german));
    try {
      fixture.store.addUtteranceToTranscript(id, fields[i], TranscriptDate{double(i)},
                                             fields[i + 1], fields[i + 2], std::nullopt,
                                             translations);
    } catch (const platform::Error&) {
    }
  }
  if (auto transcript = fixture.store.transcript(id)) {
    sharedappkit::TranscriptSharer sharer(transcript, fixture.dialects, std::nullopt, std::nullopt);
    sharer.now = [] { return std::chrono::system_clock::time_point(); };
    (void)sharer.pdfFileName();
    auto bytes = fixture.renderer.render(sharer.html());
    if (bytes.size() < 8 || std::string(bytes.begin(), bytes.begin() + 5) != "%PDF-")
      __builtin_trap();
  }
  fixture.store.clearAllTranscripts();
  return 0;
}
