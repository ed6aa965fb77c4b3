#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace sharedappkit {

// Passed by nib factories to the classes whose set-up differs when they are
// decoded from a nib rather than made in code.
struct DecodedFromNib {};

// Spring options of the kit's touch feedback: user interaction allowed,
// ease-out; the buttons add begin-from-current-state.
inline constexpr uint64_t kTouchFeedbackOptions = 0x20002;
inline constexpr uint64_t kButtonFadeOptions = 0x20006;

// A view that dims while a finger rests on it. Its touches do not travel up
// the responder chain.
class DimmingOnTouchView : public platform::ui::View {
 public:
  static constexpr double fadeoutAlpha = 0.3;
  using View::View;
  std::string className() const override { return "DimmingOnTouchView"; }
  void touchesBegan(const platform::ui::TouchSet& touches,
                    const platform::ui::Event* event) override;
  void touchesEnded(const platform::ui::TouchSet& touches,
                    const platform::ui::Event* event) override;
  void touchesCancelled(const platform::ui::TouchSet& touches,
                        const platform::ui::Event* event) override;
};

// The kit's base button. Made from a nib it fades while pressed; it can grow
// its touch area and keeps one image for every state.
class MotherOfAllButtons : public platform::ui::Button {
 public:
  static constexpr double fadeoutAnimationDuration = 0.35;
  static constexpr double fadeoutAlpha = 0.3;

  explicit MotherOfAllButtons(const platform::ui::Rect& frame = {},
                              std::shared_ptr<platform::ui::Layer> backingLayer = nullptr);
  std::string className() const override { return "MotherOfAllButtons"; }

  virtual bool extendsHitArea() const { return extendsHitArea_; }
  virtual void setExtendsHitArea(bool extends) { extendsHitArea_ = extends; }

  void awakeFromNib() override;
  bool pointInside(platform::ui::Point point, const platform::ui::Event* event) const override;
  void setImage(platform::ui::ImagePtr image, unsigned state) override;

  // The actions a nib-made button registers on itself.
  void touchDown();
  void dragIn();
  void touchUp();

 private:
  void animateAlpha(double alpha);
  bool extendsHitArea_ = false;
};

// A button that can replace its icon by a progress ring around a pie.
class ProgressButton : public MotherOfAllButtons {
 public:
  explicit ProgressButton(const platform::ui::Rect& frame = {});
  ProgressButton(DecodedFromNib, const platform::ui::Rect& frame = {});
  std::string className() const override { return "ProgressButton"; }

  double progress() const { return clampedProgress_; }
  // Clamped to 0…1; the same value again changes nothing.
  void setProgress(double progress);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  double padding() const { return padding_; }
  void setPadding(double padding);

  const std::shared_ptr<platform::ui::ShapeLayer>& progressLayer() const { return progressLayer_; }
  const std::shared_ptr<platform::ui::Layer>& strokeLayer() const { return strokeLayer_; }

  // A change of size redraws the ring, so that it never lags behind layout.
  void setFrame(const platform::ui::Rect& frame) override;
  void setBounds(const platform::ui::Rect& bounds) override;
  void tintColorDidChange() override;

 private:
  void refresh();

  double borderWidth_ = 1.5;
  double padding_ = 0;
  std::shared_ptr<platform::ui::ShapeLayer> progressLayer_;
  std::shared_ptr<platform::ui::Layer> strokeLayer_;
  double clampedProgress_ = 0;
};

// A button with its icon at the left edge and its title centred in the room
// to the right of it.
class LeftAlignedIconButton : public platform::ui::Button {
 public:
  explicit LeftAlignedIconButton(const platform::ui::Rect& frame = {})
      : Button(ButtonType::custom, frame) {}
  std::string className() const override { return "LeftAlignedIconButton"; }
  void layoutSubviews() override;
};

}  // namespace sharedappkit
