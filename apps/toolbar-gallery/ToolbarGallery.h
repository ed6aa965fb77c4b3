#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Window.h"

namespace toolbargallery {

// A view the pictures are checked at: its frame in the window and the
// named colour of the catalogue that its middle shows.
struct Probe {
  std::string view;
  platform::ui::Rect frame;
  // The named colour at `point`; empty when only the frame is of interest.
  std::string colour;
  // Where the colour shows: clear of the icons and titles in the middle,
  // 2.5 points in from the left edge at half height unless given.
  std::optional<platform::ui::Point> point;
};

// One state of the toolbar (the 54-point strip) or of a panel (the strip
// with the key area below it), driven on virtual time.
struct Scene {
  std::shared_ptr<platform::ui::Window> window;
  std::vector<Probe> probes;
  // Objects the scene keeps alive while it is drawn.
  std::vector<std::shared_ptr<void>> keep;
};

// The states, toolbar states first.
const std::vector<std::string>& stateNames();
// Builds the real toolbar scene and drives it into `state`, moving the
// caller's virtual clock with `advance`; the caller owns the toolkit context.
Scene makeScene(const std::string& state, const std::function<void(double)>& advance);

// Where the key area of the panel states sits and the colour of its keys.
inline constexpr double kKeyAreaHeight = 216;
inline constexpr const char* kKeyColour = "stiloraDarkGray";

}  // namespace toolbargallery
