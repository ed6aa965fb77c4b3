#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FoundationKit/Flow/FlowRecurrence.h"
#include "platform/defaults/Suite.h"
#include "platform/defaults/Value.h"

namespace foundationkit {

// One step of a guided flow. Whether it was handled, what it recorded then
// and the baselines of its recurrence persist in the program's standard
// user-defaults suite under keys built from `id`:
//   <id>              Boolean, handled
//   <id>_state        dictionary, the finish state
//   <id>_recurrence   dictionary: "timer" (seconds since 1970) and
//                     "counter_<counter id>" (integers)
// Two steps with the same id share that state and compare equal. A step is
// used from one thread at a time.
class FlowStep {
 public:
  enum class State { idle, waiting, active, finished };

  using Requirements = std::function<bool()>;
  using OnFinish = std::function<void(platform::defaults::Dictionary&)>;

  // Binds the standard suite, then records the baselines of counters that
  // have none yet (and an empty recurrence dictionary when there is none).
  FlowStep(std::string id, std::vector<std::shared_ptr<FlowStep>> dependencies,
           Requirements requirements, OnFinish onFinish = nullptr,
           std::optional<FlowRecurrence> recurrence = std::nullopt);

  const std::string& id() const { return id_; }

  // `finished` once handled, until the recurrence is due (which clears the
  // handled flag and the finish state) or `reset()`. Otherwise `idle` while
  // the requirements do not hold, `active` when every dependency is
  // finished, else `waiting`. A dependency met again while it is itself
  // being evaluated (a cycle) counts as not finished; within one call each
  // id is evaluated once.
  State evaluate();

  // Records fresh recurrence baselines, sets the handled flag, and stores
  // what `onFinish` recorded when it recorded anything.
  void markAsHandled();

  // Forgets the baselines (the recurrence dictionary stays, empty of them),
  // clears the handled flag and removes the finish state.
  void reset();

  std::optional<platform::defaults::Dictionary> finishState() const;

  // The steps that must be finished first; may be changed after
  // construction.
  std::vector<std::shared_ptr<FlowStep>> dependencies;
  Requirements requirements;
  OnFinish onFinish;
  std::optional<FlowRecurrence> recurrence;

  friend bool operator==(const FlowStep& a, const FlowStep& b) { return a.id_ == b.id_; }

 private:
  struct Evaluation {
    std::set<std::string> inProgress;
    std::map<std::string, State> states;
  };

  State evaluate(Evaluation& evaluation);
  State decide(Evaluation& evaluation);
  bool recurrenceIsDue() const;
  // One read-change-write of the recurrence dictionary in one transaction;
  // a missing dictionary stays missing.
  void changeRecurrence(const std::function<void(platform::defaults::Dictionary&)>& change);

  std::string stateKey() const { return id_ + "_state"; }
  std::string recurrenceKey() const { return id_ + "_recurrence"; }

  std::string id_;
  std::shared_ptr<platform::defaults::Suite> defaults_;
};

}  // namespace foundationkit

template <>
struct std::hash<foundationkit::FlowStep> {
  size_t operator()(const foundationkit::FlowStep& step) const {
    return std::hash<std::string>()(step.id());
  }
};
