#pragma once

// The drawings of one mood result: a confidence ring around a round badge
// with the mood's icon (large at the top of the mood panel, small
// elsewhere), and a result row with the mood's name and its percentage.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StiloraKeyboard/Mood/MoodDetectionResult.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace stilora {

// The icon of a mood, "Mood - " and the label's wire form capitalised
// ("Mood - Joy"); none when the catalogue lacks it.
std::string moodIconName(MoodLabel label);
// The confidence as a whole percentage, printf-rounded ("86%", "84%" for
// 0.845).
std::string moodPercentage(double confidence);

class MoodClassifierResultView : public platform::ui::View {
 public:
  // Builds its subviews and constraints; views are always made through it.
  static std::shared_ptr<MoodClassifierResultView> make(const platform::ui::Rect& frame = {});
  explicit MoodClassifierResultView(const platform::ui::Rect& frame);

  bool isLarge() const { return isLarge_; }
  // Rebuilds the layout for the other size.
  void setIsLarge(bool isLarge);

  const std::optional<MoodDetectionResult>& detectionResult() const { return detectionResult_; }
  // A result is drawn at once and again on every layout pass.
  void setDetectionResult(std::optional<MoodDetectionResult> result);

  // Replaces both rings' layers: the faint full circle and the arc that
  // covers `confidence` of it from twelve o'clock clockwise.
  void drawConfidence(double confidence);
  void setupView();
  void layoutSubviews() override;
  // Another appearance redraws the rings in its colours.
  void traitCollectionDidChange(
      const std::optional<platform::ui::TraitCollection>& previous) override;

  const std::shared_ptr<platform::ui::View>& confidenceBackgroundView();
  const std::shared_ptr<platform::ui::View>& confidenceView();
  const std::shared_ptr<platform::ui::View>& toneBackgroundView();
  const std::shared_ptr<platform::ui::ImageView>& toneIconView();

 private:
  void showResult(const MoodDetectionResult& result);

  bool isLarge_ = false;
  std::shared_ptr<platform::ui::View> confidenceBackgroundView_;
  std::shared_ptr<platform::ui::View> confidenceView_;
  std::shared_ptr<platform::ui::View> toneBackgroundView_;
  std::shared_ptr<platform::ui::ImageView> toneIconView_;
  std::optional<MoodDetectionResult> detectionResult_;
  // The mood whose icon shows: a new image would lay the view out again.
  std::optional<MoodLabel> iconLabel_;
  // The last build's constraints, the subviews' own sizes among them.
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
};

class MoodClassifierResultInfoView : public platform::ui::View {
 public:
  static std::shared_ptr<MoodClassifierResultInfoView> make(const platform::ui::Rect& frame = {});
  explicit MoodClassifierResultInfoView(const platform::ui::Rect& frame);

  bool showIcon() const { return showIcon_; }

  // Sets the row up for one result; the highlighted row is the top mood.
  void configure(MoodLabel label, bool showSeparator, bool isHighlighted, bool showIcon,
                 double confidence);
  void setupView();

  const std::shared_ptr<platform::ui::ImageView>& toneIconView();
  const std::shared_ptr<platform::ui::Label>& moodLabel();
  const std::shared_ptr<platform::ui::Label>& confidenceLabel();
  const std::shared_ptr<platform::ui::View>& separatorView();

 private:
  bool showIcon_ = false;
  std::shared_ptr<platform::ui::ImageView> toneIconView_;
  std::shared_ptr<platform::ui::Label> moodLabel_;
  std::shared_ptr<platform::ui::Label> confidenceLabel_;
  std::shared_ptr<platform::ui::View> separatorView_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
};

}  // namespace stilora
