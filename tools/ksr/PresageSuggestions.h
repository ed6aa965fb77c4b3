#pragma once
// presage, the free word-prediction library, as a source of suggestions for
// the keyboard's keystroke count: its stock configuration with three
// suggestions, shown again after a miss as the prediction bar does, the n-gram
// database of one language and, when learning, a user model of its own in a
// folder of its own.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tools::ksr {

class PresageSuggestions {
 public:
  // Absent when presage has no database for the language or its stock
  // configuration is not the one this knows how to change.
  static std::unique_ptr<PresageSuggestions> open(const std::string& language, bool learning);
  // The same over a database of 1- to 3-grams that presage's text2ngram makes
  // from `training` (lower-cased), for a language presage ships none for;
  // absent when text2ngram fails.
  static std::unique_ptr<PresageSuggestions> trained(const std::filesystem::path& training,
                                                     bool learning);
  ~PresageSuggestions();
  PresageSuggestions(const PresageSuggestions&) = delete;
  PresageSuggestions& operator=(const PresageSuggestions&) = delete;

  // Up to three words for the text before the cursor.
  std::vector<std::string> operator()(const std::string& text, const std::string& prefix);

 private:
  PresageSuggestions() = default;
  static std::unique_ptr<PresageSuggestions> configured(std::unique_ptr<PresageSuggestions> out,
                                                        const std::filesystem::path& database,
                                                        bool learning);
  std::filesystem::path folder_;
  std::string past_;
  void* presage_ = nullptr;
};

}  // namespace tools::ksr
