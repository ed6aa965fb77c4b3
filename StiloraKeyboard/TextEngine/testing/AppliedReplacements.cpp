/*
 * Applies text replacements to a string and checks that each one names the text it replaces.
 */
#include "StiloraKeyboard/TextEngine/testing/AppliedReplacements.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "KeyboardKit/Text/TextPositions.h"

namespace stilora::testing {

std::string appliedReplacements(std::string text, std::vector<TextReplacement> records) {
  // Going from the highest start down keeps the remaining offsets valid: replacing 4..6 first
  // leaves a record at 0..2 where it was.
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return a.previousRange.lowerBound() > b.previousRange.lowerBound();
  });
  for (const TextReplacement& r : records) {
    const int64_t lower = r.previousRange.lowerBound().rawValue;
    const int64_t upper = r.previousRange.upperBound().rawValue;
    // EXPECT_EQ does not stop the function, so a mismatched record is still applied.
    EXPECT_EQ(keyboardkit::slice(text, lower, upper), r.previousString) << r.debugDescription();
    text = keyboardkit::substringToIndex(text, lower) + r.newString +
           keyboardkit::substringFromIndex(text, upper);
  }
  return text;
}

}  // namespace stilora::testing
