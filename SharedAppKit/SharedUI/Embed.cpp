/*
 * Registration with the parent and willMove come before the child's view enters the container, and
 * didMove follows once the view is sized and inserted.
 */
#include "SharedAppKit/SharedUI/Embed.h"

namespace sharedappkit {

using namespace platform::ui;

void embed(ViewController& parent, const std::shared_ptr<ViewController>& child,
           const std::shared_ptr<View>& container) {
  parent.addChild(child);
  child->willMove(&parent);
  auto view = child->view();
  view->setFrame(container->bounds());
  view->autoresizingMask = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  container->addSubview(view);
  child->didMove(&parent);
}

}  // namespace sharedappkit
