#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/solver/Solver.h"

namespace platform::ui {

class View;

// Solves the active constraints of one view tree together: every view that
// does not translate its autoresizing mask, or that a constraint names, gets
// its left, top, width and height as variables in the root's space. Views
// that translate their mask keep their frames (relative to their superview),
// natural sizes pull with their hugging and compression-resistance
// priorities, and a weak wish to stay where it is settles what nothing else
// decides. Required constraints that cannot all hold are broken, the
// latest-added kept, and each broken one reported once.
//
// The solver is kept between passes: when only constants moved (a
// constraint's constant, a natural size, a frame set by hand), it is
// updated in place instead of rebuilt.
class ConstraintLayout {
 public:
  // Solves for the tree under `root`, whose bounds are fixed, if anything
  // changed since the last solve; true when it did. Gives the solved
  // rectangle (in root space) of a view, if the view is laid out by the
  // solver.
  bool solve(View& root);
  const Rect* solvedRect(const View* view) const;
  // The tree's views that constraints place, parents first.
  const std::vector<View*>& placedViews() const { return placed_; }
  // Whether any view of the tree is placed by constraints.
  bool placesAny() const { return !placed_.empty(); }

  // The size `view` takes when its own size only wishes to be `target`,
  // at the given priorities per axis.
  static Size fittingSize(View& view, Size target, float horizontalPriority,
                          float verticalPriority);

 private:
  struct Spec {
    solver::Solver::Expression expression;
    solver::Solver::Relation relation;
    double strength;
    LayoutConstraint* source = nullptr;  // for reporting a broken one
  };
  struct System {
    std::vector<View*> views;  // with variables, index order
    std::unordered_map<const View*, uint32_t> index;
    std::vector<Spec> specs;
  };
  static System gather(View& root, bool rootIsFree, Size target, float horizontalPriority,
                       float verticalPriority);
  static bool sameShape(const Spec& a, const Spec& b);

  uint64_t generation_ = 0;
  const View* root_ = nullptr;
  solver::Solver solver_;
  System system_;
  std::vector<std::optional<solver::Solver::ConstraintId>> ids_;
  std::vector<Rect> rects_;
  std::vector<View*> placed_;
};

}  // namespace platform::ui
