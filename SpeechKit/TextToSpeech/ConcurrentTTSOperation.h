#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/dispatch/Operation.h"

namespace speechkit {

// Why a speech operation ended without its result.
struct ConcurrentTTSOperationError {
  enum class Code { cancelled };
  static constexpr std::string_view errorDomain = "com.quorvexapp.concurrent_operation";

  static ConcurrentTTSOperationError cancelled() { return {}; }
  Code code = Code::cancelled;

  std::string_view message() const { return "Operation got canceled"; }
  int64_t errorCode() const { return -1; }
  std::string_view errorMessage() const { return message(); }
  std::string_view domain() const { return errorDomain; }
  friend bool operator==(const ConcurrentTTSOperationError&,
                         const ConcurrentTTSOperationError&) = default;
};

// The base of every speech operation: it ends when a subclass sets `finished`
// (or `cached`, when the result came from a local store), not when `main`
// returns, so work that waits for a download or a player keeps its queue
// slot. State and error may be touched from the queue's thread, the main
// thread and a cancelling thread.
class ConcurrentTTSOperation : public platform::dispatch::Operation {
 public:
  enum class State { ready, executing, finished, cached };
  // The key under which a change into or out of the state is announced.
  static std::string_view keyPath(State state);

  ConcurrentTTSOperation() = default;

  std::optional<platform::Error> error() const;
  void setError(std::optional<platform::Error> error);
  State state() const;
  // Announces will-change for the new then the old key, and did-change for
  // the old then the new key, even when nothing changes. Once the operation
  // is finished or cached it stays so: a later write still announces.
  void setState(State state);

  void start() override;
  // Sets the cancelled flag and error; an executing operation ends at once.
  void cancel() override;
  bool isReady() const override;
  bool isExecuting() const override;
  bool isFinished() const override;
  bool isAsynchronous() const override { return true; }

 private:
  mutable std::mutex mutex_;
  std::optional<platform::Error> error_;
  // Read on every announcement by the queue and the dependents: no lock.
  std::atomic<State> state_{State::ready};
};

}  // namespace speechkit
