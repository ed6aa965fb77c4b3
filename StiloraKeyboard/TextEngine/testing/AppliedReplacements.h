#pragma once

#include <string>
#include <vector>

#include "StiloraKeyboard/TextEngine/TextReplacement.h"

namespace stilora::testing {

// `text` with every record applied as the whole-field editor would, last
// range first; a test failure for each record whose old text is not the
// text at its range.
std::string appliedReplacements(std::string text, std::vector<TextReplacement> records);

}  // namespace stilora::testing
