#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Path.h"

namespace platform::ui {

// What views draw on in `draw(context, rect)`. Coordinates are the view's
// own; the renderer implements it over cairo and tests record the calls.
class GraphicsContext {
 public:
  virtual ~GraphicsContext() = default;
  virtual void clear(const Rect& rect) = 0;
  virtual void fillRect(const Rect& rect, const Color& color) = 0;
  virtual void strokeLine(Point from, Point to, const Color& color, double width, LineCap cap) = 0;
  virtual void fillPath(const Path& path, const Color& color, FillRule rule) = 0;
  virtual void strokePath(const Path& path, const Color& color, double width, LineCap cap) = 0;
  virtual void drawImage(const Image& image, const Rect& rect) = 0;

  // The context views draw into at the moment; null outside drawing.
  static GraphicsContext* current();

 protected:
  friend class ScopedGraphicsContext;
  static GraphicsContext*& slot();
};

class ScopedGraphicsContext {
 public:
  explicit ScopedGraphicsContext(GraphicsContext& context) : previous_(GraphicsContext::slot()) {
    GraphicsContext::slot() = &context;
  }
  ~ScopedGraphicsContext() { GraphicsContext::slot() = previous_; }
  ScopedGraphicsContext(const ScopedGraphicsContext&) = delete;
  ScopedGraphicsContext& operator=(const ScopedGraphicsContext&) = delete;

 private:
  GraphicsContext* previous_;
};

}  // namespace platform::ui
