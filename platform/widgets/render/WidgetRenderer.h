#pragma once

// Draws a widget's layout record with the toolkit's renderer: every node
// becomes a view with a fixed frame (no constraints). Texts become labels
// whose attributed text carries the underline and strike-through colours and
// whose minimum scale factor is the scale the layout pass chose; clips
// become rounded, masking layers; opacities become view alpha.

#include <filesystem>
#include <memory>

#include "platform/core/Result.h"
#include "platform/ui/TraitCollection.h"
#include "platform/ui/View.h"
#include "platform/widgets/Layout.h"

namespace platform::widgets::render {

std::shared_ptr<ui::View> makeViewTree(const LayoutRecord& record);

// The record at `scale` device pixels per point in `style`.
Result<void> writePng(const LayoutRecord& record, const std::filesystem::path& file,
                      ui::UserInterfaceStyle style, double scale);

}  // namespace platform::widgets::render
