/*
 * Builds suggestion records from cached word lists and correction tables. One mutex guards the
 * caches: each call copies what it needs while holding it, then builds its records unlocked, so
 * the context's shift state is never applied under the lock. Word lists are fetched by the call
 * that needs them, but corrections take two steps: loadCorrections fills a language's table and
 * commonCorrection only looks in it, so a look-up before the load finds nothing. The free
 * functions at the end forward to the process-wide instance.
 */
#include "StiloraKeyboard/TextEngine/SuggestionResources.h"

namespace stilora {

SuggestionResources::SuggestionResources(std::optional<platform::files::Bundle> bundle)
    : bundle_(std::move(bundle)) {}

SuggestionResources& SuggestionResources::shared() {
  // Never destroyed: the predictions queue may still run during exit.
  static SuggestionResources* resources = new SuggestionResources();
  return *resources;
}

platform::files::Bundle SuggestionResources::bundle() const {
  // Asked for at each read, not stored at construction.
  return bundle_ ? *bundle_ : platform::files::Bundle::main();
}

std::vector<std::string> SuggestionResources::list(std::string_view languageCode,
                                                   std::string_view name) const {
  // Language "en" and name "initial_predictions" give "en/initial_predictions"; the extension is
  // not added here.
  return loadWordList(std::string(languageCode) + "/" + std::string(name), bundle());
}

std::vector<TextReplacement> SuggestionResources::initialPredictions(TextEngineContext& context) {
  // Read and cleared first, so that a change announced while the list is
  // being read is not lost.
  const bool languageChanged = context.takeKeyboardLanguageDidChange();
  const std::string language = context.currentLanguageCode();
  std::vector<std::string> words;
  {
    std::lock_guard lock(mutex_);
    // The three cases are nothing cached yet, a flagged change, and another language than the
    // cached one. Because an empty list counts as not cached, a language without words is read
    // again at every call.
    if (initialPredictions_.empty() || languageChanged || initialPredictionsLanguage_ != language) {
      initialPredictionsLanguage_ = language;
      initialPredictions_ = list(language, "initial_predictions");
    }
    // Copied, so that the loop below can run unlocked and move the words out without emptying the
    // cache.
    words = initialPredictions_;
  }
  std::vector<TextReplacement> records;
  for (auto& word : words) {
    records.emplace_back(Range<CharacterPosition>(0, 0), TextReplacementAnchor::relativeToCursor,
                         "", std::move(word), TextReplacementType::localPrediction(), -1.0f);
  }
  return records;
}

void SuggestionResources::clearInitialPredictions() {
  std::lock_guard lock(mutex_);
  initialPredictions_.clear();
  initialPredictionsLanguage_.reset();
}

std::vector<TextReplacement> SuggestionResources::predictionPlaceholders(
    const TextEngineContext& context, const std::optional<std::string>& previousString,
    Range<CharacterPosition> range, bool suppressed) {
  // An empty previous string still counts as one and gets placeholders; only an absent one gives
  // none.
  if (!previousString || suppressed) return {};
  const std::string language = context.currentLanguageCode();
  std::vector<std::string> words;
  {
    std::lock_guard lock(mutex_);
    // Each language keeps its own entry, so switching back to an earlier language needs no new
    // read. The reference into the map is used only while the lock is held.
    auto& cached = placeholders_[language];
    if (cached.empty()) cached = list(language, "prediction_placeholders");
    words = cached;
  }
  std::vector<TextReplacement> records;
  for (const auto& word : words) {
    records.emplace_back(range, TextReplacementAnchor::relativeToCursor, *previousString,
                         context.applyShiftState(word, /*trimmingWhitespace=*/false),
                         TextReplacementType::predictionPlaceholder(), -1.0f);
  }
  return records;
}

void SuggestionResources::loadCorrections(std::string_view languageCode) {
  std::lock_guard lock(mutex_);
  if (corrections_.contains(languageCode)) return;
  // Only a usable table is stored, so a null result from corrections always means that the
  // language is not loaded.
  if (auto table = loadCorrectionTable(languageCode, bundle()))
    corrections_.emplace(std::string(languageCode), std::move(table));
}

std::shared_ptr<const CorrectionTable> SuggestionResources::corrections(
    std::string_view languageCode) const {
  std::lock_guard lock(mutex_);
  auto it = corrections_.find(languageCode);
  // The returned pointer shares ownership, so the caller can search the table after the lock is
  // released.
  return it == corrections_.end() ? nullptr : it->second;
}

std::optional<TextReplacement> SuggestionResources::commonCorrection(
    const TextEngineContext& context, const std::string& word,
    Range<CharacterPosition> range) const {
  auto table = corrections(context.currentLanguageCode());
  if (!table) return std::nullopt;
  auto found = table->find(word);
  if (!found) return std::nullopt;
  // With "teh" listed as " the " and shift on, the record replaces "teh" with "The".
  return TextReplacement(range, TextReplacementAnchor::relativeToCursor, word,
                         context.applyShiftState(*found, /*trimmingWhitespace=*/true),
                         TextReplacementType::localCorrection(), 1.0f);
}

std::vector<TextReplacement> initialPredictions(TextEngineContext& context) {
  return SuggestionResources::shared().initialPredictions(context);
}

std::vector<TextReplacement> predictionPlaceholders(
    const TextEngineContext& context, const std::optional<std::string>& previousString,
    Range<CharacterPosition> range, bool suppressed) {
  return SuggestionResources::shared().predictionPlaceholders(context, previousString, range,
                                                              suppressed);
}

void loadCorrections(const TextEngineContext& context) {
  // Covers only the language current at this moment; after a change it must be called again before
  // the new language's corrections are found.
  SuggestionResources::shared().loadCorrections(context.currentLanguageCode());
}

}  // namespace stilora
