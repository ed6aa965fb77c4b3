/*
 * Turns the constraints of a view tree into linear rows, solves them and yields a rectangle for
 * each view involved. `gather` walks the tree and writes the rows over four variables per view.
 * `solve` feeds them to a solver kept between calls, changing constants in place when only those
 * moved and no row was refused, and rebuilding otherwise; `solvedRect` looks up the result, so it
 * needs a `solve` first. `fittingSize` gathers the same way with the root's size left open and
 * uses a solver of its own.
 */
#include "platform/ui/ConstraintLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/View.h"

namespace platform::ui {
namespace {

using Solver = solver::Solver;
using Expression = Solver::Expression;

// A view's current place wishes this little to stay: it only decides what
// nothing else does.
constexpr double kStayStrength = 0.01;

enum Var : uint32_t { kX = 0, kY = 1, kW = 2, kH = 3 };
// Four consecutive numbers per view, so view 2 has x, y, width and height at 8, 9, 10 and 11.
Solver::Variable var(uint32_t viewIndex, Var v) { return viewIndex * 4 + v; }

// Margin attributes are the plain ones on the margins guide.
LayoutAttribute plainAttribute(LayoutAttribute a, LayoutGuideKind& guide) {
  // Changes `guide` only for the margin attributes, and then over any guide the caller gave; the
  // rest leave it alone.
  switch (a) {
    case LayoutAttribute::leftMargin:
    case LayoutAttribute::leadingMargin:
      guide = LayoutGuideKind::layoutMargins;
      return LayoutAttribute::left;
    case LayoutAttribute::rightMargin:
    case LayoutAttribute::trailingMargin:
      guide = LayoutGuideKind::layoutMargins;
      return LayoutAttribute::right;
    case LayoutAttribute::topMargin:
      guide = LayoutGuideKind::layoutMargins;
      return LayoutAttribute::top;
    case LayoutAttribute::bottomMargin:
      guide = LayoutGuideKind::layoutMargins;
      return LayoutAttribute::bottom;
    case LayoutAttribute::centerXWithinMargins:
      guide = LayoutGuideKind::layoutMargins;
      return LayoutAttribute::centerX;
    case LayoutAttribute::centerYWithinMargins:
      guide = LayoutGuideKind::layoutMargins;
      return LayoutAttribute::centerY;
    // Leading and trailing read as left and right: the keyboard lays out
    // left to right everywhere.
    case LayoutAttribute::leading:
      return LayoutAttribute::left;
    case LayoutAttribute::trailing:
      return LayoutAttribute::right;
    default:
      return a;
  }
}

// Adds `factor` × the anchor's value to `e`.
void addAnchor(Expression& e, const View& view, uint32_t index, LayoutAttribute attribute,
               LayoutGuideKind guide, double factor) {
  // Must come before the insets are chosen, because it may switch `guide`, a local copy, to the
  // margins.
  const LayoutAttribute a = plainAttribute(attribute, guide);
  const EdgeInsets in = guide == LayoutGuideKind::layoutMargins ? view.layoutMargins
                        : guide == LayoutGuideKind::safeArea    ? view.safeAreaInsets()
                                                                : EdgeInsets{};
  // Scales each coefficient by `factor`, as the constants below are: 1 for a constraint's first
  // anchor, minus its multiplier for the second.
  auto term = [&](Var v, double c) { e.terms.push_back({var(index, v), factor * c}); };
  switch (a) {
    case LayoutAttribute::left:
      term(kX, 1);
      e.constant += factor * in.left;
      break;
    case LayoutAttribute::right:
      term(kX, 1);
      term(kW, 1);
      e.constant -= factor * in.right;
      break;
    case LayoutAttribute::top:
      term(kY, 1);
      e.constant += factor * in.top;
      break;
    case LayoutAttribute::bottom:
      term(kY, 1);
      term(kH, 1);
      e.constant -= factor * in.bottom;
      break;
    case LayoutAttribute::width:
      term(kW, 1);
      e.constant -= factor * (in.left + in.right);
      break;
    case LayoutAttribute::height:
      term(kH, 1);
      e.constant -= factor * (in.top + in.bottom);
      break;
    // Half the difference of the insets shifts the centre: 20 on the left and 10 on the right move
    // it by 5 to the right.
    case LayoutAttribute::centerX:
      term(kX, 1);
      term(kW, 0.5);
      e.constant += factor * (in.left - in.right) / 2;
      break;
    case LayoutAttribute::centerY:
      term(kY, 1);
      term(kH, 0.5);
      e.constant += factor * (in.top - in.bottom) / 2;
      break;
    case LayoutAttribute::firstBaseline:
    case LayoutAttribute::lastBaseline: {
      // The view gives its baseline as a share of its height plus an offset, so the row stays
      // linear while the height is still unknown.
      const Baseline b = view.baseline(a == LayoutAttribute::lastBaseline);
      term(kY, 1);
      term(kH, b.heightFactor);
      e.constant += factor * b.offset;
      break;
    }
    default:
      break;
  }
}

Solver::Relation relationOf(LayoutRelation r) {
  return r == LayoutRelation::lessThanOrEqual ? Solver::Relation::lessOrEqual
         : r == LayoutRelation::equal         ? Solver::Relation::equal
                                              : Solver::Relation::greaterOrEqual;
}

// A priority below required is used as the strength itself, 750 as 750. The floor keeps priority 0
// or less above zero, at 0.001, which is still weaker than `kStayStrength`.
double strengthOf(float priority) {
  return priority >= LayoutPriority::required ? Solver::kRequired
                                              : std::max(1e-3, double(priority));
}

void reportBroken(LayoutConstraint& c) {
  // The flag lives on the constraint, so it is reported once and not on each later solve.
  if (c.reportedBroken) return;
  c.reportedBroken = true;
  const auto first = c.firstItem();
  const auto second = c.secondItem();
  std::fprintf(stderr,
               "Unable to simultaneously satisfy constraints. Will attempt to recover by breaking "
               "constraint %s.%s %s %s%s%s × %g + %g%s%s\n",
               first ? first->className().c_str() : "?", toString(c.firstAttribute).c_str(),
               c.relation == LayoutRelation::equal             ? "=="
               : c.relation == LayoutRelation::lessThanOrEqual ? "<="
                                                               : ">=",
               second ? second->className().c_str() : "", second ? "." : "",
               second ? toString(c.secondAttribute).c_str() : "", c.multiplier, c.constant(),
               c.identifier.empty() ? "" : " ", c.identifier.c_str());
}

}  // namespace

// The order of the rows matters: the required pins and size limits go in before the constraints,
// so a constraint that conflicts with them is the one refused. The target and both priorities
// count only with `rootIsFree`. With a fixed root and nothing to place, the result is empty.
ConstraintLayout::System ConstraintLayout::gather(View& root, bool rootIsFree, Size target,
                                                  float horizontalPriority,
                                                  float verticalPriority) {
  System system;
  // Every view of the tree, parents first, and the active constraints.
  std::vector<View*> all;
  std::unordered_map<const View*, size_t> position;
  std::vector<LayoutConstraint*> constraints;
  std::vector<View*> stack{&root};
  while (!stack.empty()) {
    View* v = stack.back();
    stack.pop_back();
    position[v] = all.size();
    all.push_back(v);
    for (const auto& c : v->constraints()) constraints.push_back(c.get());
    const auto& subs = v->subviews();
    // Pushed in reverse so that the first subview is popped first; a parent is always listed
    // before its subviews.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(it->get());
  }
  std::vector<char> involved(all.size(), 0);
  involved[0] = 1;
  // A view that gave up its autoresizing mask is solved for even if no constraint names it.
  for (size_t i = 1; i < all.size(); ++i)
    if (!all[i]->translatesAutoresizingMaskIntoConstraints) involved[i] = 1;
  struct Usable {
    LayoutConstraint* c;
    View* first;
    View* second;
  };
  std::vector<Usable> usable;
  for (LayoutConstraint* c : constraints) {
    const auto first = c->firstItem();
    const auto second = c->secondItem();
    if (!first || (c->hasSecondItem() && !second)) continue;
    auto f = position.find(first.get());
    if (f == position.end()) continue;
    size_t s = 0;
    if (second) {
      auto found = position.find(second.get());
      if (found == position.end()) continue;  // a view outside this tree
      s = found->second;
      involved[s] = 1;
    }
    involved[f->second] = 1;
    usable.push_back({c, first.get(), second.get()});
  }
  if (usable.empty() && !rootIsFree) {
    bool any = false;
    for (size_t i = 1; i < all.size(); ++i) any |= involved[i] != 0;
    if (!any) return system;
  }
  // A placed view's superviews up to the root are placed too, so that its
  // position can be given relative to them.
  for (size_t i = all.size(); i-- > 1;) {
    if (!involved[i]) continue;
    for (View* p = all[i]->superviewRaw(); p && p != &root; p = p->superviewRaw())
      involved[position[p]] = 1;
  }
  // Numbers the involved views without gaps. The root was marked first and so becomes 0, which the
  // pins below rely on.
  for (size_t i = 0; i < all.size(); ++i) {
    if (!involved[i]) continue;
    system.index[all[i]] = static_cast<uint32_t>(system.views.size());
    system.views.push_back(all[i]);
  }

  auto add = [&](Expression e, Solver::Relation r, double strength,
                 LayoutConstraint* source = nullptr) {
    system.specs.push_back({std::move(e), r, strength, source});
  };
  // Rows read as expression, relation, zero: a width of 50 is width - 50 = 0.
  auto pin = [&](uint32_t index, Var v, double value, double strength) {
    add(Expression{{{var(index, v), 1}}, -value}, Solver::Relation::equal, strength);
  };
  // offset = child - parent, in the parent's bounds space.
  auto pinRelative = [&](uint32_t child, uint32_t parent, Var v, double offset, double strength) {
    add(Expression{{{var(child, v), 1}, {var(parent, v), -1}}, -offset}, Solver::Relation::equal,
        strength);
  };

  // The root, then the views that keep their frames.
  const Rect rootBounds = root.bounds();
  // A free root keeps its origin at 0, while its size is a wish as strong as the given priorities,
  // so content can overrule the target unless that priority is required.
  if (rootIsFree) {
    pin(0, kX, 0, Solver::kRequired);
    pin(0, kY, 0, Solver::kRequired);
    pin(0, kW, target.width, strengthOf(horizontalPriority));
    pin(0, kH, target.height, strengthOf(verticalPriority));
  } else {
    pin(0, kX, rootBounds.minX(), Solver::kRequired);
    pin(0, kY, rootBounds.minY(), Solver::kRequired);
    pin(0, kW, rootBounds.width(), Solver::kRequired);
    pin(0, kH, rootBounds.height(), Solver::kRequired);
  }
  for (uint32_t i = 1; i < system.views.size(); ++i) {
    View* v = system.views[i];
    if (!v->translatesAutoresizingMaskIntoConstraints) continue;
    const View* parent = v->superviewRaw();
    const uint32_t p = system.index.at(parent);
    const Rect f = v->frame();
    const Rect pb = parent->bounds();
    // Positions share the root's bounds space: a parent at 20 whose bounds begin at 5, with a
    // child framed at 30, puts the child at 20 + 30 - 5 = 45.
    pinRelative(i, p, kX, f.minX() - pb.minX(), Solver::kRequired);
    pinRelative(i, p, kY, f.minY() - pb.minY(), Solver::kRequired);
    pin(i, kW, f.width(), Solver::kRequired);
    pin(i, kH, f.height(), Solver::kRequired);
  }

  // Sizes are never negative: a constraint that asks for one is broken.
  const size_t nonNegativeBegin = system.specs.size();
  for (uint32_t i = 0; i < system.views.size(); ++i) {
    const bool placed =
        i == 0 ? rootIsFree : !system.views[i]->translatesAutoresizingMaskIntoConstraints;
    if (!placed) continue;
    add(Expression{{{var(i, kW), 1}}, 0}, Solver::Relation::greaterOrEqual, Solver::kRequired);
    add(Expression{{{var(i, kH), 1}}, 0}, Solver::Relation::greaterOrEqual, Solver::kRequired);
  }
  const size_t nonNegativeEnd = system.specs.size();

  // The constraints: requirements last added first, so that of two that
  // conflict the later one holds.
  std::stable_sort(usable.begin(), usable.end(), [](const Usable& a, const Usable& b) {
    const bool ra = a.c->priority >= LayoutPriority::required;
    const bool rb = b.c->priority >= LayoutPriority::required;
    if (ra != rb) return ra;
    return a.c->order() > b.c->order();
  });
  for (const Usable& u : usable) {
    const LayoutConstraint& c = *u.c;
    const uint32_t fi = system.index.at(u.first);
    Expression e;
    // The row is first - multiplier × second - constant: width = 2 × other + 10 becomes width - 2
    // × other - 10 = 0.
    addAnchor(e, *u.first, fi, c.firstAttribute, c.firstGuide, 1);
    if (u.second) {
      addAnchor(e, *u.second, system.index.at(u.second), c.secondAttribute, c.secondGuide,
                -c.multiplier);
    } else if (c.hasSecondItem()) {
      continue;
    }
    e.constant -= c.constant();
    // A size compared with a constant on the other axis is meaningless.
    if (e.terms.empty()) continue;
    add(std::move(e), relationOf(c.relation), strengthOf(c.priority), u.c);
  }

  // Natural sizes and the wish to stay.
  for (uint32_t i = 0; i < system.views.size(); ++i) {
    View* v = system.views[i];
    const bool placed = i == 0 ? rootIsFree : !v->translatesAutoresizingMaskIntoConstraints;
    if (!placed) continue;
    const Size natural = v->intrinsicContentSize();
    for (int axis = 0; axis < 2; ++axis) {
      const double size = axis == 0 ? natural.width : natural.height;
      // A negative natural size means the view has none on that axis.
      if (size < 0) continue;
      const Var dim = axis == 0 ? kW : kH;
      const LayoutAxis a = axis == 0 ? LayoutAxis::horizontal : LayoutAxis::vertical;
      // Two one-sided rows instead of one, so that shrinking and growing can be resisted
      // differently: at a natural width of 100, a forced 80 goes against only this one and a
      // forced 120 only the next.
      add(Expression{{{var(i, dim), 1}}, -size}, Solver::Relation::greaterOrEqual,
          strengthOf(v->contentCompressionResistancePriority(a)));
      add(Expression{{{var(i, dim), 1}}, -size}, Solver::Relation::lessOrEqual,
          strengthOf(v->contentHuggingPriority(a)));
    }
  }
  // The wish to stay, for what no constraint mentions: fewer rows for the
  // solver, and the same answer.
  std::vector<char> mentioned(system.views.size() * 4, 0);
  for (size_t i = 0; i < system.specs.size(); ++i) {
    // Size limits touch the width and height of each placed view, so counting them would cancel
    // the wish to stay. The jump can land on the end, hence the test after it.
    if (i == nonNegativeBegin) i = nonNegativeEnd;
    if (i >= system.specs.size()) break;
    for (const auto& term : system.specs[i].expression.terms) mentioned[term.variable] = 1;
  }
  for (uint32_t i = 1; i < system.views.size(); ++i) {
    View* v = system.views[i];
    if (v->translatesAutoresizingMaskIntoConstraints) continue;
    const View* parent = v->superviewRaw();
    const uint32_t p = system.index.at(parent);
    const Rect f = v->frame();
    const Rect pb = parent->bounds();
    // Tested per variable: with x, width and height settled by other rows, only y is held at its
    // current place.
    if (!mentioned[var(i, kX)]) pinRelative(i, p, kX, f.minX() - pb.minX(), kStayStrength);
    if (!mentioned[var(i, kY)]) pinRelative(i, p, kY, f.minY() - pb.minY(), kStayStrength);
    if (!mentioned[var(i, kW)]) pin(i, kW, f.width(), kStayStrength);
    if (!mentioned[var(i, kH)]) pin(i, kH, f.height(), kStayStrength);
  }
  return system;
}

// Leaves the constants out, as those are the part `solve` can change in place. Doubles are
// compared exactly; a needless mismatch only leads to a rebuild.
bool ConstraintLayout::sameShape(const Spec& a, const Spec& b) {
  if (a.relation != b.relation || a.strength != b.strength ||
      a.expression.terms.size() != b.expression.terms.size())
    return false;
  for (size_t i = 0; i < a.expression.terms.size(); ++i)
    if (a.expression.terms[i].variable != b.expression.terms[i].variable ||
        a.expression.terms[i].coefficient != b.expression.terms[i].coefficient)
      return false;
  return true;
}

// One solve per layout generation and root: false means the earlier result still stands, true that
// the rectangles were computed anew.
bool ConstraintLayout::solve(View& root) {
  Context& context = Context::current();
  if (generation_ == context.layoutGeneration() && root_ == &root) return false;
  root_ = &root;
  generation_ = context.layoutGeneration();
  System next = gather(root, false, {}, 0, 0);
  // Views must match in order as well, since a view's place gives its variable numbers.
  bool same = next.views == system_.views && next.specs.size() == system_.specs.size();
  for (size_t i = 0; same && i < next.specs.size(); ++i) {
    same = sameShape(next.specs[i], system_.specs[i]) &&
           next.specs[i].source == system_.specs[i].source;
  }
  // A broken requirement may hold again once any constant moved: rebuild.
  if (same) {
    bool broken = false, moved = false;
    for (size_t i = 0; i < next.specs.size(); ++i) {
      broken |= !ids_[i];
      moved |= next.specs[i].expression.constant != system_.specs[i].expression.constant;
    }
    if (broken && moved) same = false;
  }
  if (same) {
    for (size_t i = 0; i < next.specs.size(); ++i) {
      const double constant = next.specs[i].expression.constant;
      if (constant == system_.specs[i].expression.constant || !ids_[i]) continue;
      // A refused change drops the id, so a later solve in which some constant moves rebuilds
      // everything.
      if (!solver_.setConstant(*ids_[i], constant)) {
        ids_[i].reset();
        if (next.specs[i].source) reportBroken(*next.specs[i].source);
      }
    }
  } else {
    solver_ = Solver{};
    ids_.assign(next.specs.size(), std::nullopt);
    // The handles returned are ignored: `var` counts on the solver numbering its variables from 0
    // in the order added.
    for (size_t i = 0; i < next.views.size() * 4; ++i) solver_.addVariable();
    for (size_t i = 0; i < next.specs.size(); ++i) {
      const Spec& s = next.specs[i];
      ids_[i] = solver_.addConstraint(s.expression, s.relation, s.strength);
      if (!ids_[i] && s.source) reportBroken(*s.source);
    }
  }
  system_ = std::move(next);
  solver_.updateVariables();
  rects_.resize(system_.views.size());
  placed_.clear();
  for (uint32_t i = 0; i < system_.views.size(); ++i) {
    auto value = [&](Var v) {
      const double x = solver_.value(var(i, v));
      return std::isfinite(x) ? x : 0.0;
    };
    // Rounding can leave a size slightly below zero, so it is clamped; a value that is not finite
    // already became 0.
    rects_[i] = Rect{value(kX), value(kY), std::max(0.0, value(kW)), std::max(0.0, value(kH))};
    system_.views[i]->inConstraintSystem_ = true;
    // Only views whose frames the solver decides; the root and the views pinned to their frames
    // are left out.
    if (i > 0 && !system_.views[i]->translatesAutoresizingMaskIntoConstraints)
      placed_.push_back(system_.views[i]);
  }
  return true;
}

// Null for a view outside the system. The pointer leads into `rects_`, so the next full solve can
// overwrite or move what it points to.
const Rect* ConstraintLayout::solvedRect(const View* view) const {
  auto it = system_.index.find(view);
  return it == system_.index.end() ? nullptr : &rects_[it->second];
}

// Touches no member, so the kept solution survives. Rows the solver refuses are passed over
// without a report.
Size ConstraintLayout::fittingSize(View& view, Size target, float horizontalPriority,
                                   float verticalPriority) {
  System system = gather(view, true, target, horizontalPriority, verticalPriority);
  Solver solver;
  for (size_t i = 0; i < system.views.size() * 4; ++i) solver.addVariable();
  for (const Spec& s : system.specs) solver.addConstraint(s.expression, s.relation, s.strength);
  solver.updateVariables();
  const double w = solver.value(var(0, kW)), h = solver.value(var(0, kH));
  return {std::isfinite(w) ? std::max(0.0, w) : 0, std::isfinite(h) ? std::max(0.0, h) : 0};
}

}  // namespace platform::ui
