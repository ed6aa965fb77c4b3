#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Path.h"
#include "platform/ui/Value.h"

namespace platform::ui {

class View;

namespace detail {
class AnimationRun;
}

enum class CornerCurve { circular, continuous };

// A retained layer: geometry, appearance, sublayers and the animations added
// to it. Colours are stored resolved (as the platform's CGColor), so a layer
// colour does not follow trait changes unless its owner sets it again.
class Layer : public std::enable_shared_from_this<Layer> {
 public:
  Layer();
  virtual ~Layer();
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  virtual std::string className() const { return "Layer"; }

  // Geometry. The anchor point is the centre.
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point position() const { return position_; }
  void setPosition(Point position);
  AffineTransform affineTransform() const { return transform_; }
  void setAffineTransform(const AffineTransform& transform);
  Rect frame() const;
  void setFrame(const Rect& frame);
  double zPosition = 0;

  // Appearance.
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> color);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  unsigned maskedCorners = allCorners;
  CornerCurve cornerCurve = CornerCurve::circular;
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  std::optional<Color> borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<Color> color);
  std::optional<Color> shadowColor() const { return shadowColor_; }
  void setShadowColor(std::optional<Color> color);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);
  Size shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(Size offset);
  double shadowRadius() const { return shadowRadius_; }
  void setShadowRadius(double radius);
  std::optional<Path> shadowPath;
  bool masksToBounds() const { return masksToBounds_; }
  void setMasksToBounds(bool masks) { masksToBounds_ = masks; }
  double opacity() const { return opacity_; }
  void setOpacity(double opacity);
  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  bool allowsEdgeAntialiasing = false;
  ImagePtr contents() const { return contents_; }
  void setContents(ImagePtr image);
  std::string name;

  // The mask's alpha limits what this layer shows.
  std::shared_ptr<Layer> mask() const { return mask_; }
  void setMask(std::shared_ptr<Layer> mask);

  // Sublayers, back to front. Adding a layer that is already a sublayer
  // moves it to the top.
  const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
  void addSublayer(std::shared_ptr<Layer> layer);
  void insertSublayer(std::shared_ptr<Layer> layer, size_t index);
  void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
  void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
  void removeFromSuperlayer();
  Layer* superlayer() const { return superlayer_; }

  void setNeedsDisplay() { needsDisplay_ = true; }
  bool needsDisplay() const { return needsDisplay_; }
  void clearNeedsDisplay() { needsDisplay_ = false; }

  // Animations. Adding under a key in use replaces (and stops) the old one.
  void add(const Animation& animation, const std::string& key);
  void removeAnimation(const std::string& key);
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;
  std::shared_ptr<const Animation> animation(const std::string& key) const;

  // Absent until the layer has been through one end-of-turn pass in a
  // window; after that the model layer itself, whose values are final
  // because nothing interpolates.
  const Layer* presentation() const { return committed_ ? this : nullptr; }
  void markCommitted() { committed_ = true; }

  // The value behind an animatable key path ("opacity", "path",
  // "transform.scale", …); none for an unknown path.
  virtual Value valueForKeyPath(const std::string& keyPath) const;

  // The view whose backing layer this is, if any.
  View* owningView() const { return owningView_; }

  // Used by views and view animations.
  void setOwningView(View* view) { owningView_ = view; }
  void setBoundsRaw(const Rect& r) { bounds_ = r; }
  void setPositionRaw(Point p) { position_ = p; }
  void setTransformRaw(const AffineTransform& t) { transform_ = t; }
  void setOpacityRaw(double o) { opacity_ = o; }
  void setHiddenRaw(bool h) { hidden_ = h; }
  void setBackgroundColorRaw(std::optional<Color> c) { backgroundColor_ = std::move(c); }
  void attachRun(const std::string& key, std::shared_ptr<Animation> animation,
                 std::shared_ptr<detail::AnimationRun> run);
  // Drops the entries of `run`; a run that finished keeps the animations
  // that are not removed on completion.
  void detachRun(const detail::AnimationRun* run, bool finished);

 protected:
  // Records a write in the open animation block and ties this layer to it.
  void noteChange(const std::string& property, Value oldValue, Value newValue,
                  const std::string& animationKey);

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<Animation> animation;
    std::shared_ptr<detail::AnimationRun> run;
  };
  void removeEntryAt(size_t index, bool finished);

  Rect bounds_;
  Point position_;
  AffineTransform transform_;
  std::optional<Color> backgroundColor_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  std::optional<Color> borderColor_ = Color::black();
  std::optional<Color> shadowColor_ = Color::black();
  double shadowOpacity_ = 0;
  Size shadowOffset_{0, -3};
  double shadowRadius_ = 3;
  bool masksToBounds_ = false;
  double opacity_ = 1;
  bool hidden_ = false;
  ImagePtr contents_;
  std::shared_ptr<Layer> mask_;
  std::vector<std::shared_ptr<Layer>> sublayers_;
  Layer* superlayer_ = nullptr;
  View* owningView_ = nullptr;
  bool needsDisplay_ = false;
  bool committed_ = false;
  std::vector<Entry> animations_;
};

// Colours between stops spread evenly when `locations` is empty. Points are
// in the unit square, (0, 0) at the top left.
class GradientLayer : public Layer {
 public:
  std::string className() const override { return "GradientLayer"; }
  std::vector<Color> colors;
  std::vector<double> locations;
  Point startPoint{0.5, 0};
  Point endPoint{0.5, 1};
  Value valueForKeyPath(const std::string& keyPath) const override;
};

class ShapeLayer : public Layer {
 public:
  std::string className() const override { return "ShapeLayer"; }
  std::optional<Path> path() const { return path_; }
  void setPath(std::optional<Path> path);
  std::optional<Color> fillColor = Color::black();
  std::optional<Color> strokeColor;
  double lineWidth = 1;
  LineCap lineCap = LineCap::butt;
  FillRule fillRule = FillRule::nonZero;
  double strokeStart() const { return strokeStart_; }
  void setStrokeStart(double v);
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double v);
  Value valueForKeyPath(const std::string& keyPath) const override;

 private:
  std::optional<Path> path_;
  double strokeStart_ = 0;
  double strokeEnd_ = 1;
};

class Player;

// Stands where video would play: its frame, its gravity and its player.
class PlayerLayer : public Layer {
 public:
  std::string className() const override { return "PlayerLayer"; }
  std::string videoGravity = "resizeAspect";
  std::shared_ptr<Player> player;
};

}  // namespace platform::ui
