#pragma once
// Builds the on-device correction and prediction models of one language
// from Debian's language data: fortune files as the text corpus, codespell's
// list of common English misspellings, typing-error rules for German and
// Spanish, and the Hunspell dictionaries as the judge of what is a word.
// Every step is deterministic: the same inputs give the same bytes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/models/Corpora.h"

namespace tools::models {

struct LanguageSources {
  std::string code;                           // "en"
  std::string dictionary;                     // Hunspell name, "en_US"
  std::vector<std::filesystem::path> corpus;  // fortune files
  std::filesystem::path keyLayout;            // JSON with "key_rows"
  std::filesystem::path codespell;            // English only
  std::filesystem::path hunspellFolder;
  std::vector<TextSource> texts;  // the prediction model's sources, fortunes first
  std::filesystem::path cache;    // extracted sentences; none when empty
  std::filesystem::path slips;    // hand-written slips, "wrong<TAB>right" lines
};

// The data files each language reads, found under the system folders.
std::vector<LanguageSources> systemLanguageSources(const std::filesystem::path& cache = {});
std::vector<std::filesystem::path> inputFiles(const LanguageSources& sources);

struct ModelFiles {
  std::vector<uint8_t> model;
  std::string vocabulary;  // plain text; the caller enciphers it
  std::vector<uint8_t> configuration;
};

struct LanguageModels {
  ModelFiles correction;
  ModelFiles prediction;
  // The bigram lookup model the trigram model replaced, from the fortunes
  // alone, for the quality tests to compare with.
  ModelFiles baselinePrediction;
  // The lookup table of misspellings the correction model replaced.
  ModelFiles baselineCorrection;
  // Test data: named files with their text.
  std::map<std::string, std::string> testData;
};

enum class Kind { correction, prediction };

// Builds the models of one language; `kinds` limits which.
LanguageModels buildLanguage(const LanguageSources& sources, const std::vector<Kind>& kinds);

}  // namespace tools::models
