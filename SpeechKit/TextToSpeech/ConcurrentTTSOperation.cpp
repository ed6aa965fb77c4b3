/*
 * Holds an operation's state in one atomic value and announces every write under the keys of the
 * old and new states, so that a watching queue can follow along. start() moves from ready to
 * executing and runs main(); a subclass or cancel() later writes an ended state through
 * setState(). The error has its own mutex, since an optional Error is no atomic value.
 */
#include "SpeechKit/TextToSpeech/ConcurrentTTSOperation.h"

namespace speechkit {
namespace {
bool isEnded(ConcurrentTTSOperation::State state) {
  return state == ConcurrentTTSOperation::State::finished ||
         state == ConcurrentTTSOperation::State::cached;
}
}  // namespace

std::string_view ConcurrentTTSOperation::keyPath(State state) {
  switch (state) {
    case State::ready:
      return "isReady";
    case State::executing:
      return "isExecuting";
    case State::finished:
      return "isFinished";
    case State::cached:
      return "isCached";
  }
  return "isReady";
}

std::optional<platform::Error> ConcurrentTTSOperation::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

void ConcurrentTTSOperation::setError(std::optional<platform::Error> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

ConcurrentTTSOperation::State ConcurrentTTSOperation::state() const { return state_.load(); }

void ConcurrentTTSOperation::setState(State state) {
  const State old = this->state();
  willChangeValue(keyPath(state));
  willChangeValue(keyPath(old));
  // An ended operation never starts over, and never ends twice: the queue
  // and the dependents already let go of it.
  State current = state_.load();
  // A failed exchange reloads current, so the loop checks again. If another thread has just
  // written finished, a late cached is dropped here.
  while (!isEnded(current) && !state_.compare_exchange_weak(current, state)) {
  }
  didChangeValue(keyPath(old));
  didChangeValue(keyPath(state));
}

void ConcurrentTTSOperation::start() {
  if (isCancelled()) {
    setError(platform::Error::from(ConcurrentTTSOperationError::cancelled()));
    setState(State::finished);
    return;
  }
  setState(State::executing);
  main();
}

void ConcurrentTTSOperation::cancel() {
  Operation::cancel();
  setError(platform::Error::from(ConcurrentTTSOperationError::cancelled()));
  // An operation still ready stays ready; start() later sees the flag and finishes it without
  // calling main().
  if (state() == State::executing) setState(State::finished);
}

bool ConcurrentTTSOperation::isReady() const {
  return Operation::isReady() && state() == State::ready;
}

bool ConcurrentTTSOperation::isExecuting() const { return state() == State::executing; }

bool ConcurrentTTSOperation::isFinished() const { return isEnded(state()); }

}  // namespace speechkit
