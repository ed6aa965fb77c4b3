/*
 * Builds the view tree that the layout pass reads. Each factory or modifier fills a new `Data` and
 * freezes it behind a shared const pointer, so existing nodes stay unchanged and subtrees can be
 * shared between trees. Most modifiers wrap the node as the child of a new one, so the last call
 * is the outermost; underline and strikethrough copy the node instead. Stacks open up groups as
 * they are built.
 */
#include "platform/widgets/View.h"

#include <utility>

namespace platform::widgets {

// Allocates even for an empty node, because `data()` and `kind()` dereference without a check. A
// moved-from node has lost its pointer and must not be read.
ViewNode::ViewNode() : data_(std::make_shared<const Data>()) {}

ViewNode::ViewNode(Data data) : data_(std::make_shared<const Data>(std::move(data))) {}

namespace {
// A group's members, also when a component's body is a group, become the
// stack's own children.
std::vector<ViewNode> flatten(std::vector<ViewNode> children) {
  // For example, {A, Group{B, C}, Group{}} becomes {A, B, C}: order is kept and an empty group
  // leaves nothing.
  std::vector<ViewNode> out;
  for (ViewNode& child : children) {
    const ViewNode* inner = &child;
    // `component` stores exactly one child, so index 0 exists. When that child is a group, the
    // component node is dropped too and its name does not reach the stack.
    if (inner->kind() == ViewNode::Kind::component &&
        inner->data().children[0].kind() == ViewNode::Kind::group)
      inner = &inner->data().children[0];
    // Members are copied since their `Data` is const and may be shared; a copy only adds a
    // reference to each subtree. Any other child is moved in whole, including a component with a
    // different body.
    if (inner->kind() == ViewNode::Kind::group)
      out.insert(out.end(), inner->data().children.begin(), inner->data().children.end());
    else
      out.push_back(std::move(child));
  }
  return out;
}
}  // namespace

// The group stays closed here; a stack opens it when it receives it as a child.
ViewNode ViewNode::Group(std::vector<ViewNode> children) {
  Data d;
  d.kind = Kind::group;
  d.children = std::move(children);
  return ViewNode(std::move(d));
}

ViewNode ViewNode::ZStack(std::vector<ViewNode> children, Alignment alignment) {
  Data d;
  d.kind = Kind::zstack;
  d.children = flatten(std::move(children));
  d.alignment = alignment;
  return ViewNode(std::move(d));
}

ViewNode ViewNode::VStack(std::vector<ViewNode> children, HorizontalAlignment alignment,
                          double spacing) {
  Data d;
  d.kind = Kind::vstack;
  d.children = flatten(std::move(children));
  // Only the cross axis is set; the vertical part keeps its centre default.
  d.alignment.horizontal = alignment;
  d.spacing = spacing;
  return ViewNode(std::move(d));
}

ViewNode ViewNode::HStack(std::vector<ViewNode> children, VerticalAlignment alignment,
                          double spacing) {
  Data d;
  d.kind = Kind::hstack;
  d.children = flatten(std::move(children));
  // The mirror of `VStack`: here the horizontal part keeps its default.
  d.alignment.vertical = alignment;
  d.spacing = spacing;
  return ViewNode(std::move(d));
}

ViewNode ViewNode::Spacer() {
  Data d;
  d.kind = Kind::spacer;
  return ViewNode(std::move(d));
}

ViewNode ViewNode::Color(NamedColor color) {
  Data d;
  d.kind = Kind::color;
  d.color = std::move(color);
  return ViewNode(std::move(d));
}

ViewNode ViewNode::Image(ui::ImagePtr image) {
  Data d;
  d.kind = Kind::image;
  d.image = std::move(image);
  return ViewNode(std::move(d));
}

ViewNode ViewNode::Text(std::string text) {
  Data d;
  d.kind = Kind::text;
  d.text = std::move(text);
  return ViewNode(std::move(d));
}

// The name travels in `text`, the field that a text node uses for its string, so readers must look
// at the kind first.
ViewNode ViewNode::component(std::string name, ViewNode body) {
  Data d;
  d.kind = Kind::component;
  d.text = std::move(name);
  d.children = {std::move(body)};
  return ViewNode(std::move(d));
}

// Changes a copy of this node instead of wrapping it, so it must come before any wrapping
// modifier. After `font`, for instance, the colour would land on the environment node and not on
// the text.
ViewNode ViewNode::underline(NamedColor color) const {
  Data d = *data_;
  d.underlineColor = std::move(color);
  return ViewNode(std::move(d));
}

ViewNode ViewNode::strikethrough(NamedColor color) const {
  Data d = *data_;
  d.strikethroughColor = std::move(color);
  return ViewNode(std::move(d));
}

// `fill` runs before this returns, so the callers' lambdas may capture their parameters by
// reference and move out of them.
ViewNode ViewNode::wrap(Kind kind, const std::function<void(Data&)>& fill) const {
  Data d;
  d.kind = kind;
  d.children = {*this};
  fill(d);
  return ViewNode(std::move(d));
}

ViewNode ViewNode::frame(std::optional<double> width, std::optional<double> height,
                         Alignment alignment) const {
  // Positional: the four empty values are the minimum and maximum sizes, and must follow the field
  // order of `FrameSpec`.
  return frame(FrameSpec{width, height, {}, {}, {}, {}, alignment});
}

ViewNode ViewNode::frame(FrameSpec spec) const {
  return wrap(Kind::frame, [&](Data& d) { d.frame = spec; });
}

ViewNode ViewNode::padding(ui::EdgeInsets insets) const {
  return wrap(Kind::padding, [&](Data& d) { d.insets = insets; });
}

// Has two children, so it cannot use `wrap`. Position alone tells them apart: 0 is the background,
// 1 the content.
ViewNode ViewNode::background(ViewNode background, Alignment alignment) const {
  // The background is drawn first.
  Data d;
  d.kind = Kind::background;
  d.children = {std::move(background), *this};
  d.alignment = alignment;
  return ViewNode(std::move(d));
}

ViewNode ViewNode::clipShape(double cornerRadius, RoundedCornerStyle style) const {
  return wrap(Kind::clip, [&](Data& d) {
    d.cornerRadius = cornerRadius;
    d.cornerStyle = style;
  });
}

// Stored as given, even outside 0 to 1; clamping is left to the layout pass.
ViewNode ViewNode::opacity(double value) const {
  return wrap(Kind::opacity, [&](Data& d) { d.opacity = value; });
}

// Sets one field and leaves the others absent, so the new node carries no value for them.
ViewNode ViewNode::font(ui::Font font) const {
  EnvironmentChange change;
  change.font = std::move(font);
  return environment(std::move(change));
}

ViewNode ViewNode::foregroundColor(NamedColor color) const {
  EnvironmentChange change;
  change.foregroundColor = std::move(color);
  return environment(std::move(change));
}

ViewNode ViewNode::minimumScaleFactor(double factor) const {
  EnvironmentChange change;
  change.minimumScaleFactor = factor;
  return environment(std::move(change));
}

ViewNode ViewNode::lineLimit(int lines) const {
  EnvironmentChange change;
  change.lineLimit = lines;
  return environment(std::move(change));
}

ViewNode ViewNode::environment(EnvironmentChange change) const {
  return wrap(Kind::environment, [&](Data& d) { d.environment = std::move(change); });
}

}  // namespace platform::widgets
