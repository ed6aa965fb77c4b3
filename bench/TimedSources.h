/*
 * Wraps every listed source of a suggestion run in a callable that passes the call through and
 * adds its wall time to a shared map. The pipeline calls the wrapped sources as before; the caller
 * reads the totals afterwards.
 */
#pragma once

// The sources of one suggestion pipeline run, each wrapped so that its wall
// time is added to a total under its name (microseconds).

#include <chrono>
#include <map>
#include <string>
#include <utility>

#include "StiloraKeyboard/TextEngine/SuggestionPipeline.h"

namespace bench {

template <typename F>
auto timed(std::map<std::string, double>& spent, const std::string& name, F f) {
  // The map is held by reference and must outlive the wrapper; name and callable are copied.
  return [&spent, name, f](auto&&... args) {
    const auto start = std::chrono::steady_clock::now();
    auto out = f(std::forward<decltype(args)>(args)...);
    // A name not yet in the map starts at 0, and repeated calls add up.
    spent[name] +=
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    return out;
  };
}

inline stilora::SuggestionSources timedSources(stilora::SuggestionSources sources,
                                               std::map<std::string, double>& spent) {
  // The right side copies the member before the assignment replaces it, so a wrapper calls the
  // original source and not itself.
  sources.userDictionaryCorrection =
      timed(spent, "dictionary_us", sources.userDictionaryCorrection);
  sources.systemLexiconReplacement = timed(spent, "lexicon_us", sources.systemLexiconReplacement);
  sources.correctionsList = timed(spent, "corrections_list_us", sources.correctionsList);
  sources.modelCorrections = timed(spent, "model_corrections_us", sources.modelCorrections);
  sources.modelPredictions = timed(spent, "model_predictions_us", sources.modelPredictions);
  sources.textCheckerCompletions =
      timed(spent, "checker_completions_us", sources.textCheckerCompletions);
  sources.textCheckerGuesses = timed(spent, "checker_guesses_us", sources.textCheckerGuesses);
  sources.predictionPlaceholders = timed(spent, "placeholders_us", sources.predictionPlaceholders);
  return sources;
}

}  // namespace bench
