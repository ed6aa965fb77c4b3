/*
 * Turns drawing calls into plain values, appended to one list in the order they arrive, and
 * renders nothing. Each override fills the same record type, leaving the fields its operation has
 * no use for empty, so op tells which fields count.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/ui/GraphicsContext.h"

namespace platform::ui::testing {

// Keeps every drawing call, so tests can read what a view drew.
class RecordingGraphicsContext : public GraphicsContext {
 public:
  // The overrides fill this by position, so a field inserted or moved here changes what their
  // initializers mean.
  struct Call {
    std::string op;  // "clear", "fillRect", "strokeLine", "fillPath", "strokePath", "drawImage"
    Rect rect;
    Point from, to;
    Color color;
    double width = 0;
    LineCap cap = LineCap::butt;
    Path path;
  };

  void clear(const Rect& rect) override { calls.push_back({"clear", rect, {}, {}, {}, 0, {}, {}}); }
  void fillRect(const Rect& rect, const Color& color) override {
    calls.push_back({"fillRect", rect, {}, {}, color, 0, {}, {}});
  }
  void strokeLine(Point from, Point to, const Color& color, double width, LineCap cap) override {
    calls.push_back({"strokeLine", {}, from, to, color, width, cap, {}});
  }
  // The fill rule is not kept, so fills that differ only in it record alike.
  void fillPath(const Path& path, const Color& color, FillRule) override {
    calls.push_back({"fillPath", path.bounds(), {}, {}, color, 0, {}, path});
  }
  void strokePath(const Path& path, const Color& color, double width, LineCap cap) override {
    calls.push_back({"strokePath", path.bounds(), {}, {}, color, width, cap, path});
  }
  // Only the target rectangle is kept, not which image was drawn.
  void drawImage(const Image&, const Rect& rect) override {
    calls.push_back({"drawImage", rect, {}, {}, {}, 0, {}, {}});
  }

  std::vector<Call> calls;
};

}  // namespace platform::ui::testing
