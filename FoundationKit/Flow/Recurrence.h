#pragma once

#include <string>

namespace foundationkit {

// A condition under which a handled flow step becomes due again, measured
// on some quantity (`ValueType`): due when `shouldRecur` says so for the
// value recorded when the step was last handled. Conditions are equal, and
// hashed, by `id` alone.
template <typename Value>
class Recurrence {
 public:
  using ValueType = Value;

  virtual ~Recurrence() = default;

  // The name of the condition within its step.
  virtual std::string id() const = 0;
  // The present value of the measured quantity.
  virtual ValueType current() const = 0;
  virtual bool shouldRecur(ValueType previousValue) const = 0;
};

}  // namespace foundationkit
