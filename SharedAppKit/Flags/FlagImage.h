#pragma once

// Flags shown beside dialects in language pickers: one picture per dialect
// key and size, "<key><size suffix>" ("fr-CA_30") among the bundle's flag
// images, in @2x and @3x too.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TranslationKit/Dialects/Dialect.h"
#include "platform/ui/Image.h"

namespace sharedappkit {

enum class FlagSize { size27, size30, size60, size100 };

// "_27", "_30", "_60", "_100".
std::string_view rawValue(FlagSize size);
// Exactly those four suffixes; anything else gives none.
std::optional<FlagSize> flagSizeFromRawValue(std::string_view raw);

// Where the generated flag pictures lie in the bundle.
inline constexpr std::string_view kFlagImagesFolder = "Flags";

// The picture's name. Without mixed flags "es-US" and "fr-CA" borrow their
// mother country's flag ("es-ES", "fr-FR"); with them every dialect has its
// own.
std::string flagImageName(translationkit::DialectKey key, FlagSize size, bool useMixedFlag);

// The dialect's flag at the traits' scale; none when the dialect has no
// flag (auto, eo, hmn) or the picture is missing.
std::shared_ptr<platform::ui::Image> flagImage(
    const translationkit::Dialect& dialect, FlagSize forSize, bool useMixedFlag,
    const std::optional<platform::ui::TraitCollection>& traits = std::nullopt);

}  // namespace sharedappkit
