#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace stilora {

class FeatureButtonView;

class FeatureButtonViewDelegate {
 public:
  virtual ~FeatureButtonViewDelegate() = default;
  virtual void featureButtonViewTapped(FeatureButtonView& tab) = 0;
};

// One tab of the feature panel: an icon over a small title, an image that
// marks the active tab, and a rounded view behind the icon that the
// translate tab grows into the translate bar's pill. Loaded from the nib
// "FeatureButtonView".
class FeatureButtonView final : public platform::ui::View {
 public:
  static constexpr const char* xibName = "FeatureButtonView";

  using View::View;
  std::string className() const override { return "FeatureButtonView"; }

  std::weak_ptr<platform::ui::Label> buttonTitleLabel;
  std::weak_ptr<platform::ui::ImageView> activeTabImageView;
  std::weak_ptr<platform::ui::ImageView> buttonIconImageView;
  std::weak_ptr<platform::ui::View> animationAuxiliaryView;
  std::weak_ptr<platform::ui::LayoutConstraint> animationAuxiliaryViewWidthConstraint;
  std::weak_ptr<platform::ui::LayoutConstraint> animationAuxiliaryViewHeightConstraint;
  // Owned, so that it survives being deactivated.
  std::shared_ptr<platform::ui::LayoutConstraint> animationAuxiliaryViewBottomConstraint;
  std::weak_ptr<FeatureButtonViewDelegate> delegate;
  bool isSelected = false;

  const std::optional<std::string>& title() const { return title_; }
  void setTitle(std::optional<std::string> title);
  const platform::ui::ImagePtr& image() const { return image_; }
  void setImage(platform::ui::ImagePtr image);

  platform::ui::Size intrinsicContentSize() const override { return {54, 54}; }
  void awakeFromNib() override;

  void didTapFeatureButton();
  // The title drops and fades, the icon and the rounded view drop.
  void animateSelection();
  void resetTitleTransform();
  void resetIconTransform();
  // Grows the rounded view into a pill as wide as the bar two levels up.
  void expandAuxiliaryView();
  void collapseAuxiliaryView();

 private:
  std::optional<std::string> title_;
  platform::ui::ImagePtr image_;
};

// Registers the nib "FeatureButtonView".
void registerFeatureButtonNib();

}  // namespace stilora
