#pragma once

// The layout pass of declarative widget views. The parent proposes a size,
// the child chooses its own and the parent places it by alignment; a stack
// first sizes its rigid children, least flexible first, each offered an
// equal share of what is left, then shares the rest equally among its
// flexible ones (spacers, colours, unbounded frames); a text shrinks, down to
// its minimum scale factor, until its one line fits the width and the height
// it is offered, and only then is cut.
//
// The pass yields a record of every node: its frame in widget points, the
// resolved font, the colours and the opacity that it is drawn with.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/TraitCollection.h"
#include "platform/widgets/View.h"
#include "platform/widgets/Widget.h"

namespace platform::widgets {

struct LayoutNode {
  int parent = -1;
  ViewNode::Kind kind = ViewNode::Kind::empty;
  // The component's name, or the kind's ("VStack", "Text", "frame", …).
  std::string name;
  ui::Rect frame;
  // What the parent offered (infinite where it offered nothing).
  ui::Size offered;
  // The node's own opacity modifier, and the product of every opacity from
  // the root down, each clamped to [0, 1]: what it is drawn with.
  double ownOpacity = 1;
  double opacity = 1;

  // Texts.
  std::string text;
  ui::Font font;  // at the size it is drawn, after shrinking
  double scale = 1;
  bool truncated = false;
  int lineLimit = 0;
  std::optional<NamedColor> foregroundColor;
  std::optional<NamedColor> underlineColor;
  std::optional<NamedColor> strikethroughColor;

  // Colours fill their frame; images draw at it.
  std::optional<NamedColor> fill;
  ui::ImagePtr image;

  // Clips.
  double cornerRadius = 0;
  RoundedCornerStyle cornerStyle = RoundedCornerStyle::circular;
};

struct LayoutRecord {
  ui::Size size;
  // Parents before their children, siblings in drawing order.
  std::vector<LayoutNode> nodes;

  // Every node of that name, in order.
  std::vector<const LayoutNode*> named(const std::string& name) const;
  // The nodes below `node`, in order.
  std::vector<const LayoutNode*> descendants(const LayoutNode& node) const;
  // Frames, fonts, scales, colours (name and value in `traits`) and
  // opacities as JSON.
  nlohmann::json toJson(const ui::TraitCollection& traits) const;
};

LayoutRecord layout(const ViewNode& root, ui::Size size, WidgetFamily family,
                    const ui::TextMeasurer& measurer);

std::string kindName(ViewNode::Kind kind);

}  // namespace platform::widgets
