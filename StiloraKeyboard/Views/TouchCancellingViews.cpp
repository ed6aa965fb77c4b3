/*
 * Makes controls give up their touches to a drag in both scrolling views; for other views the
 * answer is left to the toolkit's base class.
 */
#include "StiloraKeyboard/Views/TouchCancellingViews.h"

#include "platform/ui/Control.h"

namespace stilora {

namespace {
bool isControl(platform::ui::View* view) {
  return dynamic_cast<platform::ui::Control*>(view) != nullptr;
}
}  // namespace

bool TouchesCancelScrollView::touchesShouldCancel(platform::ui::View* view) {
  return isControl(view) || ScrollView::touchesShouldCancel(view);
}

bool TouchesCancelTableView::touchesShouldCancel(platform::ui::View* view) {
  return isControl(view) || TableView::touchesShouldCancel(view);
}

}  // namespace stilora
