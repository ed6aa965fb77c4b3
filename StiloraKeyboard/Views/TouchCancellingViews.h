#pragma once
// Small views of the keyboard's bars and panels: scroll and table views in
// which a drag that starts on a button still scrolls, and a text view that
// never takes the focus from the host's field.
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"

namespace stilora {

class TouchesCancelScrollView : public platform::ui::ScrollView {
 public:
  using ScrollView::ScrollView;
  std::string className() const override { return "TouchesCancelScrollView"; }
  // Controls inside the content give up their touches to a drag.
  bool touchesShouldCancel(platform::ui::View* view) override;
};

class TouchesCancelTableView : public platform::ui::TableView {
 public:
  using TableView::TableView;
  std::string className() const override { return "TouchesCancelTableView"; }
  bool touchesShouldCancel(platform::ui::View* view) override;
};

class DisabledResponderTextView : public platform::ui::TextView {
 public:
  using TextView::TextView;
  std::string className() const override { return "DisabledResponderTextView"; }
  bool canBecomeFirstResponder() const override { return false; }
};

}  // namespace stilora
