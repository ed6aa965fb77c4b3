/*
 * Creates constraints, installs them on views and turns a text format into lists of them. Anchors
 * and the text builder both go through make, and the result stays inactive until activate, or a
 * view's addConstraint, installs it. After that, changing the constant marks the affected views so
 * that the next layout pass picks it up. Text is handled in two stages: parseVisualFormat yields a
 * flat item list, and constraintsWithVisualFormat walks it, relying on the item order the parser
 * enforces. The parser reports a failure to its caller, while the builder stops the process.
 */
#include "platform/ui/LayoutConstraint.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/View.h"

namespace platform::ui {

// There is no default label, so a compiler with switch warnings on can point out a new enumerator
// that has no name yet. A value outside the enum reads as notAnAttribute.
std::string toString(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::left:
      return "left";
    case LayoutAttribute::right:
      return "right";
    case LayoutAttribute::top:
      return "top";
    case LayoutAttribute::bottom:
      return "bottom";
    case LayoutAttribute::leading:
      return "leading";
    case LayoutAttribute::trailing:
      return "trailing";
    case LayoutAttribute::width:
      return "width";
    case LayoutAttribute::height:
      return "height";
    case LayoutAttribute::centerX:
      return "centerX";
    case LayoutAttribute::centerY:
      return "centerY";
    case LayoutAttribute::lastBaseline:
      return "lastBaseline";
    case LayoutAttribute::firstBaseline:
      return "firstBaseline";
    case LayoutAttribute::leftMargin:
      return "leftMargin";
    case LayoutAttribute::rightMargin:
      return "rightMargin";
    case LayoutAttribute::topMargin:
      return "topMargin";
    case LayoutAttribute::bottomMargin:
      return "bottomMargin";
    case LayoutAttribute::leadingMargin:
      return "leadingMargin";
    case LayoutAttribute::trailingMargin:
      return "trailingMargin";
    case LayoutAttribute::centerXWithinMargins:
      return "centerXWithinMargins";
    case LayoutAttribute::centerYWithinMargins:
      return "centerYWithinMargins";
    case LayoutAttribute::notAnAttribute:
      break;
  }
  return "notAnAttribute";
}

// Without a second item the given second attribute is dropped. hasSecondItem_ is stored apart from
// the weak pointer because a null lock cannot tell a constraint to a constant from one whose
// second view has been destroyed.
LayoutConstraint::LayoutConstraint(const std::shared_ptr<View>& first, LayoutAttribute firstAttr,
                                   LayoutRelation rel, const std::shared_ptr<View>& second,
                                   LayoutAttribute secondAttr, double m, double c)
    : firstAttribute(firstAttr),
      relation(rel),
      secondAttribute(second ? secondAttr : LayoutAttribute::notAnAttribute),
      multiplier(m),
      firstItem_(first),
      secondItem_(second),
      hasSecondItem_(second != nullptr),
      constant_(c) {}

// Stops the process when first is null, which is also what an anchor passes once its view has been
// destroyed. Returning a shared pointer is what lets setActive call shared_from_this.
std::shared_ptr<LayoutConstraint> LayoutConstraint::make(
    const std::shared_ptr<View>& first, LayoutAttribute firstAttr, LayoutRelation rel,
    const std::shared_ptr<View>& second, LayoutAttribute secondAttr, double m, double c) {
  if (!first) {
    std::fprintf(stderr, "A constraint needs a first item held by a shared pointer\n");
    std::abort();
  }
  return std::make_shared<LayoutConstraint>(first, firstAttr, rel, second, secondAttr, m, c);
}

void LayoutConstraint::touchLayout() const {
  // The frames change in the layout pass of the first item's superview.
  if (auto first = firstItem_.lock()) {
    // A root view has no superview to lay it out, so it is marked itself.
    if (View* parent = first->superviewRaw())
      parent->setNeedsLayout();
    else
      first->setNeedsLayout();
  }
  // The holder can sit further up than the first item's superview, for instance when the items
  // have different parents, so it is marked as well. This also covers a first item that has
  // expired.
  if (installedOn_) installedOn_->setNeedsLayout();
}

void LayoutConstraint::setConstant(double constant) {
  // Setting the same constant again costs no layout pass.
  if (constant_ == constant) return;
  constant_ = constant;
  if (installedOn_) Context::current().noteLayoutChange();
  touchLayout();
}

void LayoutConstraint::setActive(bool active) {
  if (active == isActive()) return;
  // Throws bad_weak_ptr unless a shared pointer owns the constraint. The local copy also keeps the
  // object alive until the call returns, even if the holder drops its reference.
  auto self = shared_from_this();
  if (active)
    activate({self});
  else
    deactivate({self});
}

// Null entries and active constraints are passed over, so activating a list twice installs nothing
// twice. An entry whose first view is gone is skipped and stays inactive.
void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& list) {
  for (const auto& c : list) {
    if (!c || c->isActive()) continue;
    auto first = c->firstItem_.lock();
    auto second = c->secondItem_.lock();
    if (!first) continue;
    // With no second item, the first view holds the constraint: a fixed width on a child is stored
    // on that child.
    View* holder = first.get();
    if (second) {
      holder = nullptr;
      // Climbs from the first item to the nearest view whose subtree contains the second. For
      // child.leading to parent.leading the child fails the check, and the parent passes because
      // isDescendant counts a view as its own descendant.
      for (View* a = first.get(); a && !holder; a = a->superviewRaw())
        if (second->isDescendant(a)) holder = a;
      // Views in separate trees share no ancestor, so the first item becomes the holder.
      if (!holder) holder = first.get();
    }
    holder->addConstraint(c);
  }
}

// Goes straight to the recorded holder, so the items need not be locked nor the common ancestor
// found again.
void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& list) {
  for (const auto& c : list)
    if (c && c->installedOn_) c->installedOn_->removeConstraint(c);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraint(const LayoutAnchor& other,
                                                           double constant) const {
  return constraint(other, LayoutRelation::equal, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraint(const LayoutAnchor& other,
                                                           LayoutRelation relation,
                                                           double constant) const {
  auto c = LayoutConstraint::make(item.lock(), attribute, relation, other.item.lock(),
                                  other.attribute, 1, constant);
  // make takes only views and attributes, so the guides are filled in afterwards. Without them a
  // margin or safe area anchor would measure the view's own rectangle, which is the default.
  c->firstGuide = guide;
  c->secondGuide = other.guide;
  return c;
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraint(const LayoutAnchor& other,
                                                           double multiplier,
                                                           double constant) const {
  // The multiplier applies before the constant is added: 0.5 and 4 against a width of 300 give
  // 154.
  auto c = LayoutConstraint::make(item.lock(), attribute, LayoutRelation::equal, other.item.lock(),
                                  other.attribute, multiplier, constant);
  c->firstGuide = guide;
  c->secondGuide = other.guide;
  return c;
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintToConstant(LayoutRelation relation,
                                                                     double constant) const {
  auto c = LayoutConstraint::make(item.lock(), attribute, relation, nullptr,
                                  LayoutAttribute::notAnAttribute, 1, constant);
  c->firstGuide = guide;
  return c;
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToConstant(double constant) const {
  return constraintToConstant(LayoutRelation::equal, constant);
}

// Visual format ------------------------------------------------------------------

namespace {
constexpr double kStandardSpacing = 8;

// char may be signed, and isalnum is undefined for negative values other than EOF, hence the cast.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A number or a metric name starting at `pos`.
bool readValue(const std::string& f, size_t& pos, const std::map<std::string, double>& metrics,
               double& out, std::string& error) {
  // The first character decides the form: a digit or dot starts a number, so a metric whose name
  // begins with a digit cannot be reached. On success pos rests just past the value.
  const size_t start = pos;
  if (pos < f.size() && (std::isdigit(static_cast<unsigned char>(f[pos])) || f[pos] == '.')) {
    while (pos < f.size() && (std::isdigit(static_cast<unsigned char>(f[pos])) || f[pos] == '.'))
      ++pos;
    const auto [ptr, ec] = std::from_chars(f.data() + start, f.data() + pos, out);
    // The scan lets several dots through but from_chars stops at the second, so the end must match
    // too: 1.2.3 converts only 1.2 and is rejected.
    if (ec != std::errc() || ptr != f.data() + pos) {
      error = "bad number at " + std::to_string(start);
      return false;
    }
    return true;
  }
  while (pos < f.size() && isNameChar(f[pos])) ++pos;
  if (pos == start) {
    error = "expected a number or a metric name at " + std::to_string(start);
    return false;
  }
  const std::string name = f.substr(start, pos - start);
  auto it = metrics.find(name);
  if (it == metrics.end()) {
    error = "unknown metric \"" + name + "\"";
    return false;
  }
  out = it->second;
  return true;
}
}  // namespace

bool parseVisualFormat(const std::string& f, const std::map<std::string, double>& metrics,
                       VisualFormat& out, std::string& error) {
  // Clears what a reused result held. After a failure it contains the items read so far, so it is
  // complete only when the call returns true.
  out = VisualFormat{};
  size_t pos = 0;
  if (f.compare(0, 2, "H:") == 0) {
    pos = 2;
  } else if (f.compare(0, 2, "V:") == 0) {
    out.vertical = true;
    pos = 2;
  }
  bool expectSpacingOrView = true;  // after | or a view
  bool lastWasSpacing = false;
  while (pos < f.size()) {
    const char c = f[pos];
    if (c == '|') {
      // Catches |-|, where a spacing stands between the two superviews; the next check catches ||.
      if (lastWasSpacing && !out.items.empty() &&
          out.items.back().kind == VisualFormatItem::Kind::spacing && out.items.size() >= 2 &&
          out.items[out.items.size() - 2].kind == VisualFormatItem::Kind::superview) {
        error = "two superviews in a row";
        return false;
      }
      if (!out.items.empty() && out.items.back().kind == VisualFormatItem::Kind::superview) {
        error = "two superviews in a row";
        return false;
      }
      if (!out.items.empty() && out.items.back().kind != VisualFormatItem::Kind::spacing &&
          out.items.back().kind != VisualFormatItem::Kind::view) {
        error = "unexpected | at " + std::to_string(pos);
        return false;
      }
      out.items.push_back({VisualFormatItem::Kind::superview, "", 0, false});
      ++pos;
      lastWasSpacing = false;
      continue;
    }
    if (c == '-') {
      // Spacings can therefore neither come first nor follow each other, which lets the builder
      // step over a single spacing to reach a neighbour.
      if (out.items.empty() || out.items.back().kind == VisualFormatItem::Kind::spacing) {
        error = "a spacing must follow a view or | (at " + std::to_string(pos) + ")";
        return false;
      }
      ++pos;
      double value = kStandardSpacing;
      // A dash directly before [ or | is the whole spacing and keeps the standard 8. Otherwise a
      // value and a closing dash must follow, so -12- gives 12 while -8| is rejected.
      if (pos < f.size() && f[pos] != '[' && f[pos] != '|') {
        if (!readValue(f, pos, metrics, value, error)) return false;
        if (pos >= f.size() || f[pos] != '-') {
          error = "a spacing must end with - (at " + std::to_string(pos) + ")";
          return false;
        }
        ++pos;
      }
      out.items.push_back({VisualFormatItem::Kind::spacing, "", value, false});
      lastWasSpacing = true;
      continue;
    }
    if (c == '[') {
      ++pos;
      const size_t nameStart = pos;
      while (pos < f.size() && isNameChar(f[pos])) ++pos;
      if (pos == nameStart) {
        error = "expected a view name at " + std::to_string(nameStart);
        return false;
      }
      VisualFormatItem item{VisualFormatItem::Kind::view, f.substr(nameStart, pos - nameStart), 0,
                            false};
      if (pos < f.size() && f[pos] == '(') {
        ++pos;
        if (!readValue(f, pos, metrics, item.value, error)) return false;
        if (pos >= f.size() || f[pos] != ')') {
          error = "expected ) at " + std::to_string(pos);
          return false;
        }
        ++pos;
        item.hasSize = true;
      }
      if (pos >= f.size() || f[pos] != ']') {
        error = "expected ] at " + std::to_string(pos);
        return false;
      }
      ++pos;
      if (!out.items.empty() && out.items.back().kind == VisualFormatItem::Kind::view) {
        // Adjacent views: zero spacing between them.
        out.items.push_back({VisualFormatItem::Kind::spacing, "", 0, false});
      }
      out.items.push_back(item);
      lastWasSpacing = false;
      expectSpacingOrView = false;
      continue;
    }
    error = std::string("unexpected character '") + c + "' at " + std::to_string(pos);
    return false;
  }
  (void)expectSpacingOrView;
  bool anyView = false;
  for (const auto& item : out.items) anyView |= item.kind == VisualFormatItem::Kind::view;
  // An empty string, a bare H: and a lone | all get through the loop and are turned down here.
  if (!anyView) {
    error = "no view in the format";
    return false;
  }
  // The loop reads a final dash as a standard spacing, so [a]- fails only at this point.
  if (!out.items.empty() && out.items.back().kind == VisualFormatItem::Kind::spacing) {
    error = "the format ends with a spacing";
    return false;
  }
  return true;
}

ConstraintList constraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views) {
  VisualFormat parsed;
  std::string error;
  if (!parseVisualFormat(format, metrics, parsed, error)) {
    std::fprintf(stderr, "Unable to parse constraint format \"%s\": %s\n", format.c_str(),
                 error.c_str());
    std::abort();
  }
  auto viewNamed = [&](const std::string& name) {
    auto it = views.find(name);
    // A null entry in the map counts as a missing view.
    if (it == views.end() || !it->second) {
      std::fprintf(stderr, "Unable to parse constraint format \"%s\": no view named \"%s\"\n",
                   format.c_str(), name.c_str());
      std::abort();
    }
    return it->second;
  };
  const LayoutAttribute lead = parsed.vertical ? LayoutAttribute::top : LayoutAttribute::leading;
  const LayoutAttribute trail =
      parsed.vertical ? LayoutAttribute::bottom : LayoutAttribute::trailing;
  const LayoutAttribute size = parsed.vertical ? LayoutAttribute::height : LayoutAttribute::width;
  ConstraintList out;
  const auto& items = parsed.items;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (item.kind != VisualFormatItem::Kind::view) continue;
    auto view = viewNamed(item.name);
    if (item.hasSize)
      out.push_back(LayoutConstraint::make(view, size, LayoutRelation::equal, nullptr,
                                           LayoutAttribute::notAnAttribute, 1, item.value));
    // Towards the preceding item.
    if (i > 0) {
      // Stays 0 when nothing stands between the two, since |[a] yields no spacing item.
      double spacing = 0;
      size_t j = i - 1;
      if (items[j].kind == VisualFormatItem::Kind::spacing) {
        spacing = items[j].value;
        if (j == 0) continue;
        --j;
      }
      if (items[j].kind == VisualFormatItem::Kind::superview) {
        // The superview is looked up now, so a view next to | must be in the hierarchy before this
        // call.
        auto parent = view->superview();
        if (!parent) {
          std::fprintf(stderr,
                       "Unable to parse constraint format \"%s\": \"%s\" has no superview\n",
                       format.c_str(), item.name.c_str());
          std::abort();
        }
        out.push_back(
            LayoutConstraint::make(view, lead, LayoutRelation::equal, parent, lead, 1, spacing));
      } else if (items[j].kind == VisualFormatItem::Kind::view) {
        out.push_back(LayoutConstraint::make(view, lead, LayoutRelation::equal,
                                             viewNamed(items[j].name), trail, 1, spacing));
      }
    }
    // Towards a following superview.
    if (i + 1 < items.size()) {
      double spacing = 0;
      size_t j = i + 1;
      if (items[j].kind == VisualFormatItem::Kind::spacing) {
        spacing = items[j].value;
        ++j;
      }
      if (j < items.size() && items[j].kind == VisualFormatItem::Kind::superview) {
        auto parent = view->superview();
        if (!parent) {
          std::fprintf(stderr,
                       "Unable to parse constraint format \"%s\": \"%s\" has no superview\n",
                       format.c_str(), item.name.c_str());
          std::abort();
        }
        // The superview comes first so that the spacing stays a positive constant: with a width of
        // 300 and a spacing of 6, the view's trailing edge lands at 294.
        out.push_back(
            LayoutConstraint::make(parent, trail, LayoutRelation::equal, view, trail, 1, spacing));
      }
    }
  }
  return out;
}

}  // namespace platform::ui
