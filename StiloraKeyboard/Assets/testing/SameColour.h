#pragma once

#include <cmath>
#include <cstddef>
#include <optional>

#include "platform/ui/Color.h"
#include "platform/ui/TraitCollection.h"

namespace stilora::testing {

// Two colours that look the same in the light style, whatever their form
// (a named colour's dynamic value or the static one a view resolved).
inline bool sameColour(const std::optional<platform::ui::Color>& a,
                       const std::optional<platform::ui::Color>& b) {
  if (!a || !b) return !a && !b;
  const auto x = a->resolvedColor(platform::ui::TraitCollection()).rgbaComponents();
  const auto y = b->resolvedColor(platform::ui::TraitCollection()).rgbaComponents();
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(x[i] - y[i]) > 1e-6) return false;
  return true;
}

}  // namespace stilora::testing
