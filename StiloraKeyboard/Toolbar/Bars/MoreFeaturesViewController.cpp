#include "StiloraKeyboard/Toolbar/Bars/MoreFeaturesViewController.h"

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Rect;

MoreFeaturesViewController::MoreFeaturesViewController()
    : synonymsFeatureButtonView(sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib()),
      translateFeatureButtonView(sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib()),
      moodFeatureButtonView(sharedappkit::XibLoadable<FeatureButtonView>::loadFromXib()) {}

// The panel's view holds a row view that holds the tabs, so that a tab's
// grown pill can measure the panel two levels up.
void MoreFeaturesViewController::loadView() {
  auto root = std::make_shared<platform::ui::View>(Rect(0, 0, 375, 54));
  auto row = std::make_shared<platform::ui::View>(Rect(0, 0, 375, 54));
  row->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                          platform::ui::AutoresizingMask::flexibleHeight;
  root->addSubview(row);
  const double third = 375.0 / 3;
  int index = 0;
  for (const auto& tab :
       {synonymsFeatureButtonView, translateFeatureButtonView, moodFeatureButtonView}) {
    tab->setFrame(Rect(third * index + (third - 54) / 2, 0, 54, 54));
    tab->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                            platform::ui::AutoresizingMask::flexibleRightMargin;
    row->addSubview(tab);
    ++index;
  }
  setView(root);
}

void MoreFeaturesViewController::setMarginPercentage(double percentage) {
  marginPercentage_ = percentage;
  updateStackMargins();
}

// The tabs' slide comes with the panel's own scene.
void MoreFeaturesViewController::updateStackMargins() {}

void MoreFeaturesViewController::setSelectedFeature(std::optional<Feature> feature) {
  selectedFeature_ = feature;
}

void MoreFeaturesViewController::featureButtonViewTapped(FeatureButtonView&) {}

void registerMoreFeaturesStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      MoreFeaturesViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<MoreFeaturesViewController>();
      });
}

}  // namespace stilora
