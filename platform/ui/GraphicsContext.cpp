/*
 * Keeps the current drawing context in one process-wide pointer, null at first.
 */
#include "platform/ui/GraphicsContext.h"

namespace platform::ui {

GraphicsContext*& GraphicsContext::slot() {
  static GraphicsContext* current = nullptr;
  return current;
}

GraphicsContext* GraphicsContext::current() { return slot(); }

}  // namespace platform::ui
