#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "StiloraKeyboard/Toolbar/Bars/FeatureButtonView.h"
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
// correction chip. The corrections bar slides it in as the row scrolls to
// its end.
class MoreFeaturesViewController : public platform::ui::ViewController,
                                   public FeatureButtonViewDelegate {
 public:
  static constexpr const char* storyboardName = "MoreFeaturesViewController";
  using Feature = MoreFeature;

  // Makes the three tabs from their nib.
  MoreFeaturesViewController();
  std::string className() const override { return "MoreFeaturesViewController"; }

  std::weak_ptr<MoreFeaturesViewControllerDelegate> delegate;
  // The distance in points by which the tabs slide in.
  double margin = 20;
  std::shared_ptr<FeatureButtonView> synonymsFeatureButtonView;
  std::shared_ptr<FeatureButtonView> translateFeatureButtonView;
  std::shared_ptr<FeatureButtonView> moodFeatureButtonView;

  double marginPercentage() const { return marginPercentage_; }
  // How far the tabs have slid in, from 0 to 1; lays them out again.
  void setMarginPercentage(double percentage);
  virtual void updateStackMargins();

  const std::optional<Feature>& selectedFeature() const { return selectedFeature_; }
  virtual void setSelectedFeature(std::optional<Feature> feature);

  void loadView() override;
  void featureButtonViewTapped(FeatureButtonView& tab) override;

 private:
  double marginPercentage_ = 1.0;
  std::optional<Feature> selectedFeature_;
};

// Registers the storyboard "MoreFeaturesViewController".
void registerMoreFeaturesStoryboard();

}  // namespace stilora
