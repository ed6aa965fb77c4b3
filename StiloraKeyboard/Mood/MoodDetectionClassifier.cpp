/*
 * Turns a text into confident moods, best first, and remembers them by text and dialect. classify
 * answers from the cache when it can; otherwise it asks the API client, filters and sorts the
 * answer through results, stores it and completes. One shared instance is made on first use and
 * can be replaced, both under one mutex.
 */
#include "StiloraKeyboard/Mood/MoodDetectionClassifier.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "SharedAppKit/Environment/Environment.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "platform/text/CaseMap.h"

namespace stilora {
namespace {

// Built on first use, which C++ makes thread-safe and independent of the order in which globals
// are initialized.
std::mutex& sharedMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<MoodDetectionClassifier>& sharedSlot() {
  static std::shared_ptr<MoodDetectionClassifier> classifier;
  return classifier;
}

// Without a default case the compiler can warn about a label that was added but not named here.
// The final return covers values outside the enum.
std::string_view displayKey(MoodLabel label) {
  switch (label) {
    case MoodLabel::unknown:
      return "unknown";
    case MoodLabel::anger:
      return "Angry";
    case MoodLabel::anticipation:
      return "Hopeful";
    case MoodLabel::disgust:
      return "Disgusted";
    case MoodLabel::fear:
      return "Fearful";
    case MoodLabel::joy:
      return "Joyful";
    case MoodLabel::love:
      return "Affectionate";
    case MoodLabel::optimism:
      return "Optimistic";
    case MoodLabel::pessimism:
      return "Pessimistic";
    case MoodLabel::sadness:
      return "Sad";
    case MoodLabel::surprise:
      return "Surprised";
    case MoodLabel::trust:
      return "Trustworthy";
    case MoodLabel::neutral:
      return "neutral";
    case MoodLabel::overview:
      return "overview";
  }
  return "unknown";
}

}  // namespace

std::shared_ptr<MoodDetectionClassifier> MoodDetectionClassifier::shared() {
  std::lock_guard lock(sharedMutex());
  // Checked and filled under one lock, so two first callers get the same instance. Setting the
  // shared classifier to null makes the next call build a new one.
  if (!sharedSlot()) {
    sharedSlot() = make(std::make_shared<MoodDetectionAPICLient>(
        sharedappkit::Environment::current()->deviceInfo()));
  }
  return sharedSlot();
}

void MoodDetectionClassifier::setShared(std::shared_ptr<MoodDetectionClassifier> classifier) {
  // Declared before the lock, so it is destroyed after the unlock and the old classifier's
  // destructor never runs while the mutex is held.
  std::shared_ptr<MoodDetectionClassifier> previous;
  std::lock_guard lock(sharedMutex());
  previous = std::exchange(sharedSlot(), std::move(classifier));
}

std::shared_ptr<MoodDetectionClassifier> MoodDetectionClassifier::make(
    std::shared_ptr<MoodDetectionAPICLient> moodDetectionAPICLient) {
  // classify calls shared_from_this, which needs an instance owned by a shared pointer.
  return std::make_shared<MoodDetectionClassifier>(Token{}, std::move(moodDetectionAPICLient));
}

MoodDetectionClassifier::MoodDetectionClassifier(
    Token, std::shared_ptr<MoodDetectionAPICLient> moodDetectionAPICLient)
    : moodDetectionAPICLient_(std::move(moodDetectionAPICLient)) {}

std::string MoodDetectionClassifier::displayName(Label label) {
  return platform::text::capitalized(L10n::text(displayKey(label)));
}

std::vector<MoodDetectionResult> MoodDetectionClassifier::results(
    const MoodDetectionAPICLient::Response& response) {
  std::vector<MoodDetectionResult> out;
  for (const MoodDetectionAPICLient::Result& entry : response.result) {
    // Widening keeps the float's value: a score sent as 0.95 is about 0.94999999 here.
    const double confidence = static_cast<double>(entry.score);
    // Written as a negation so that NaN is dropped too; it would break the ordering the sort
    // needs.
    if (!(confidence >= minimumConfidence)) continue;
    // An unrecognized emotion is kept as unknown, so it still takes a place in the ranking.
    out.push_back({moodLabel(entry.emotion).value_or(Label::unknown), confidence});
  }
  // Stable, so equal scores keep the order of the answer.
  std::stable_sort(out.begin(), out.end(),
                   [](const MoodDetectionResult& a, const MoodDetectionResult& b) {
                     return a.confidence > b.confidence;
                   });
  return out;
}

void MoodDetectionClassifier::classify(const std::string& text, translationkit::DialectKey dialect,
                                       Completion completion) {
  // A hit completes on the calling thread before returning and does not cancel a running request.
  if (auto cached = resultsCache_.results(text, dialect)) {
    completion(text, dialect, std::move(*cached));
    return;
  }
  // The request holds the classifier until its answer has run: the answer
  // needs the cache, and `classify` completes once even when the shared
  // classifier is replaced meanwhile.
  moodDetectionAPICLient_->detectMood(
      text, dialect, true,
      [self = shared_from_this(), text, dialect, completion = std::move(completion)](
          platform::Result<MoodDetectionAPICLient::Response> response) mutable {
        // Moved into a local, so the classifier lives to the end of this answer and the callback
        // no longer holds it.
        const std::shared_ptr<MoodDetectionClassifier> classifier = std::move(self);
        if (response.isFailure()) {
          // Failures are not cached, so the same text asks again next time, whereas a successful
          // answer without confident moods is stored.
          completion(text, dialect, {});
          return;
        }
        std::vector<MoodDetectionResult> kept = results(response.successValue());
        // Stored before completing, because the next line moves the moods away, and so that a
        // completion asking for the same text can find them.
        classifier->resultsCache_.add(text, dialect, kept);
        completion(text, dialect, std::move(kept));
      });
}

}  // namespace stilora
