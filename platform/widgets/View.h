#pragma once

// Declarative widget views: immutable value nodes (stacks, spacers, colours,
// images, texts) wrapped by modifiers (frames, padding, backgrounds, clips,
// opacity and the environment values that texts read). A view struct of a
// widget makes its body out of these; `component` names a struct's body in
// the layout record.

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

namespace platform::widgets {

inline constexpr double infinity = std::numeric_limits<double>::infinity();
// The spacing a stack uses when none is given.
inline constexpr double kDefaultStackSpacing = 8;

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::center;

  static constexpr Alignment center() { return {}; }
  static constexpr Alignment leading() { return {HorizontalAlignment::leading}; }
  static constexpr Alignment trailing() { return {HorizontalAlignment::trailing}; }
  static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
  bool operator==(const Alignment&) const = default;
};

// A colour with the name it was looked up by (empty for literal colours),
// so that layout records can say which named colour a node uses.
struct NamedColor {
  std::string name;
  ui::Color color;
};

enum class RoundedCornerStyle { circular, continuous };

struct FrameSpec {
  std::optional<double> width, height;
  std::optional<double> minWidth, maxWidth, minHeight, maxHeight;
  Alignment alignment;

  // At most these sizes (`infinity` for all that is offered).
  static FrameSpec maximum(std::optional<double> maxWidth, std::optional<double> maxHeight,
                           Alignment alignment) {
    FrameSpec spec;
    spec.maxWidth = maxWidth;
    spec.maxHeight = maxHeight;
    spec.alignment = alignment;
    return spec;
  }
};

struct EnvironmentChange {
  std::optional<ui::Font> font;
  std::optional<NamedColor> foregroundColor;
  std::optional<double> minimumScaleFactor;
  // 0 for no limit.
  std::optional<int> lineLimit;
};

class ViewNode {
 public:
  enum class Kind {
    empty,
    zstack,
    vstack,
    hstack,
    spacer,
    color,
    image,
    text,
    frame,
    padding,
    background,
    clip,
    opacity,
    environment,
    component,
    // Views without a stack of their own: a stack takes them in as its own
    // children.
    group
  };

  struct Data {
    Kind kind = Kind::empty;
    std::vector<ViewNode> children;
    Alignment alignment;
    double spacing = kDefaultStackSpacing;
    std::optional<NamedColor> color;  // the colour node's fill
    ui::ImagePtr image;
    std::string text;  // the text, or the component's name
    std::optional<NamedColor> underlineColor;
    std::optional<NamedColor> strikethroughColor;
    FrameSpec frame;
    ui::EdgeInsets insets;
    double cornerRadius = 0;
    RoundedCornerStyle cornerStyle = RoundedCornerStyle::circular;
    double opacity = 1;
    EnvironmentChange environment;
  };

  ViewNode();

  static ViewNode ZStack(std::vector<ViewNode> children, Alignment alignment = {});
  static ViewNode VStack(std::vector<ViewNode> children,
                         HorizontalAlignment alignment = HorizontalAlignment::center,
                         double spacing = kDefaultStackSpacing);
  static ViewNode HStack(std::vector<ViewNode> children,
                         VerticalAlignment alignment = VerticalAlignment::center,
                         double spacing = kDefaultStackSpacing);
  static ViewNode Spacer();
  // Fills what it is offered.
  static ViewNode Color(NamedColor color);
  // At its own size in points; a null image is an empty one.
  static ViewNode Image(ui::ImagePtr image);
  static ViewNode Text(std::string text);
  // A view struct's body, named for the layout record.
  static ViewNode component(std::string name, ViewNode body);
  static ViewNode Group(std::vector<ViewNode> children);

  // Text only: the lines drawn under and through the text.
  ViewNode underline(NamedColor color) const;
  ViewNode strikethrough(NamedColor color) const;

  ViewNode frame(std::optional<double> width, std::optional<double> height,
                 Alignment alignment = {}) const;
  ViewNode frame(FrameSpec spec) const;
  ViewNode padding(ui::EdgeInsets insets) const;
  ViewNode background(ViewNode background, Alignment alignment = {}) const;
  ViewNode clipShape(double cornerRadius, RoundedCornerStyle style) const;
  ViewNode opacity(double value) const;
  ViewNode font(ui::Font font) const;
  ViewNode foregroundColor(NamedColor color) const;
  ViewNode minimumScaleFactor(double factor) const;
  ViewNode lineLimit(int lines) const;
  ViewNode environment(EnvironmentChange change) const;

  const Data& data() const { return *data_; }
  Kind kind() const { return data_->kind; }

 private:
  explicit ViewNode(Data data);
  ViewNode wrap(Kind kind, const std::function<void(Data&)>& fill) const;
  std::shared_ptr<const Data> data_;
};

// Anything with a `body()` that gives a ViewNode and a static `name`.
template <typename View>
ViewNode compose(const View& view) {
  return ViewNode::component(View::name, view.body());
}

}  // namespace platform::widgets
