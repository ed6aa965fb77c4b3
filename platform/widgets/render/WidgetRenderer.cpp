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

std::shared_ptr<ui::View> makeLabel(const LayoutNode& node, ui::Rect frame) {
  // Drawn at the size the layout pass chose. A text that was not cut gets
  // the room it was offered beside its own width, so that Pango's rounding
  // at the shrunk size cannot cut it when drawing; a cut one keeps the
  // offered width and ends in an ellipsis.
  if (!node.truncated && node.lineLimit == 1) {
    const double room = std::isfinite(node.offered.width) ? node.offered.width : 0;
    frame.size.width = std::max(frame.size.width, room) + 1;
  }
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
  // The scale is applied already; the label only keeps the figure.
  label->adjustsFontSizeToFitWidth = false;
  label->minimumScaleFactor = node.scale;
  return label;
}

}  // namespace

std::shared_ptr<ui::View> makeViewTree(const LayoutRecord& record) {
  auto root = std::make_shared<ui::View>(ui::Rect{0, 0, record.size.width, record.size.height});
  std::vector<std::shared_ptr<ui::View>> views;
  views.reserve(record.nodes.size());
  for (const LayoutNode& node : record.nodes) {
    const ui::Point parentOrigin =
        node.parent < 0 ? ui::Point{0, 0}
                        : record.nodes[static_cast<size_t>(node.parent)].frame.origin;
    const ui::Rect frame{node.frame.origin.x - parentOrigin.x, node.frame.origin.y - parentOrigin.y,
                         node.frame.size.width, node.frame.size.height};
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
