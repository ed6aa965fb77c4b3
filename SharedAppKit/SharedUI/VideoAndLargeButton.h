/*
 * Declares a view that plays a video and a large button with an icon above its caption. Both are
 * filled in after construction: the view by configure(), the button by its fields followed by
 * setUpSubviews(), which loading from a nib calls by itself. Both also fit their layers to the
 * bounds in layoutSubviews(), so a change of size reaches the drawing with the next layout pass.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "SharedAppKit/SharedUI/TouchFeedbackViews.h"
#include "platform/dispatch/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Player.h"
#include "platform/ui/View.h"

namespace sharedappkit {

// Plays one video filling its bounds, with an optional placeholder image
// until playback starts, optionally looping.
class VideoView : public platform::ui::View {
 public:
  // Starts with an empty frame and no player; the size is taken over at layout.
  VideoView() : View(platform::ui::Rect{}) {}
  ~VideoView() override;
  std::string className() const override { return "VideoView"; }

  // May be called again for another video: the player, its layer and the end observer are
  // replaced.
  void configure(const std::string& videoURL, bool isLoop, platform::ui::ImagePtr placeholderImage);
  void play();
  void pause();
  void stop();
  // The end-of-item handler.
  void reachTheEndOfTheVideo();

  const std::shared_ptr<platform::ui::PlayerLayer>& playerLayer() const { return playerLayer_; }
  // Null until configure() has run.
  const std::shared_ptr<platform::ui::Player>& player() const { return player_; }
  bool isLoop() const { return isLoop_; }
  // Still returns the image view after play() has taken it off the screen.
  const std::shared_ptr<platform::ui::ImageView>& placeholderImageView() const {
    return placeholderImageView_;
  }

  void layoutSubviews() override;

 private:
  std::shared_ptr<platform::ui::PlayerLayer> playerLayer_;
  std::shared_ptr<platform::ui::Player> player_;
  bool isLoop_ = false;
  std::shared_ptr<platform::ui::ImageView> placeholderImageView_;
  // Held so that the observer can be removed by configure() and by the destructor.
  std::optional<platform::dispatch::NotificationCenter::Token> endObserver_;
};

// A large button drawn as a filled, optionally stroked shape with rounded
// ends, an icon above a short caption. Its fields take effect at the next
// `updateAppearance()`; the caption's text only at `setUpSubviews()`.
class LargeRoundedButton : public MotherOfAllButtons {
 public:
  explicit LargeRoundedButton(const platform::ui::Rect& frame = {});
  std::string className() const override { return "LargeRoundedButton"; }

  // Nib-settable.
  platform::ui::ImagePtr buttonImage;
  // Read together with buttonImage in setUpSubviews(), so a later change of either needs that call
  // again.
  std::optional<std::string> buttonText;
  double lineWidth = 1;
  // Both flags are read in layoutSubviews(), where the outline is built, so a change needs a
  // layout pass; updateAppearance() alone does not reshape the button.
  bool roundedLeft = true;
  bool roundedRight = true;
  platform::ui::Color fillColor = platform::ui::Color::whiteColor();
  platform::ui::Color fillColorSelected = platform::ui::Color::lightGray();
  platform::ui::Color contentColor = platform::ui::Color::darkGray();
  platform::ui::Color contentColorSelected = platform::ui::Color::black();
  // Without a value no outline is stroked, and lineWidth has no visible effect.
  std::optional<platform::ui::Color> borderColor;

  const std::shared_ptr<platform::ui::ShapeLayer>& borderLayer() const { return borderLayer_; }
  const std::shared_ptr<platform::ui::ImageView>& iconView() const { return iconView_; }
  const std::shared_ptr<platform::ui::Label>& textLabel() const { return textLabel_; }

  virtual void setUpSubviews();
  // Runs at the end of set-up and of each layout pass; call it after changing a colour to see the
  // change sooner.
  virtual void updateAppearance();

  void awakeFromNib() override;
  void prepareForInterfaceBuilder() override;
  void layoutSubviews() override;

 private:
  // The three parts are created in the constructor, so their accessors give objects even before
  // setUpSubviews() attaches them.
  std::shared_ptr<platform::ui::ShapeLayer> borderLayer_;
  std::shared_ptr<platform::ui::ImageView> iconView_;
  std::shared_ptr<platform::ui::Label> textLabel_;
};

}  // namespace sharedappkit
