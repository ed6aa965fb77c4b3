#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"

namespace platform::ui {

// The colours of one colour file (see `Color::named`); a malformed entry is
// kept as none, so it reads like a missing name, and is reported on stderr
// with `origin`.
using ColorTable = std::map<std::string, std::optional<Color>>;
ColorTable parseColorFile(std::string_view text, const std::string& origin);

}  // namespace platform::ui
