#include "FoundationKit/Utilities/AtomicInt.h"

namespace foundationkit {
namespace {

// Signed overflow is undefined; unsigned arithmetic wraps by definition and
// converting back to int32_t is modular since C++20.
int32_t step(int32_t value, uint32_t delta) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + delta);
}

}  // namespace

int32_t AtomicInt::value() const {
  std::lock_guard lock(mutex_);
  return integer_;
}

int32_t AtomicInt::increment() {
  std::lock_guard lock(mutex_);
  integer_ = step(integer_, 1u);
  return integer_;
}

int32_t AtomicInt::decrement() {
  std::lock_guard lock(mutex_);
  integer_ = step(integer_, static_cast<uint32_t>(-1));
  return integer_;
}

}  // namespace foundationkit
