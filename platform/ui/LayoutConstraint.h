#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class View;

// Raw values are the platform's.
enum class LayoutAttribute {
  notAnAttribute = 0,
  left = 1,
  right = 2,
  top = 3,
  bottom = 4,
  leading = 5,
  trailing = 6,
  width = 7,
  height = 8,
  centerX = 9,
  centerY = 10,
  lastBaseline = 11,
  firstBaseline = 12,
  leftMargin = 13,
  rightMargin = 14,
  topMargin = 15,
  bottomMargin = 16,
  leadingMargin = 17,
  trailingMargin = 18,
  centerXWithinMargins = 19,
  centerYWithinMargins = 20
};
// Which rectangle of a view an anchor measures: its frame, the frame inset
// by its layout margins, or by its safe area.
enum class LayoutGuideKind { view, layoutMargins, safeArea };
enum class LayoutRelation { lessThanOrEqual = -1, equal = 0, greaterThanOrEqual = 1 };
std::string toString(LayoutAttribute attribute);

namespace LayoutPriority {
inline constexpr float required = 1000;
inline constexpr float defaultHigh = 750;
inline constexpr float defaultLow = 250;
inline constexpr float fittingSizeLevel = 50;
}  // namespace LayoutPriority

enum class LayoutAxis { horizontal = 0, vertical = 1 };

// A constraint is a record: first item attribute relation second item
// attribute × multiplier + constant, at a priority. Items are held weakly.
// The layout pass solves the active constraints of a view tree together
// (see ConstraintLayout.h).
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
 public:
  LayoutConstraint(const std::shared_ptr<View>& firstItem, LayoutAttribute firstAttribute,
                   LayoutRelation relation, const std::shared_ptr<View>& secondItem,
                   LayoutAttribute secondAttribute, double multiplier, double constant);

  static std::shared_ptr<LayoutConstraint> make(
      const std::shared_ptr<View>& firstItem, LayoutAttribute firstAttribute,
      LayoutRelation relation, const std::shared_ptr<View>& secondItem = nullptr,
      LayoutAttribute secondAttribute = LayoutAttribute::notAnAttribute, double multiplier = 1,
      double constant = 0);

  std::shared_ptr<View> firstItem() const { return firstItem_.lock(); }
  std::shared_ptr<View> secondItem() const { return secondItem_.lock(); }
  bool hasSecondItem() const { return hasSecondItem_; }
  const LayoutAttribute firstAttribute;
  const LayoutRelation relation;
  const LayoutAttribute secondAttribute;
  const double multiplier;
  float priority = LayoutPriority::required;
  std::string identifier;
  // Set by guide anchors: the items' rectangles the attributes refer to.
  LayoutGuideKind firstGuide = LayoutGuideKind::view;
  LayoutGuideKind secondGuide = LayoutGuideKind::view;

  double constant() const { return constant_; }
  // Marks the items' superview for layout, so the new constant shows at the
  // next pass.
  void setConstant(double constant);

  bool isActive() const { return installedOn_ != nullptr; }
  // Installs the constraint on the closest common ancestor of its items, or
  // removes it from the view that holds it.
  void setActive(bool active);
  static void activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  // When it was added, for "the last added wins".
  uint64_t order() const { return order_; }

  // Set once the layout pass has had to break this required constraint,
  // so that the conflict is reported once.
  bool reportedBroken = false;

 private:
  friend class View;
  void touchLayout() const;

  std::weak_ptr<View> firstItem_;
  std::weak_ptr<View> secondItem_;
  bool hasSecondItem_;
  double constant_;
  View* installedOn_ = nullptr;
  uint64_t order_ = 0;
};

using ConstraintList = std::vector<std::shared_ptr<LayoutConstraint>>;

// Anchors as the platform offers them.
struct LayoutAnchor {
  std::weak_ptr<View> item;
  LayoutAttribute attribute;
  LayoutGuideKind guide = LayoutGuideKind::view;

  std::shared_ptr<LayoutConstraint> constraint(const LayoutAnchor& other,
                                               double constant = 0) const;  // equalTo
  std::shared_ptr<LayoutConstraint> constraint(const LayoutAnchor& other, LayoutRelation relation,
                                               double constant = 0) const;
  std::shared_ptr<LayoutConstraint> constraint(const LayoutAnchor& other, double multiplier,
                                               double constant) const;  // dimension × m + c
  std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
  // dimension (relation) constant
  std::shared_ptr<LayoutConstraint> constraintToConstant(LayoutRelation relation,
                                                         double constant) const;
};

// A view's layout margins or safe area as a rectangle constraints can refer
// to.
struct LayoutGuide {
  std::weak_ptr<View> owningView;
  LayoutGuideKind kind;
  LayoutAnchor anchor(LayoutAttribute attribute) const { return {owningView, attribute, kind}; }
  LayoutAnchor leadingAnchor() const { return anchor(LayoutAttribute::leading); }
  LayoutAnchor trailingAnchor() const { return anchor(LayoutAttribute::trailing); }
  LayoutAnchor leftAnchor() const { return anchor(LayoutAttribute::left); }
  LayoutAnchor rightAnchor() const { return anchor(LayoutAttribute::right); }
  LayoutAnchor topAnchor() const { return anchor(LayoutAttribute::top); }
  LayoutAnchor bottomAnchor() const { return anchor(LayoutAttribute::bottom); }
  LayoutAnchor widthAnchor() const { return anchor(LayoutAttribute::width); }
  LayoutAnchor heightAnchor() const { return anchor(LayoutAttribute::height); }
  LayoutAnchor centerXAnchor() const { return anchor(LayoutAttribute::centerX); }
  LayoutAnchor centerYAnchor() const { return anchor(LayoutAttribute::centerY); }
};

// Builds constraints from a visual format: `H:` or `V:`, `|` for the
// superview, `[name]` or `[name(size)]` with a number or metric name, and
// spacings of a number, a metric name, or the standard 8 (`-`). Any other
// form is a programming error: the process stops with a message that names
// the format.
ConstraintList constraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views);

// The parser on its own, for the fuzz target: gives the error text instead
// of stopping.
struct VisualFormatItem {
  enum class Kind { superview, view, spacing };
  Kind kind;
  std::string name;
  double value = 0;  // spacing, or the view's size when hasSize
  bool hasSize = false;
};
struct VisualFormat {
  bool vertical = false;
  std::vector<VisualFormatItem> items;
};
bool parseVisualFormat(const std::string& format, const std::map<std::string, double>& metrics,
                       VisualFormat& out, std::string& error);

}  // namespace platform::ui
