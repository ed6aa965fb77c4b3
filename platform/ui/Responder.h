#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform::ui {

class Touch;
class Event;
class View;
class Window;
class GestureRecognizer;

using TouchSet = std::vector<std::shared_ptr<Touch>>;

// A link of the responder chain. Unhandled touches travel up `next()`.
class Responder : public std::enable_shared_from_this<Responder> {
 public:
  Responder() = default;
  virtual ~Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  virtual Responder* next() const { return nullptr; }

  virtual void touchesBegan(const TouchSet& touches, const Event* event);
  virtual void touchesMoved(const TouchSet& touches, const Event* event);
  virtual void touchesEnded(const TouchSet& touches, const Event* event);
  virtual void touchesCancelled(const TouchSet& touches, const Event* event);

  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  // Tells whether this responder is now the first responder.
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  bool isFirstResponder() const;
};

}  // namespace platform::ui
