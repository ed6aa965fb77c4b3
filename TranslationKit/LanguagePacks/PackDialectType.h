#pragma once

namespace translationkit {

// The two roles the dialects of a pack-served direction play: the common
// language (English) and the other one.
enum class PackDialectType { common, distinguishing };

}  // namespace translationkit
