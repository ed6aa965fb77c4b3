/*
 * Gives responders their default behaviour: touches are handed to the next link until one
 * overrides the method or the chain ends. First responder status is a single weak reference in the
 * current context, so a destroyed holder simply reads as none.
 */
#include "platform/ui/Responder.h"

#include "platform/ui/Context.h"

namespace platform::ui {

void Responder::touchesBegan(const TouchSet& touches, const Event* event) {
  if (Responder* n = next()) n->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, const Event* event) {
  if (Responder* n = next()) n->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, const Event* event) {
  if (Responder* n = next()) n->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, const Event* event) {
  if (Responder* n = next()) n->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Context& context = Context::current();
  auto current = context.firstResponder.lock();
  if (current.get() == this) return true;
  // The holder has to give way first; if it refuses, it keeps the status and this call fails.
  if (current && !current->resignFirstResponder()) return false;
  context.firstResponder = weak_from_this();
  return true;
}

bool Responder::resignFirstResponder() {
  if (!canResignFirstResponder()) return false;
  Context& context = Context::current();
  // Resigning without being first still succeeds, but must not clear another responder's status.
  if (context.firstResponder.lock().get() == this) context.firstResponder.reset();
  return true;
}

bool Responder::isFirstResponder() const {
  return Context::current().firstResponder.lock().get() == this;
}

}  // namespace platform::ui
