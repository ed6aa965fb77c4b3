// Random constraint systems over a small view tree: layout must end, every
// frame must be finite, and every requirement the pass did not report as
// broken must hold.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/NaturalSizeView.h"

namespace {
using namespace platform::ui;

// Reading past the end gives 0 instead of failing, so even an empty input builds a complete tree.
// A loop that should stop with the input has to ask more() itself.
struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};

using Natural = platform::ui::testing::NaturalSizeView;

// Each entry needs a case in valueOf, whose default would measure it as 0, and a horizontal one
// must also be listed in horizontal().
const LayoutAttribute kAttributes[] = {
    LayoutAttribute::left,    LayoutAttribute::right,     LayoutAttribute::top,
    LayoutAttribute::bottom,  LayoutAttribute::leading,   LayoutAttribute::trailing,
    LayoutAttribute::width,   LayoutAttribute::height,    LayoutAttribute::centerX,
    LayoutAttribute::centerY, LayoutAttribute::topMargin, LayoutAttribute::leadingMargin};

bool horizontal(LayoutAttribute a) {
  return a == LayoutAttribute::left || a == LayoutAttribute::right ||
         a == LayoutAttribute::leading || a == LayoutAttribute::trailing ||
         a == LayoutAttribute::width || a == LayoutAttribute::centerX ||
         a == LayoutAttribute::leadingMargin;
}

// Measures an attribute from the frames the views ended up with, converted to the root's space, so
// the check does not lean on the solver's own numbers. Leading counts as left and trailing as
// right. A view at y 10 with a top margin of 8 has its topMargin at 18.
double valueOf(View& view, View& root, LayoutAttribute a) {
  const Rect r = view.convertRectToView(view.bounds(), &root);
  const EdgeInsets m = view.layoutMargins;
  switch (a) {
    case LayoutAttribute::left:
    case LayoutAttribute::leading:
      return r.minX();
    case LayoutAttribute::right:
    case LayoutAttribute::trailing:
      return r.maxX();
    case LayoutAttribute::top:
      return r.minY();
    case LayoutAttribute::bottom:
      return r.maxY();
    case LayoutAttribute::width:
      return r.width();
    case LayoutAttribute::height:
      return r.height();
    case LayoutAttribute::centerX:
      return r.midX();
    case LayoutAttribute::centerY:
      return r.midY();
    case LayoutAttribute::topMargin:
      return r.minY() + m.top;
    case LayoutAttribute::leadingMargin:
      return r.minX() + m.left;
    default:
      return 0;
  }
}
}  // namespace

// The bytes decide first the tree, then the constraints; after one layout pass the resulting
// frames are checked. Nothing else feeds the choices, so the same input rebuilds the same case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  auto root = std::make_shared<View>(Rect{0, 0, 320, 240});
  std::vector<std::shared_ptr<View>> views{root};
  const int count = 1 + in.next() % 7;
  for (int i = 0; i < count; ++i) {
    const uint8_t shape = in.next();
    std::shared_ptr<View> v;
    if (shape & 1)
      v = std::make_shared<Natural>(Size{double(in.next() % 100), double(in.next() % 60)});
    else
      v = std::make_shared<View>(Rect{double(in.next()), double(in.next()), 10, 10});
    // Both bits must be set for a view to keep translating its mask: shapes 6 and 7 do, 2 and 4 do
    // not.
    v->translatesAutoresizingMaskIntoConstraints = (shape & 6) == 6;
    // The parent is picked before v joins the list, so it is the root or an earlier view and the
    // tree cannot contain a cycle.
    views[in.next() % views.size()]->addSubview(v);
    views.push_back(v);
  }
  ConstraintList made;
  // Without the more() test, a short input would be padded with constraints decoded from zeros.
  for (int i = 0; i < 24 && in.more(); ++i) {
    auto& first = views[in.next() % views.size()];
    const LayoutAttribute a = kAttributes[in.next() % std::size(kAttributes)];
    const auto relation = static_cast<LayoutRelation>(int(in.next() % 3) - 1);
    const uint8_t kind = in.next();
    const double constant = double(int(in.next()) - 128);
    // With bit 4 set the multiplier is 0.5, 1 or 1.5: kind 5 leaves remainder 2, and (1 + 2) / 2
    // is 1.5.
    const double multiplier = (kind & 4) ? double(1 + kind % 3) / 2 : 1;
    std::shared_ptr<LayoutConstraint> c;
    // A constant size takes no second view, and the absolute value keeps it from asking for a
    // negative width or height.
    if ((kind & 3) == 0 && (a == LayoutAttribute::width || a == LayoutAttribute::height)) {
      c = LayoutConstraint::make(first, a, relation, nullptr, LayoutAttribute::notAnAttribute, 1,
                                 std::fabs(constant));
    } else {
      // The draw may return the first view again, so a constraint can tie a view to itself.
      auto& second = views[in.next() % views.size()];
      // The same axis, as anchors allow.
      LayoutAttribute b = kAttributes[in.next() % std::size(kAttributes)];
      if (horizontal(a) != horizontal(b)) b = a;
      c = LayoutConstraint::make(first, a, relation, second, b, multiplier, constant);
    }
    if (kind & 8) c->priority = float(1 + in.next() % 999);
    made.push_back(c);
  }
  // By now every view hangs below the root, so both ends of a constraint share an ancestor.
  LayoutConstraint::activate(made);
  root->setNeedsLayout();
  root->layoutIfNeeded();
  for (const auto& v : views) {
    const Rect f = v->frame();
    if (!std::isfinite(f.minX()) || !std::isfinite(f.minY()) || !std::isfinite(f.width()) ||
        !std::isfinite(f.height()))
      __builtin_trap();
  }
  for (const auto& c : made) {
    // Only active, required constraints not reported as broken are promises; the others may
    // rightly miss their value.
    if (!c->isActive() || c->priority < LayoutPriority::required || c->reportedBroken) continue;
    auto first = c->firstItem();
    auto second = c->secondItem();
    // A view moved by its autoresizing mask only keeps its frame.
    const double lhs = valueOf(*first, *root, c->firstAttribute);
    const double rhs =
        second ? valueOf(*second, *root, c->secondAttribute) * c->multiplier + c->constant()
               : c->constant();
    // The slack grows with the values, since rounding does: two sides of 300 may differ by about
    // 0.0006.
    const double tolerance = 1e-6 * (1 + std::fabs(lhs) + std::fabs(rhs));
    const bool holds = c->relation == LayoutRelation::equal ? std::fabs(lhs - rhs) <= tolerance
                       : c->relation == LayoutRelation::lessThanOrEqual ? lhs <= rhs + tolerance
                                                                        : lhs >= rhs - tolerance;
    if (!holds) {
      std::fprintf(stderr, "%s.%s: %g vs %g\n", first->className().c_str(),
                   toString(c->firstAttribute).c_str(), lhs, rhs);
      // Trapping ends the run as a crash, which makes the fuzzer keep the input.
      __builtin_trap();
    }
  }
  return 0;
}
