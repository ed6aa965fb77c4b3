#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "StiloraKeyboard/Toolbar/Bars/FeatureButtonView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/ViewController.h"

namespace stilora {

class MoreFeaturesViewController;

// The feature panel's three features, in the order of its tabs.
enum class MoreFeature : uint8_t { synonyms, translate, mood };

class MoreFeaturesViewControllerDelegate {
 public:
  virtual ~MoreFeaturesViewControllerDelegate() = default;
  virtual void moreFeaturesViewController(MoreFeaturesViewController& panel,
                                          MoreFeature feature) = 0;
};

// The row of feature tabs (synonyms, translate, mood) behind the last
// correction chip. A tap selects a feature and tells the corrections bar,
// which opens its panel; the bar slides the tabs in as its row scrolls to
// its end.
class MoreFeaturesViewController : public platform::ui::ViewController,
                                   public FeatureButtonViewDelegate {
 public:
  static constexpr const char* storyboardName = "MoreFeaturesViewController";
  using Feature = MoreFeature;

  // Makes the three tabs from their nib.
  MoreFeaturesViewController();
  std::string className() const override { return "MoreFeaturesViewController"; }

  // The stack of the three tabs is this wide, less the margins.
  static constexpr double kStackWidth = 235;
  // At most this wide the panel keeps a margin more on each side.
  static constexpr double kNarrowWidth = 210;

  std::weak_ptr<platform::ui::StackView> stackView;
  std::weak_ptr<platform::ui::LayoutConstraint> stackViewLeadingConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> stackViewTrailingConstraint;
  std::weak_ptr<MoreFeaturesViewControllerDelegate> delegate;
  // The distance in points by which the tabs slide in.
  double margin = 20;
  std::shared_ptr<FeatureButtonView> synonymsFeatureButtonView;
  std::shared_ptr<FeatureButtonView> translateFeatureButtonView;
  std::shared_ptr<FeatureButtonView> moodFeatureButtonView;

  double marginPercentage() const { return marginPercentage_; }
  // How far the tabs have slid in, from 0 to 1; lays them out again.
  void setMarginPercentage(double percentage);
  // Places the stack for the margin and the percentage.
  virtual void updateStackMargins();

  const std::optional<Feature>& selectedFeature() const { return selectedFeature_; }
  // Stores the feature and applies it: the tab takes its selected look and
  // the delegate hears of a new feature; a tab already selected changes
  // nothing, and none deselects every tab without telling anyone.
  virtual void setSelectedFeature(std::optional<Feature> feature);

  void loadView() override;
  void viewDidLoad() override;
  void featureButtonViewTapped(FeatureButtonView& tab) override;

 private:
  void applySelection();
  void select(FeatureButtonView& tab, bool showActiveTab);
  void deselect(FeatureButtonView& tab);

  double marginPercentage_ = 1.0;
  std::optional<Feature> selectedFeature_;
  std::vector<std::shared_ptr<platform::ui::LayoutConstraint>> constraints_;
};

// Registers the storyboard "MoreFeaturesViewController".
void registerMoreFeaturesStoryboard();

}  // namespace stilora
