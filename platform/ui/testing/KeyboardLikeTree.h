/*
 * Builds a view tree whose layout follows from constraints alone, so a test can compare solved
 * frames with the constants. The constructor creates the views, gathers the constraints in one
 * list and activates them together at the end. Top and bottom constraints form an unbroken chain
 * from the root's top to its bottom, which is what determines the root's height; its width has to
 * come from outside. The public members keep the views and two of the constraints within reach
 * after construction.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace platform::ui::testing {

// A keyboard's shape written as constraints only: a toolbar of 54, a gap of
// 2, then a key container of four rows of 54, each row ten keys of equal
// width 6 apart and 3 from the sides. The root's own height is left to its
// content.
struct KeyboardLikeTree {
  static constexpr double kToolbar = 54, kGap = 2, kRow = 54, kKeyGap = 6, kSide = 3;
  static constexpr int kRows = 4, kKeysPerRow = 10;
  // The vertical chain added up: 54 + 2 + 4 * 54 = 272.
  static constexpr double kFittingHeight = kToolbar + kGap + kRows * kRow;

  std::shared_ptr<View> root = std::make_shared<View>();
  std::shared_ptr<View> toolbar = std::make_shared<View>();
  std::shared_ptr<View> keys = std::make_shared<View>();
  std::vector<std::shared_ptr<View>> rows;
  std::vector<std::vector<std::shared_ptr<View>>> keyViews;
  std::shared_ptr<LayoutConstraint> toolbarHeight;
  // The first key's distance from its row's top.
  std::shared_ptr<LayoutConstraint> firstKeyTop;

  KeyboardLikeTree() {
    auto place = [](const std::shared_ptr<View>& parent, const std::shared_ptr<View>& child) {
      // With the mask translated, the view would get extra constraints that compete with the
      // explicit ones below.
      child->translatesAutoresizingMaskIntoConstraints = false;
      parent->addSubview(child);
    };
    place(root, toolbar);
    place(root, keys);
    toolbarHeight = toolbar->heightAnchor().constraintEqualToConstant(kToolbar);
    ConstraintList all{toolbar->topAnchor().constraint(root->topAnchor()),
                       toolbar->leadingAnchor().constraint(root->leadingAnchor()),
                       toolbar->trailingAnchor().constraint(root->trailingAnchor()),
                       toolbarHeight,
                       keys->topAnchor().constraint(toolbar->bottomAnchor(), kGap),
                       keys->leadingAnchor().constraint(root->leadingAnchor()),
                       keys->trailingAnchor().constraint(root->trailingAnchor()),
                       keys->bottomAnchor().constraint(root->bottomAnchor())};
    for (int r = 0; r < kRows; ++r) {
      auto row = std::make_shared<View>();
      place(keys, row);
      all.push_back(row->leadingAnchor().constraint(keys->leadingAnchor()));
      all.push_back(row->trailingAnchor().constraint(keys->trailingAnchor()));
      all.push_back(row->heightAnchor().constraintEqualToConstant(kRow));
      // rows.back() is still the previous row here, because the new row is appended only at the
      // end of the loop body.
      all.push_back(r == 0 ? row->topAnchor().constraint(keys->topAnchor())
                           : row->topAnchor().constraint(rows.back()->bottomAnchor()));
      std::vector<std::shared_ptr<View>> rowKeys;
      for (int k = 0; k < kKeysPerRow; ++k) {
        auto key = std::make_shared<View>();
        place(row, key);
        // Insets of 4 at the top and bottom leave a key 54 - 8 = 46 tall.
        all.push_back(key->topAnchor().constraint(row->topAnchor(), 4));
        // Must run before the next push_back, while all.back() is still the top constraint. The
        // null check keeps the very first key's and ignores later ones.
        if (!firstKeyTop) firstKeyTop = all.back();
        all.push_back(key->bottomAnchor().constraint(row->bottomAnchor(), -4));
        if (k == 0) {
          all.push_back(key->leadingAnchor().constraint(row->leadingAnchor(), kSide));
        } else {
          all.push_back(key->leadingAnchor().constraint(rowKeys.back()->trailingAnchor(), kKeyGap));
          // Ties the width to the row's first key. With both row ends pinned as well, the ten
          // equal widths have one solution.
          all.push_back(key->widthAnchor().constraint(rowKeys.front()->widthAnchor()));
        }
        rowKeys.push_back(key);
      }
      // Negative because the key's trailing edge lies inside the row's.
      all.push_back(rowKeys.back()->trailingAnchor().constraint(row->trailingAnchor(), -kSide));
      rows.push_back(row);
      keyViews.push_back(rowKeys);
    }
    // Closes the chain: the container becomes as tall as its rows, 4 * 54 = 216.
    all.push_back(rows.back()->bottomAnchor().constraint(keys->bottomAnchor()));
    LayoutConstraint::activate(all);
  }

  // The width each key should get in a root this wide: two sides and nine gaps come off, and ten
  // keys share the rest. For 390 that is (390 - 6 - 54) / 10 = 33. Below 60 the result is
  // negative.
  static double keyWidth(double width) {
    return (width - 2 * kSide - (kKeysPerRow - 1) * kKeyGap) / kKeysPerRow;
  }
};

}  // namespace platform::ui::testing
