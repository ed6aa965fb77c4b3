/*
 * Sizes and positions a tree of view nodes and records the outcome as a flat list. Proposals
 * travel down the tree, chosen sizes come back up, and inherited settings go down beside the
 * proposals. layout() sizes the root, centres it, then places it; sizing and placing both go
 * through Pass::arrange(), so a node placed with the proposal it was sized with gets the same size
 * again. Nodes are recorded parent first, and the queries on the finished record depend on that
 * order.
 */
#include "platform/widgets/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <tuple>

namespace platform::widgets {

namespace {

using Kind = ViewNode::Kind;

// A missing dimension means no offer was made and asks for the node's ideal size. That differs
// from zero, which asks how small the node can get.
struct Proposal {
  std::optional<double> width, height;
};

enum class Axis { horizontal, vertical };

// Settings inherited from the ancestors. arrange() changes only the copy meant for the children,
// so a modifier never affects its siblings.
struct Env {
  ui::Font font = ui::Font::systemFont(17);
  std::optional<NamedColor> foregroundColor;
  double minimumScaleFactor = 1;
  int lineLimit = 0;
  WidgetFamily family = WidgetFamily::systemSmall;
  // The stack a spacer sits in directly.
  std::optional<Axis> stackAxis;
};

struct TextFit {
  ui::Size size;
  double scale = 1;
  bool truncated = false;
};

// The proposal is kept with the frame so that place() can repeat the child's arrangement under the
// same offer.
struct ChildPlacement {
  Proposal proposal;
  ui::Rect frame;  // relative to the parent's origin
};

// children[i] describes the node's own children[i]; place() pairs the two by index, so every case
// in arrange() must append in that order.
struct Placement {
  ui::Size size;
  Env childEnv;
  std::vector<ChildPlacement> children;
};

// No offer becomes infinity and a negative one zero, so callers can compare against it directly.
double clampProposal(std::optional<double> value) {
  return value ? std::max(0.0, *value) : infinity;
}

// The offset is negative when the inner length is larger: 120 centred in 100 starts at -10 and
// overhangs equally on both sides.
double alignedOffset(HorizontalAlignment a, double outer, double inner) {
  switch (a) {
    case HorizontalAlignment::leading:
      return 0;
    case HorizontalAlignment::center:
      return (outer - inner) / 2;
    case HorizontalAlignment::trailing:
      return outer - inner;
  }
  return 0;
}

double alignedOffset(VerticalAlignment a, double outer, double inner) {
  switch (a) {
    case VerticalAlignment::top:
      return 0;
    case VerticalAlignment::center:
      return (outer - inner) / 2;
    case VerticalAlignment::bottom:
      return outer - inner;
  }
  return 0;
}

ui::Rect aligned(Alignment alignment, ui::Size outer, ui::Size inner) {
  return {alignedOffset(alignment.horizontal, outer.width, inner.width),
          alignedOffset(alignment.vertical, outer.height, inner.height), inner.width, inner.height};
}

double along(Axis axis, ui::Size s) { return axis == Axis::vertical ? s.height : s.width; }
double across(Axis axis, ui::Size s) { return axis == Axis::vertical ? s.width : s.height; }

// Whether a node takes whatever it is offered along `axis`.
bool isFlexible(const ViewNode& node, Axis axis) {
  const auto& d = node.data();
  switch (d.kind) {
    case Kind::spacer:
    case Kind::color:
      return true;
    case Kind::frame: {
      const auto fixed = axis == Axis::vertical ? d.frame.height : d.frame.width;
      const auto max = axis == Axis::vertical ? d.frame.maxHeight : d.frame.maxWidth;
      // A fixed length settles the question before the maximum or the child is looked at.
      if (fixed) return false;
      // Only an infinite maximum makes a frame flexible; a finite one counts as rigid whatever the
      // child is.
      if (max) return std::isinf(*max);
      return isFlexible(d.children[0], axis);
    }
    case Kind::background:
      // The second child is the content and alone decides the size, so a colour used as the
      // background does not make the node flexible.
      return isFlexible(d.children[1], axis);
    case Kind::zstack:
    case Kind::vstack:
    case Kind::hstack:
    case Kind::padding:
    case Kind::clip:
    case Kind::opacity:
    case Kind::environment:
    case Kind::component:
    case Kind::group:
      // One flexible child is enough; a container without children is rigid.
      return std::any_of(d.children.begin(), d.children.end(),
                         [&](const ViewNode& c) { return isFlexible(c, axis); });
    case Kind::empty:
    case Kind::image:
    case Kind::text:
      return false;
  }
  return false;
}

// Serves a single layout() call. It holds the measurer by reference, so the measurer must outlive
// it, and the caches assume that equal text and font fields measure the same throughout.
class Pass {
 public:
  explicit Pass(const ui::TextMeasurer& measurer) : measurer_(measurer) {}

  // A stack sizes its children several times over (flexibility, then the
  // share), so a pass asks for the same texts again and again; real fonts
  // make each answer costly.
  double textWidth(const std::string& text, const ui::Font& font) {
    // Fonts that differ in a property not listed here would share an entry, so a new one that
    // affects measuring has to join both keys.
    const auto key =
        std::make_tuple(text, font.family, font.pointSize, static_cast<int>(font.weight),
                        static_cast<int>(font.design), font.italic);
    auto it = widths_.find(key);
    if (it == widths_.end()) it = widths_.emplace(key, measurer_.width(text, font)).first;
    return it->second;
  }
  double lineHeight(const ui::Font& font) {
    // The empty string only fills the text slot, so that both caches can use one key type.
    const auto key =
        std::make_tuple(std::string(), font.family, font.pointSize, static_cast<int>(font.weight),
                        static_cast<int>(font.design), font.italic);
    auto it = heights_.find(key);
    if (it == heights_.end()) it = heights_.emplace(key, measurer_.lineHeight(font)).first;
    return it->second;
  }

  // Runs the whole arrangement of the subtree and drops all but the size.
  ui::Size size(const ViewNode& node, const Proposal& p, const Env& env) {
    return arrange(node, p, env).size;
  }

  // Records the node, then its children in depth-first order. The proposal must be the one the
  // node was sized with, or its recorded size will not match the space its parent gave it.
  void place(const ViewNode& node, ui::Point origin, const Proposal& p, const Env& env, int parent,
             double opacity, LayoutRecord& out) {
    const auto& d = node.data();
    Placement placement = arrange(node, p, env);
    LayoutNode rec;
    rec.parent = parent;
    rec.kind = d.kind;
    rec.name = d.kind == Kind::component ? d.text : kindName(d.kind);
    rec.frame = ui::Rect{origin, placement.size};
    rec.offered = {clampProposal(p.width), clampProposal(p.height)};
    if (d.kind == Kind::opacity) {
      // The raw value is recorded, while the inherited product uses it clamped: 0.5 inside 0.5
      // gives 0.25, and 1.5 counts as 1.
      rec.ownOpacity = d.opacity;
      opacity *= std::clamp(d.opacity, 0.0, 1.0);
    }
    rec.opacity = opacity;
    if (d.kind == Kind::text) {
      // arrange() returned only the text's size, so the fit is worked out again for its scale and
      // truncation.
      const TextFit fit = fitText(d, p, env);
      rec.text = d.text;
      rec.font = env.font.withSize(env.font.pointSize * fit.scale);
      rec.scale = fit.scale;
      rec.truncated = fit.truncated;
      rec.lineLimit = env.lineLimit;
      rec.foregroundColor = env.foregroundColor;
      rec.underlineColor = d.underlineColor;
      rec.strikethroughColor = d.strikethroughColor;
    } else if (d.kind == Kind::color) {
      rec.fill = d.color;
    } else if (d.kind == Kind::image) {
      rec.image = d.image;
    } else if (d.kind == Kind::clip) {
      rec.cornerRadius = d.cornerRadius;
      rec.cornerStyle = d.cornerStyle;
    }
    out.nodes.push_back(std::move(rec));
    // An index rather than a reference, because the recursive calls append to the same vector and
    // may move its elements.
    const int index = static_cast<int>(out.nodes.size()) - 1;
    for (size_t i = 0; i < placement.children.size(); ++i) {
      const ChildPlacement& c = placement.children[i];
      // Child frames are relative to this node; adding its origin gives every record coordinates
      // in the space of the whole layout.
      place(d.children[i], {origin.x + c.frame.origin.x, origin.y + c.frame.origin.y}, c.proposal,
            placement.childEnv, index, opacity, out);
    }
  }

 private:
  // Only text limited to one line is shrunk and can be marked truncated. Any other limit leaves
  // wrapping to the measurer at full font size. Empty text skips measuring altogether.
  TextFit fitText(const ViewNode::Data& d, const Proposal& p, const Env& env) {
    if (d.text.empty()) return {};
    const ui::Font& font = env.font;
    const double natural = textWidth(d.text, font);
    const double line = lineHeight(font);
    const double pw = clampProposal(p.width), ph = clampProposal(p.height);
    if (env.lineLimit != 1) {
      // Gives the measurer a finite width even when there is no limit.
      const double width = std::isinf(pw) ? std::numeric_limits<double>::max() : pw;
      return {measurer_.boundingSize(d.text, font, width, env.lineLimit), 1, false};
    }
    double scale = 1;
    if (natural > pw || line > ph) {
      // The tighter dimension wins: text 120 wide and 20 high offered 90 by 40 gives min(0.75, 2)
      // = 0.75. A minimum factor of 0.8 then lifts it to 0.8. The zero checks avoid dividing by an
      // empty measurement.
      scale = std::min(natural > 0 ? pw / natural : 1.0, line > 0 ? ph / line : 1.0);
      scale = std::clamp(scale, std::clamp(env.minimumScaleFactor, 0.0, 1.0), 1.0);
    }
    // Real fonts do not scale linearly (hinting rounds advances), so the
    // shrunk text is measured again at its size until it fits.
    const double minimum = std::clamp(env.minimumScaleFactor, 0.0, 1.0);
    double width = scale == 1 ? natural : textWidth(d.text, font.withSize(font.pointSize * scale));
    // At most four corrections, ending early at the minimum. If scale 0.75 still measures 92
    // against an offer of 90, the next try is 0.75 * 90 / 92, about 0.734.
    for (int round = 0; round < 4 && width > pw && scale > minimum && width > 0; ++round) {
      scale = std::max(minimum, scale * pw / width);
      width = textWidth(d.text, font.withSize(font.pointSize * scale));
    }
    const double height = scale == 1 ? line : lineHeight(font.withSize(font.pointSize * scale));
    TextFit fit{{width, height}, scale, false};
    // Within a rounding error of the offer still fits.
    if (fit.size.width > pw + 1e-9) {
      // Text that is still too wide reports just the offered width, so 96 in 90 becomes 90; the
      // height is left as measured.
      fit.size.width = pw;
      fit.truncated = true;
    }
    return fit;
  }

  // The one place that decides a node's size and its children's frames. Apart from filling the
  // text caches it has no side effects, which lets sizing and placing call it repeatedly.
  Placement arrange(const ViewNode& node, const Proposal& p, const Env& env) {
    const auto& d = node.data();
    Placement out;
    out.childEnv = env;
    // Cleared by default, so a spacer inside padding or a frame does not act as a direct member of
    // the stack outside. Stacks set it anew, and the pass-through modifiers hand it on.
    out.childEnv.stackAxis.reset();
    switch (d.kind) {
      case Kind::empty:
        return out;
      case Kind::spacer: {
        const double w = p.width.value_or(0), h = p.height.value_or(0);
        // Outside a stack a spacer fills both dimensions. Inside one it takes length along the
        // axis only, since any thickness would widen the stack. Without an offer its length is 0.
        if (!env.stackAxis)
          out.size = {w, h};
        else if (*env.stackAxis == Axis::vertical)
          out.size = {0, std::max(0.0, h)};
        else
          out.size = {std::max(0.0, w), 0};
        return out;
      }
      case Kind::color:
        // 10 is the ideal length in a dimension that has no offer.
        out.size = {std::max(0.0, p.width.value_or(10)), std::max(0.0, p.height.value_or(10))};
        return out;
      case Kind::image:
        if (d.image) out.size = d.image->size();
        return out;
      case Kind::text:
        out.size = fitText(d, p, env).size;
        return out;
      case Kind::environment: {
        const auto& e = d.environment;
        // Only settings that are present override the inherited ones.
        if (e.font) out.childEnv.font = *e.font;
        if (e.foregroundColor) out.childEnv.foregroundColor = e.foregroundColor;
        if (e.minimumScaleFactor) out.childEnv.minimumScaleFactor = *e.minimumScaleFactor;
        if (e.lineLimit) out.childEnv.lineLimit = *e.lineLimit;
        // An environment modifier is not a container, so a spacer below it still belongs to the
        // enclosing stack.
        out.childEnv.stackAxis = env.stackAxis;
        return passThrough(d, p, std::move(out));
      }
      case Kind::component:
      case Kind::clip:
      case Kind::opacity:
        out.childEnv.stackAxis = env.stackAxis;
        return passThrough(d, p, std::move(out));
      case Kind::padding: {
        const ui::EdgeInsets& in = d.insets;
        // No offer stays no offer, so the child still reports its ideal size. An offer of 100 with
        // 16 on each side becomes 68.
        auto shrink = [](std::optional<double> v, double by) -> std::optional<double> {
          if (!v) return v;
          return std::max(0.0, *v - by);
        };
        const Proposal inner{shrink(p.width, in.left + in.right),
                             shrink(p.height, in.top + in.bottom)};
        const ui::Size s = size(d.children[0], inner, out.childEnv);
        // The insets are added back in full, so the result can exceed the offer: 16 + 16 around a
        // child of width 0 is 32 even when 20 was offered.
        out.size = {s.width + in.left + in.right, s.height + in.top + in.bottom};
        out.children.push_back({inner, {in.left, in.top, s.width, s.height}});
        return out;
      }
      case Kind::frame:
        return arrangeFrame(d, p, std::move(out));
      case Kind::background: {
        // The content is sized first against the full offer, then the background is offered
        // exactly that size. A background that comes out larger overhangs by its alignment without
        // enlarging the node.
        const ui::Size s = size(d.children[1], p, out.childEnv);
        const Proposal exact{s.width, s.height};
        const ui::Size b = size(d.children[0], exact, out.childEnv);
        out.size = s;
        out.children.push_back({exact, aligned(d.alignment, s, b)});
        out.children.push_back({p, {0, 0, s.width, s.height}});
        return out;
      }
      case Kind::zstack: {
        std::vector<ui::Size> sizes;
        for (const ViewNode& child : d.children) {
          sizes.push_back(size(child, p, out.childEnv));
          out.size.width = std::max(out.size.width, sizes.back().width);
          out.size.height = std::max(out.size.height, sizes.back().height);
        }
        // Alignment needs the final size, which is known only once every child has been measured,
        // hence the second loop.
        for (const ui::Size& s : sizes)
          out.children.push_back({p, aligned(d.alignment, out.size, s)});
        return out;
      }
      case Kind::vstack:
      // A group that reaches layout as a node of its own is stacked vertically.
      case Kind::group:
        return arrangeStack(d, p, Axis::vertical, std::move(out));
      case Kind::hstack:
        return arrangeStack(d, p, Axis::horizontal, std::move(out));
    }
    return out;
  }

  // For modifiers that leave geometry alone: the single child gets the same offer and its size
  // becomes the node's. childEnv must be complete before the call, because the child is measured
  // with it here.
  Placement passThrough(const ViewNode::Data& d, const Proposal& p, Placement out) {
    out.size = size(d.children[0], p, out.childEnv);
    out.children.push_back({p, {0, 0, out.size.width, out.size.height}});
    return out;
  }

  Placement arrangeFrame(const ViewNode::Data& d, const Proposal& p, Placement out) {
    const FrameSpec& f = d.frame;
    // What the child is offered. A fixed length replaces the proposal; otherwise the proposal is
    // held within the limits, so 200 under a maximum of 100 becomes 100. Without a proposal the
    // limits are not turned into one.
    auto offer = [](std::optional<double> fixed, std::optional<double> min,
                    std::optional<double> max, std::optional<double> proposed) {
      if (fixed) return fixed;
      if (proposed && min) proposed = std::max(*min, *proposed);
      if (proposed && max) proposed = std::min(*max, *proposed);
      return proposed;
    };
    // What the frame itself takes. With only a minimum of 50, a child of 80 offered 60 gives 60.
    // With only a maximum of 100, a child of 40 offered 200 gives 100, and an infinite maximum
    // takes the whole 200. Without a proposal the child's length is just held within the limits.
    auto choose = [](std::optional<double> fixed, std::optional<double> min,
                     std::optional<double> max, std::optional<double> proposed, double child) {
      if (fixed) return *fixed;
      double r = child;
      if (min) r = std::max(*min, std::min(r, proposed.value_or(r)));
      if (max) r = std::min(*max, std::max(r, proposed.value_or(r)));
      return r;
    };
    const Proposal inner{offer(f.width, f.minWidth, f.maxWidth, p.width),
                         offer(f.height, f.minHeight, f.maxHeight, p.height)};
    const ui::Size s = size(d.children[0], inner, out.childEnv);
    out.size = {choose(f.width, f.minWidth, f.maxWidth, p.width, s.width),
                choose(f.height, f.minHeight, f.maxHeight, p.height, s.height)};
    // The child keeps its own size, so one larger than the frame overhangs according to the
    // alignment.
    out.children.push_back({inner, aligned(f.alignment, out.size, s)});
    return out;
  }

  // Shares the offered length among the children: rigid ones choose first, and flexible ones split
  // what is left. The cross dimension is offered to every child unchanged.
  Placement arrangeStack(const ViewNode::Data& d, const Proposal& p, Axis axis, Placement out) {
    out.childEnv.stackAxis = axis;
    const Env& env = out.childEnv;
    const size_t n = d.children.size();
    const std::optional<double> offered = axis == Axis::vertical ? p.height : p.width;
    auto propose = [&](std::optional<double> a) {
      return axis == Axis::vertical ? Proposal{p.width, a} : Proposal{a, p.height};
    };
    const double spacing = n > 1 ? d.spacing * static_cast<double>(n - 1) : 0;
    std::vector<std::optional<double>> offers(n);
    std::vector<ui::Size> sizes(n);
    // Every child takes its ideal length. The offers stay empty, so placing repeats the same
    // request.
    if (!offered) {
      for (size_t i = 0; i < n; ++i) sizes[i] = size(d.children[i], propose(std::nullopt), env);
    } else {
      // Spacing is set aside before any child is asked; three children with spacing 8 lose 16 of
      // the offer.
      double remaining = std::max(0.0, *offered - spacing);
      std::vector<size_t> rigid, flexible;
      for (size_t i = 0; i < n; ++i)
        (isFlexible(d.children[i], axis) ? flexible : rigid).push_back(i);
      // Least flexible first, as the framework does, so that what can give
      // way is asked last.
      std::vector<double> flexibility(n, 0);
      // How much a child can give way: its ideal length less its length when offered zero. A fixed
      // frame of 40 scores 0, while one-line text 120 wide that can be truncated to nothing scores
      // 120.
      for (size_t i : rigid)
        flexibility[i] = along(axis, size(d.children[i], propose(std::nullopt), env)) -
                         along(axis, size(d.children[i], propose(0.0), env));
      // Stable, so children that give way equally are asked in their written order.
      std::stable_sort(rigid.begin(), rigid.end(),
                       [&](size_t a, size_t b) { return flexibility[a] < flexibility[b]; });
      for (size_t k = 0; k < rigid.size(); ++k) {
        const size_t i = rigid[k];
        // An equal share among the rigid children still waiting. With 100 left for two, the first
        // is offered 50; if it takes 20, the second is offered 80.
        offers[i] = remaining / static_cast<double>(rigid.size() - k);
        sizes[i] = size(d.children[i], propose(offers[i]), env);
        // A child may take more than its share; later ones are then offered zero rather than a
        // negative length.
        remaining = std::max(0.0, remaining - along(axis, sizes[i]));
      }
      for (size_t i : flexible) {
        // remaining is not reduced in this loop, so each flexible child gets the same share: 60
        // left for two spacers is 30 each.
        offers[i] = remaining / static_cast<double>(flexible.size());
        sizes[i] = size(d.children[i], propose(offers[i]), env);
      }
    }
    double length = spacing, thickness = 0;
    // The stack's size is the sum of what the children took, not the offer, so it can end up
    // shorter or longer than offered.
    for (const ui::Size& s : sizes) {
      length += along(axis, s);
      thickness = std::max(thickness, across(axis, s));
    }
    out.size = axis == Axis::vertical ? ui::Size{thickness, length} : ui::Size{length, thickness};
    double position = 0;
    for (size_t i = 0; i < n; ++i) {
      const ui::Size s = sizes[i];
      ui::Rect frame;
      if (axis == Axis::vertical)
        frame = {alignedOffset(d.alignment.horizontal, thickness, s.width), position, s.width,
                 s.height};
      else
        frame = {position, alignedOffset(d.alignment.vertical, thickness, s.height), s.width,
                 s.height};
      // Stored under the original index, so frames follow the written order although sizing went
      // by flexibility.
      out.children.push_back({propose(offers[i]), frame});
      // The spacing added after the last child has no effect, as the length was computed
      // separately.
      position += along(axis, s) + d.spacing;
    }
    return out;
  }

  const ui::TextMeasurer& measurer_;
  std::map<std::tuple<std::string, std::string, double, int, int, bool>, double> widths_;
  std::map<std::tuple<std::string, std::string, double, int, int, bool>, double> heights_;
};

// Writes #rrggbbaa after resolving the colour for the given traits. Nine characters and the
// terminator fill the buffer exactly.
std::string hex(const ui::Color& color, const ui::TraitCollection& traits) {
  const auto c = color.resolvedColor(traits).rgbaComponents();
  char buffer[10];
  auto channel = [](double v) {
    // Clamping first keeps each channel within 0 to 255 and so at two digits; 0.5 becomes 128,
    // written as 80.
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", channel(c[0]), channel(c[1]),
                channel(c[2]), channel(c[3]));
  return buffer;
}

// An absent colour is written as null, so the key itself stays in the output.
nlohmann::json colorJson(const std::optional<NamedColor>& color,
                         const ui::TraitCollection& traits) {
  if (!color) return nullptr;
  return {{"name", color->name}, {"value", hex(color->color, traits)}};
}

}  // namespace

// These strings are the names nodes are recorded and looked up under, except that place() records
// a component under its own text.
std::string kindName(ViewNode::Kind kind) {
  switch (kind) {
    case Kind::empty:
      return "EmptyView";
    case Kind::zstack:
      return "ZStack";
    case Kind::vstack:
      return "VStack";
    case Kind::hstack:
      return "HStack";
    case Kind::spacer:
      return "Spacer";
    case Kind::color:
      return "Color";
    case Kind::image:
      return "Image";
    case Kind::text:
      return "Text";
    case Kind::frame:
      return "frame";
    case Kind::padding:
      return "padding";
    case Kind::background:
      return "background";
    case Kind::clip:
      return "clipShape";
    case Kind::opacity:
      return "opacity";
    case Kind::environment:
      return "environment";
    case Kind::component:
      return "component";
    case Kind::group:
      return "Group";
  }
  return "";
}

// The root is offered the whole size but may choose another and is then centred: 100 in 160 starts
// at 30. record.size keeps the size passed in, not the chosen one. The parent index -1 marks the
// root.
LayoutRecord layout(const ViewNode& root, ui::Size size, WidgetFamily family,
                    const ui::TextMeasurer& measurer) {
  Pass pass(measurer);
  Env env;
  env.family = family;
  const Proposal whole{size.width, size.height};
  const ui::Size chosen = pass.size(root, whole, env);
  LayoutRecord record;
  record.size = size;
  const ui::Rect at = aligned(Alignment::center(), size, chosen);
  pass.place(root, at.origin, whole, env, -1, 1, record);
  return record;
}

// The pointers refer into nodes, so they hold only while this record exists and its list is not
// changed.
std::vector<const LayoutNode*> LayoutRecord::named(const std::string& name) const {
  std::vector<const LayoutNode*> out;
  for (const LayoutNode& n : nodes)
    if (n.name == name) out.push_back(&n);
  return out;
}

// node must be an element of this record's own list, since its index is found by pointer
// subtraction; a copy will not do.
std::vector<const LayoutNode*> LayoutRecord::descendants(const LayoutNode& node) const {
  std::vector<const LayoutNode*> out;
  const int root = static_cast<int>(&node - nodes.data());
  for (size_t i = static_cast<size_t>(root) + 1; i < nodes.size(); ++i) {
    // A parent's index is below its children's, so climbing until p is at or below root settles
    // membership. With parents -1, 0, 1, 0 and node 1 asked about, node 2 stops at 1 and belongs,
    // while node 3 stops at 0 and does not.
    int p = nodes[i].parent;
    while (p > root) p = nodes[static_cast<size_t>(p)].parent;
    if (p == root) out.push_back(&nodes[i]);
  }
  return out;
}

// Writes the nodes in recorded order, so each parent number is a position in the list. Keys that
// concern one kind appear only on nodes of that kind; traits decide which variant of a colour is
// written.
nlohmann::json LayoutRecord::toJson(const ui::TraitCollection& traits) const {
  nlohmann::json list = nlohmann::json::array();
  for (const LayoutNode& n : nodes) {
    nlohmann::json j = {
        {"parent", n.parent},
        {"name", n.name},
        {"frame", {n.frame.origin.x, n.frame.origin.y, n.frame.size.width, n.frame.size.height}},
        {"opacity", n.opacity}};
    if (n.kind == Kind::opacity) j["ownOpacity"] = n.ownOpacity;
    if (n.kind == Kind::text) {
      j["text"] = n.text;
      j["fontSize"] = n.font.pointSize;
      j["fontWeight"] = ui::toString(n.font.weight);
      j["rounded"] = n.font.design == ui::FontDesign::rounded;
      j["scale"] = n.scale;
      j["truncated"] = n.truncated;
      j["lineLimit"] = n.lineLimit;
      j["foregroundColor"] = colorJson(n.foregroundColor, traits);
      j["underlineColor"] = colorJson(n.underlineColor, traits);
      j["strikethroughColor"] = colorJson(n.strikethroughColor, traits);
    }
    if (n.kind == Kind::color) j["fill"] = colorJson(n.fill, traits);
    // Image contents are not written, only whether the node lacks an image.
    if (n.kind == Kind::image) j["empty"] = !n.image;
    if (n.kind == Kind::clip) {
      j["cornerRadius"] = n.cornerRadius;
      j["continuous"] = n.cornerStyle == RoundedCornerStyle::continuous;
    }
    list.push_back(std::move(j));
  }
  return {{"size", {size.width, size.height}}, {"nodes", std::move(list)}};
}

}  // namespace platform::widgets
