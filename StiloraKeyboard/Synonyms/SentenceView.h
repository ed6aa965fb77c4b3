#pragma once

// One sentence page of the synonyms panel: the sentence with its words that
// have synonyms underlined, the chosen word on green, dimmed with a spinner
// while its synonyms load; a tap chooses the word under the finger.

#include <memory>
#include <optional>

#include "StiloraKeyboard/Synonyms/SentenceViewModel.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TextInput.h"

namespace stilora {

class SentenceView : public platform::ui::View,
                     public SentenceViewModelDelegate,
                     public platform::ui::GestureRecognizerDelegate {
 public:
  static constexpr const char* nibName = "SentenceView";
  static constexpr double kFontSize = 17;

  static std::shared_ptr<SentenceView> loadFromXib();
  explicit SentenceView(const platform::ui::Rect& frame = {});
  std::string className() const override { return "SentenceView"; }

  std::shared_ptr<SentenceViewModelable> viewModel;
  std::optional<double> pageControlBottomOffset;

  const std::shared_ptr<platform::ui::TextView>& textView() const { return textView_; }
  const std::shared_ptr<platform::ui::ActivityIndicatorView>& activityIndicator() const {
    return activityIndicator_;
  }

  // Draws the model again.
  void reload();
  // The text's insets in the page: 14 at the sides, 18 from the top in
  // portrait and 2 in landscape, and at the bottom as much as keeps the
  // last line clear of the page dots.
  platform::ui::EdgeInsets textContainerInsets() const;
  void setLoading(bool loading);
  // The loading state follows the model, on the main queue; the panel
  // rebuilds its pages for new words.
  void sentenceViewModelDidChange(SentenceViewModelable& model) override;
  // A tap at `point` of the text view.
  void handleTap(platform::ui::Point point);
  // Only two recognizers of sentence text views work together.
  bool shouldRecognizeSimultaneously(platform::ui::GestureRecognizer& recognizer,
                                     platform::ui::GestureRecognizer& other) override;
  void layoutSubviews() override;

 private:
  void setUp();
  void placeSpinner();
  void fitScrolling();

  std::shared_ptr<platform::ui::TextView> textView_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> activityIndicator_;
};

}  // namespace stilora
