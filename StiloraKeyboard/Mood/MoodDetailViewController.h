#pragma once

// The mood panel: how the whole text of the host field sounds to a reader,
// as a confidence ring with the top mood's icon and percentage, and the
// three likeliest moods as rows beside it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Controller/FeaturePanelSeam.h"
#include "StiloraKeyboard/Mood/MoodClassifierResultView.h"
#include "StiloraKeyboard/Mood/MoodDetectionClassifier.h"
#include "StiloraKeyboard/Panels/DetailContainerEmbeddable.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

// What the panel asks for moods: the shared classifier, or one that refuses
// when the keyboard may not send text.
class MoodClassifying {
 public:
  virtual ~MoodClassifying() = default;
  virtual void classify(const std::string& text, translationkit::DialectKey dialect,
                        MoodDetectionClassifier::Completion completion) = 0;
  virtual void cancelCurrentTask() = 0;
};

// `MoodDetectionClassifier::shared()`, looked up at each call.
std::shared_ptr<MoodClassifying> sharedMoodClassifier();
// Completes every request at once with no moods and sends nothing.
std::shared_ptr<MoodClassifying> refusingMoodClassifier();

// The dialect the moods are cached under: the dialect whose code is the
// keyboard language's code, else en-US ("de" gives de, "en" and "es" en-US).
translationkit::DialectKey moodDialect(const std::string& languageCode);

class MoodDetailViewController : public platform::ui::ViewController,
                                 public DetailContainerEmbeddable,
                                 public MoodDetailPanel {
 public:
  static constexpr const char* storyboardName = "MoodDetailViewController";

  std::string className() const override { return "MoodDetailViewController"; }
  DetailContainerStyle containerStyle() const override { return DetailContainerStyle::toolbarView; }
  double desiredContainerAlpha() const override { return 0.3; }

  std::weak_ptr<platform::ui::View> mainView;
  std::weak_ptr<platform::ui::View> headerView;
  std::weak_ptr<platform::ui::View> headerBottomBorder;
  std::weak_ptr<platform::ui::LayoutConstraint> headerBottomBorderHeightConstraint;
  std::weak_ptr<platform::ui::Label> titleLabel;
  std::weak_ptr<platform::ui::View> messageView;
  std::weak_ptr<platform::ui::Label> messageLabel;
  std::weak_ptr<platform::ui::View> messageBottomBorder;
  std::weak_ptr<platform::ui::LayoutConstraint> messageBottomBorderHeightConstraint;
  std::weak_ptr<platform::ui::View> resultView;
  std::weak_ptr<platform::ui::ActivityIndicatorView> activityIndicator;
  std::weak_ptr<platform::ui::View> leftResultView;
  std::weak_ptr<platform::ui::View> moodClassifierResultOuterView;
  std::weak_ptr<MoodClassifierResultView> moodClassifierResultView;
  std::weak_ptr<platform::ui::View> moodScoreView;
  std::weak_ptr<platform::ui::Label> moodScoreLabel;
  std::weak_ptr<platform::ui::View> rightResultView;
  std::weak_ptr<platform::ui::ScrollView> resultsScrollView;
  std::weak_ptr<platform::ui::Label> resultsTitleLabel;
  std::weak_ptr<platform::ui::StackView> resultDetailsStackView;

  // Where moods come from; the shared classifier unless the keyboard
  // hands over another.
  std::shared_ptr<MoodClassifying> classifier = sharedMoodClassifier();
  // The keyboard language's code, read at each request.
  std::function<std::string()> languageCode;

  bool isLoading() const { return isLoading_; }
  const std::vector<MoodDetectionResult>& predictedResults() const { return predictedResults_; }
  // Every assignment redraws.
  void setPredictedResults(std::vector<MoodDetectionResult> results);
  const std::string& text() const { return text_; }

  // Shows the moods of `text`: cancels what runs, clears the rows and asks
  // the classifier (a cached answer arrives before this returns). The
  // answer holds the panel until it has run, always through the main queue.
  void loadMoodResults(const std::string& text) override;
  // From now on asks the refusing classifier.
  void refuseOnlineRequests() override { classifier = refusingMoodClassifier(); }
  void updateView();

  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;

 private:
  void showMessage(const std::string& markdown);
  void removeRows();

  bool isLoading_ = false;
  std::vector<MoodDetectionResult> predictedResults_;
  std::string text_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> outletConstraints_;
};

void registerMoodDetailStoryboard();

}  // namespace stilora
