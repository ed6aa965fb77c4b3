/*
 * Declares the data behind a navigation bar: items with an action and a weakly held target,
 * grouped per screen, and the bar that points at the top group. Most state is public and written
 * directly.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform::ui {

// A bar item; its action runs only while its target is alive.
class BarButtonItem {
 public:
  enum class SystemItem { done = 0, cancel = 1, edit = 2, save = 3, add = 4, close = 24 };
  enum class Style { plain = 0, done = 2 };

  BarButtonItem(SystemItem item, std::weak_ptr<void> target, std::function<void()> action);
  BarButtonItem(std::string title, Style style, std::weak_ptr<void> target,
                std::function<void()> action);

  std::optional<SystemItem> systemItem;
  std::string title;
  Style style = Style::plain;
  std::optional<Color> tintColor;
  ImagePtr image;
  bool isEnabled = true;
  std::shared_ptr<View> customView;

  // Runs the action, as a tap on the item does.
  void sendAction() const;

 private:
  std::weak_ptr<void> target_;
  // An expired weak_ptr and one never set both lock to null; this flag can tell the two apart.
  bool hasTarget_ = false;
  std::function<void()> action_;
};

class NavigationItem {
 public:
  std::string title;
  std::shared_ptr<View> titleView;
  std::shared_ptr<BarButtonItem> leftBarButtonItem;
  std::shared_ptr<BarButtonItem> rightBarButtonItem;
  bool hidesBackButton = false;
};

class NavigationBar : public View {
 public:
  using View::View;
  std::string className() const override { return "NavigationBar"; }
  std::optional<Color> barTintColor;
  bool isTranslucent = true;
  std::optional<Color> titleColor;
  // Not owned: whoever sets it must keep the item alive or reset this to null.
  NavigationItem* topItem = nullptr;
};

}  // namespace platform::ui
