#pragma once

#include <cstdint>
#include <mutex>

namespace foundationkit {

// A signed 32-bit counter that several threads may change. Each step returns
// the count it produced, so concurrent increments never hand two callers the
// same number. A step past either end of the 32-bit range wraps around (two's
// complement): INT32_MAX + 1 gives INT32_MIN.
class AtomicInt {
 public:
  explicit AtomicInt(int32_t value) : integer_(value) {}
  AtomicInt(const AtomicInt&) = delete;
  AtomicInt& operator=(const AtomicInt&) = delete;

  int32_t value() const;
  int32_t increment();
  int32_t decrement();

 private:
  mutable std::mutex mutex_;
  int32_t integer_;
};

}  // namespace foundationkit
