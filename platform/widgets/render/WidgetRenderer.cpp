#include "platform/widgets/render/WidgetRenderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/render/Renderer.h"

namespace platform::widgets::render {

namespace {

// Where a text's label lies: a text that was not cut gets the room it was
// offered beside its own width, so that Pango's rounding at the shrunk size
// cannot cut it when drawing; a cut one keeps the offered width and ends in
// an ellipsis.
ui::Rect labelFrame(const LayoutNode& node) {
  ui::Rect frame = node.frame;
  if (!node.truncated && node.lineLimit == 1) {
    const double room = std::isfinite(node.offered.width) ? node.offered.width : 0;
    frame.size.width = std::max(frame.size.width, room) + 1;
  }
  return frame;
}

std::shared_ptr<ui::View> makeLabel(const LayoutNode& node, const ui::Rect& frame) {
  auto label = std::make_shared<ui::Label>(frame);
  ui::TextAttributes attributes;
  attributes.font = node.font;
  const ui::Color color = node.foregroundColor ? node.foregroundColor->color : ui::Color::label();
  attributes.foregroundColor = color;
  if (node.underlineColor) {
    attributes.underlineStyle = ui::UnderlineStyle::single;
    attributes.underlineColor = node.underlineColor->color;
  }
  if (node.strikethroughColor) {
    attributes.strikethroughStyle = ui::UnderlineStyle::single;
    attributes.strikethroughColor = node.strikethroughColor->color;
  }
  label->setFont(node.font);
  label->setTextColor(color);
  label->setAttributedText(ui::AttributedString(node.text, attributes));
  label->numberOfLines = node.lineLimit;
  label->lineBreakMode = ui::LineBreakMode::byTruncatingTail;
  // Drawn at the size the layout pass chose; the label keeps the figure.
  label->adjustsFontSizeToFitWidth = false;
  label->minimumScaleFactor = node.scale;
  return label;
}

// The frames of the views in widget points. A faded node's view wraps all
// that its nodes draw, with room for ink beyond the text lines, and masks
// to it, so that the renderer composites the fading in a layer that size
// rather than one as large as the widget.
std::vector<ui::Rect> viewFrames(const LayoutRecord& record) {
  std::vector<ui::Rect> frames;
  frames.reserve(record.nodes.size());
  for (const LayoutNode& node : record.nodes)
    frames.push_back(node.kind == ViewNode::Kind::text ? labelFrame(node) : node.frame);
  constexpr double kInkRoom = 4;
  for (size_t i = record.nodes.size(); i-- > 0;) {
    if (record.nodes[i].kind != ViewNode::Kind::opacity) continue;
    ui::Rect extent = frames[i];
    for (const LayoutNode* d : record.descendants(record.nodes[i]))
      extent = extent.unionWith(frames[static_cast<size_t>(d - record.nodes.data())]);
    frames[i] = extent.insetBy(-kInkRoom, -kInkRoom);
  }
  return frames;
}

}  // namespace

std::shared_ptr<ui::View> makeViewTree(const LayoutRecord& record) {
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, record.size.width, record.size.height});
  const std::vector<ui::Rect> frames = viewFrames(record);
  std::vector<std::shared_ptr<ui::View>> views;
  views.reserve(record.nodes.size());
  for (size_t i = 0; i < record.nodes.size(); ++i) {
    const LayoutNode& node = record.nodes[i];
    const ui::Point parentOrigin =
        node.parent < 0 ? ui::Point{0, 0} : frames[static_cast<size_t>(node.parent)].origin;
    const ui::Rect frame = frames[i].offsetBy(-parentOrigin.x, -parentOrigin.y);
    std::shared_ptr<ui::View> view;
    switch (node.kind) {
      case ViewNode::Kind::text:
        view = makeLabel(node, frame);
        break;
      case ViewNode::Kind::image: {
        auto image = std::make_shared<ui::ImageView>(node.image);
        image->setFrame(frame);
        image->contentMode = ui::ContentMode::center;
        view = image;
        break;
      }
      default:
        view = std::make_shared<ui::View>(frame);
        break;
    }
    if (node.kind == ViewNode::Kind::color && node.fill) view->setBackgroundColor(node.fill->color);
    if (node.kind == ViewNode::Kind::clip) {
      view->layer()->setCornerRadius(node.cornerRadius);
      view->layer()->cornerCurve = node.cornerStyle == RoundedCornerStyle::continuous
                                       ? ui::CornerCurve::continuous
                                       : ui::CornerCurve::circular;
      view->layer()->setMasksToBounds(true);
    }
    if (node.kind == ViewNode::Kind::opacity) {
      view->layer()->setMasksToBounds(true);
      view->setAlpha(std::clamp(node.ownOpacity, 0.0, 1.0));
      // Nothing of it is drawn at all at 0 or less.
      view->setHidden(node.ownOpacity <= 0);
    }
    (node.parent < 0 ? root : views[static_cast<size_t>(node.parent)])->addSubview(view);
    views.push_back(view);
  }
  return root;
}

Result<void> writePng(const LayoutRecord& record, const std::filesystem::path& file,
                      ui::UserInterfaceStyle style, double scale) {
  auto root = makeViewTree(record);
  return ui::render::Renderer::writePng(*root, file.string(), {style, scale});
}

}  // namespace platform::widgets::render
