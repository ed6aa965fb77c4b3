#pragma once

// The keyboard's one mood classifier: a text and the keyboard's dialect in,
// the emotions the text carries out, the confident ones only, best first.
// It answers from its small cache or asks the mood endpoint.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Mood/MoodDetectionAPICLient.h"
#include "StiloraKeyboard/Mood/MoodDetectionResult.h"
#include "StiloraKeyboard/Mood/MoodDetectionResultCache.h"
#include "TranslationKit/Dialects/DialectKey.h"

namespace stilora {

class MoodDetectionClassifier : public std::enable_shared_from_this<MoodDetectionClassifier> {
  struct Token {};

 public:
  using Label = MoodLabel;
  using Completion = std::function<void(const std::string& text, translationkit::DialectKey dialect,
                                        std::vector<MoodDetectionResult> results)>;

  // Results below this confidence are dropped.
  static constexpr double minimumConfidence = 0.7;

  // The process's classifier, made on first use over a client with the
  // device information of the current environment.
  static std::shared_ptr<MoodDetectionClassifier> shared();
  // Tests: replaces the shared classifier; null makes the next `shared()`
  // build a new one.
  static void setShared(std::shared_ptr<MoodDetectionClassifier> classifier);

  static std::shared_ptr<MoodDetectionClassifier> make(
      std::shared_ptr<MoodDetectionAPICLient> moodDetectionAPICLient);
  MoodDetectionClassifier(Token, std::shared_ptr<MoodDetectionAPICLient> moodDetectionAPICLient);

  // The label's text for the user: the keyboard's localized text of its key,
  // each word capitalised ("Hopeful", "Neutral").
  static std::string displayName(Label label);

  // Calls `completion` exactly once with the text and dialect given and the
  // results at or above `minimumConfidence`, best first (equal confidences
  // in the server's order). A cached answer completes at once on the calling
  // thread; otherwise the last request is cancelled, a new one goes out and
  // the answer completes on the transport's queue. Any failure, cancellation
  // included, gives an empty list and caches nothing.
  void classify(const std::string& text, translationkit::DialectKey dialect, Completion completion);
  // Cancels the running request, if any: its `classify` completes empty.
  void cancelCurrentTask() { moodDetectionAPICLient_->cancelCurrentTask(); }

  MoodDetectionResultCache& resultsCache() { return resultsCache_; }
  const std::shared_ptr<MoodDetectionAPICLient>& moodDetectionAPICLient() const {
    return moodDetectionAPICLient_;
  }

  // The server's scores as results: labels by exact wire form (else
  // unknown), the confident ones only, best first, stable.
  static std::vector<MoodDetectionResult> results(const MoodDetectionAPICLient::Response& response);

 private:
  MoodDetectionResultCache resultsCache_;
  std::shared_ptr<MoodDetectionAPICLient> moodDetectionAPICLient_;
};

}  // namespace stilora
