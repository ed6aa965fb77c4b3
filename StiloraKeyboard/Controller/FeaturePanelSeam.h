#pragma once
// What the keyboard controller needs of a correction chip whose word goes
// into the dictionary, and of the synonyms and mood panels it opens. The
// panels come from their storyboards; one that is not of these kinds is
// not shown.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace stilora {

class CorrectionChip {
 public:
  virtual ~CorrectionChip() = default;
  // The note that the word was added; absent when the chip has none.
  virtual std::shared_ptr<platform::ui::View> addedConfirmationContainer() const = 0;
  // After `delay` seconds the pill leaves to the left and fades out, taking
  // `delay` − `fadeInDuration` seconds; then `completion`.
  virtual void slideOutAfterAdding(double delay, double fadeInDuration,
                                   std::function<void()> completion) = 0;
};

class SynonymsDetailViewControllerDelegate;
class SynonymsCacheDelegate;

// The panel of synonyms for the words of a text. It asks its delegate for
// contextual synonyms and hears the answers as the cache's delegate.
class SynonymsDetailPanel {
 public:
  static constexpr const char* storyboardName = "SynonymsDetailViewController";
  virtual ~SynonymsDetailPanel() = default;
  virtual void setText(const std::string& text) = 0;
  virtual void setDelegate(std::weak_ptr<SynonymsDetailViewControllerDelegate> delegate) = 0;
  // The panel as the listener of the contextual-synonyms cache.
  virtual std::shared_ptr<SynonymsCacheDelegate> cacheListener() = 0;
  // Finds the sentences of the text again and asks for the first pages'
  // synonyms; does nothing before the panel's view has loaded.
  virtual void reloadSentences() = 0;
};

// The panel that rates the mood of a text; loading asks the service.
class MoodDetailPanel {
 public:
  static constexpr const char* storyboardName = "MoodDetailViewController";
  virtual ~MoodDetailPanel() = default;
  virtual void loadMoodResults(const std::string& text) = 0;
  // The text may not leave the keyboard: every later request completes at
  // once with no moods, and nothing is sent.
  virtual void refuseOnlineRequests() = 0;
};

}  // namespace stilora
