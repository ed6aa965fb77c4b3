#pragma once

#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace stilora {

// Which edges of a sideways-scrolling text fade out: the sides beyond which
// the text continues. `left` means the text sits at its start (so only the
// right edge fades), `right` that it sits at its end.
enum class EdgeFadeState { none, both, left, right };

inline constexpr double kEdgeFadeWidth = 16;
// Within this many points of an end the text counts as being at that end.
inline constexpr double kEdgeFadeSlack = 3;

// The state for `scroller`, whose visible part is `container`.
EdgeFadeState edgeFadeState(const platform::ui::ScrollView& scroller,
                            const platform::ui::View& container);

// Lays the three parts of the fade mask over a `container`-sized area: the
// two fades and the opaque middle between them.
void layoutEdgeFades(EdgeFadeState state, platform::ui::Size container, platform::ui::View& left,
                     platform::ui::View& middle, platform::ui::View& right);

// The mask view holding the three parts, the middle opaque.
std::shared_ptr<platform::ui::View> makeEdgeFadeMask(
    const std::shared_ptr<platform::ui::View>& left,
    const std::shared_ptr<platform::ui::View>& right,
    const std::shared_ptr<platform::ui::View>& middle);

}  // namespace stilora
