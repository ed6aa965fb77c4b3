/*
 * Chooses the recognizers behind the system service: an installed system comes first, otherwise a
 * shared PocketSphinx set built from the package defaults and the configuration's overrides.
 */
#include "SpeechKit/System/SystemRecognizers.h"

#include <mutex>
#include <optional>
#include <string>

#include "FoundationKit/Configuration/Configuration.h"

namespace speechkit {

using platform::speech::PocketSphinxModel;
using platform::speech::PocketSphinxRecognizers;
using platform::speech::RecognizerSystem;

PocketSphinxModel configuredRecognitionModel() {
  PocketSphinxModel model = PocketSphinxModel::packageDefaults();
  const auto configuration = foundationkit::Configuration::current();
  if (!configuration) return model;
  // Empty text counts as no entry, so a blank setting keeps the default path.
  auto entry = [&](std::string_view key) -> std::optional<std::string> {
    auto value = configuration->text("systemRecognition." + std::string(key));
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  if (auto value = entry("acousticModel")) model.acousticModel = *value;
  if (auto value = entry("dictionary")) model.dictionary = *value;
  if (auto value = entry("languageModel")) model.languageModel = *value;
  if (auto value = entry("grammar")) model.grammar = *value;
  return model;
}

std::shared_ptr<RecognizerSystem> systemRecognizers() {
  // The aliasing constructor with an empty owner gives a pointer that owns nothing; whoever
  // installed the system must keep it alive while callers use it.
  if (RecognizerSystem* installed = RecognizerSystem::installed())
    return std::shared_ptr<RecognizerSystem>(std::shared_ptr<RecognizerSystem>{}, installed);
  // Kept for the life of the process: its queues must not be torn down
  // among the other statics at exit.
  static auto* mutex = new std::mutex;
  static auto* current = new std::shared_ptr<PocketSphinxRecognizers>;
  const PocketSphinxModel model = configuredRecognitionModel();
  std::lock_guard lock(*mutex);
  // An unchanged model returns the same instance. A changed one replaces it, while earlier callers
  // keep theirs alive.
  if (!*current || (*current)->model() != model)
    *current = std::make_shared<PocketSphinxRecognizers>(model);
  return *current;
}

}  // namespace speechkit
