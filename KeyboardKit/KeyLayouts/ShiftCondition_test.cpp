/*
 * Checks that raw values 0 to 4 convert to a condition and back unchanged, and that the neighbours
 * on both sides, -1 and 5, give none.
 */
#include "KeyboardKit/KeyLayouts/ShiftCondition.h"

#include <gtest/gtest.h>

namespace keyboardkit {
namespace {

TEST(ShiftConditionTest, RawValuesOutsideTheCasesGiveNoCondition) {
  EXPECT_EQ(shiftConditionFromRawValue(0), ShiftCondition::regular);
  EXPECT_EQ(shiftConditionFromRawValue(2), ShiftCondition::caps);
  EXPECT_EQ(shiftConditionFromRawValue(4), ShiftCondition::symbols);
  EXPECT_EQ(shiftConditionFromRawValue(5), std::nullopt);
  EXPECT_EQ(shiftConditionFromRawValue(-1), std::nullopt);
  // Dereferencing relies on each value in the loop being in range.
  for (int raw = 0; raw <= 4; ++raw) EXPECT_EQ(rawValue(*shiftConditionFromRawValue(raw)), raw);
}

}  // namespace
}  // namespace keyboardkit
