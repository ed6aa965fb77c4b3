#pragma once

#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace sharedappkit {

// Makes `child` a child of `parent` whose view fills `container` (a view of
// the parent's hierarchy) and follows its size.
void embed(platform::ui::ViewController& parent,
           const std::shared_ptr<platform::ui::ViewController>& child,
           const std::shared_ptr<platform::ui::View>& container);

}  // namespace sharedappkit
