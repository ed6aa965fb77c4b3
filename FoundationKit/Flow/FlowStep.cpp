/*
 * Derives a step's state from entries persisted in the defaults suite. Construction seeds counter
 * baselines that are missing, markAsHandled replaces the baselines and sets the flag, and evaluate
 * reads both back, walking the dependencies with one shared Evaluation. Evaluating can also write,
 * since a due recurrence clears the flag and the finish state. Without a suite nothing is stored,
 * and a step is then never finished.
 */
#include "FoundationKit/Flow/FlowStep.h"

#include <cmath>
#include <utility>

namespace foundationkit {

namespace {

using platform::defaults::Dictionary;
using platform::defaults::Value;

std::string counterKey(const CountRecurrence& counter) { return "counter_" + counter.id(); }

}  // namespace

FlowStep::FlowStep(std::string id, std::vector<std::shared_ptr<FlowStep>> dependencies,
                   Requirements requirements, OnFinish onFinish,
                   std::optional<FlowRecurrence> recurrence)
    : dependencies(std::move(dependencies)),
      requirements(std::move(requirements)),
      onFinish(std::move(onFinish)),
      recurrence(std::move(recurrence)),
      id_(std::move(id)),
      defaults_(platform::defaults::Suite::open()) {
  // The parameters are moved from; use the members.
  if (!this->recurrence || !defaults_) return;
  // Creates the dictionary only when the key is absent. changeRecurrence leaves a missing
  // dictionary missing, so without this the baselines below would have nowhere to go.
  defaults_->update(recurrenceKey(), [](const std::optional<Value>& old) {
    return old ? *old : Value(Dictionary{});
  });

  // Counters are asked only for the baselines that are missing, and before
  // the transaction, since a counter may read the defaults itself.
  std::optional<Dictionary> stored = defaults_->dictionaryValue(recurrenceKey());
  if (!stored) return;
  std::map<std::string, int64_t> baselines;
  for (const CountRecurrence& counter : this->recurrence->counters) {
    std::string key = counterKey(counter);
    // Counters with equal ids share one key; the second test keeps the first reading and asks only
    // once.
    if (!stored->count(key) && !baselines.count(key)) baselines[key] = counter.current();
  }
  if (baselines.empty()) return;
  changeRecurrence([&](Dictionary& dictionary) {
    // try_emplace keeps a baseline that was stored between the read above and this transaction.
    for (const auto& [key, value] : baselines) dictionary.try_emplace(key, value);
  });
}

void FlowStep::changeRecurrence(const std::function<void(Dictionary&)>& change) {
  if (!defaults_) return;
  defaults_->update(recurrenceKey(), [&](const std::optional<Value>& old) -> std::optional<Value> {
    const Dictionary* dictionary = old ? old->getIf<Dictionary>() : nullptr;
    // Returning the old value leaves an absent entry, or one that is not a dictionary, as it was.
    if (dictionary == nullptr) return old;
    Dictionary changed = *dictionary;
    change(changed);
    return Value(std::move(changed));
  });
}

FlowStep::State FlowStep::evaluate() {
  Evaluation evaluation;
  return evaluate(evaluation);
}

FlowStep::State FlowStep::evaluate(Evaluation& evaluation) {
  if (auto known = evaluation.states.find(id_); known != evaluation.states.end())
    return known->second;
  // Met again inside its own evaluation: a cycle, which cannot be finished
  // through this path.
  if (!evaluation.inProgress.insert(id_).second) return State::waiting;
  State state = decide(evaluation);
  evaluation.inProgress.erase(id_);
  // Only a completed result is remembered; the provisional waiting given to a repeat visit is not.
  evaluation.states.emplace(id_, state);
  return state;
}

FlowStep::State FlowStep::decide(Evaluation& evaluation) {
  bool handled = defaults_ && defaults_->boolValue(id_).value_or(false);
  if (handled && recurrence && recurrenceIsDue()) {
    // The baselines stay in place here; markAsHandled overwrites them when the step is handled
    // again.
    defaults_->set(id_, false);
    defaults_->remove(stateKey());
    handled = false;
  }
  // Tested before the requirements and dependencies, so neither can take a handled step out of
  // finished.
  if (handled) return State::finished;
  // An empty requirements function counts as one that does not hold.
  if (!requirements || !requirements()) return State::idle;
  bool allFinished = true;
  for (const std::shared_ptr<FlowStep>& dependency : dependencies) {
    // There is no early exit, so a later dependency whose recurrence is due still gets its flag
    // cleared. Null entries are skipped and do not block.
    if (dependency && dependency->evaluate(evaluation) != State::finished) allFinished = false;
  }
  return allFinished ? State::active : State::waiting;
}

// Needs both the suite and the recurrence to be present, which decide checks before calling.
bool FlowStep::recurrenceIsDue() const {
  std::optional<Dictionary> stored = defaults_->dictionaryValue(recurrenceKey());
  auto entry = [&](const std::string& key) -> const Value* {
    if (!stored) return nullptr;
    auto it = stored->find(key);
    return it == stored->end() ? nullptr : &it->second;
  };

  // Remains true without a timer, or when its record is missing or not finite, leaving the
  // decision to the counters.
  bool timeDue = true;
  if (recurrence->timer) {
    const Value* timer = entry("timer");
    std::optional<double> recorded = timer ? timer->asDouble() : std::nullopt;
    if (recorded && std::isfinite(*recorded)) timeDue = recurrence->timer->shouldRecur(*recorded);
  }
  for (const CountRecurrence& counter : recurrence->counters) {
    const Value* baseline = entry(counterKey(counter));
    // A missing or non-integer baseline counts as 0: with a threshold of 5, a counter at 12 is
    // then due.
    int64_t recorded = baseline ? baseline->asInteger().value_or(0) : 0;
    if (!counter.shouldRecur(recorded)) return false;
  }
  return timeDue;
}

void FlowStep::markAsHandled() {
  if (!defaults_) return;
  if (recurrence) {
    std::vector<std::pair<std::string, int64_t>> counts;
    // Counters and clock are read before the transaction, for the same reason as in the
    // constructor.
    for (const CountRecurrence& counter : recurrence->counters)
      counts.emplace_back(counterKey(counter), counter.current());
    std::optional<double> now;
    if (recurrence->timer) now = recurrence->timer->current();
    changeRecurrence([&](Dictionary& dictionary) {
      for (const auto& [key, count] : counts) dictionary.insert_or_assign(key, Value(count));
      if (now) dictionary.insert_or_assign("timer", Value(*now));
    });
  }
  // Written after the baselines; in the other order, a reader in between could find the step
  // handled but still due by its old baselines.
  defaults_->set(id_, true);
  if (onFinish) {
    Dictionary state;
    // Runs once the flag is stored, so the callback already sees the step as handled.
    onFinish(state);
    if (!state.empty()) defaults_->set(stateKey(), Value(std::move(state)));
  }
}

void FlowStep::reset() {
  if (!defaults_) return;
  if (recurrence) {
    // The erased counter baselines return at the next markAsHandled, or when a step with this id
    // is constructed again.
    changeRecurrence([&](Dictionary& dictionary) {
      for (const CountRecurrence& counter : recurrence->counters)
        dictionary.erase(counterKey(counter));
      dictionary.erase("timer");
    });
  }
  defaults_->set(id_, false);
  defaults_->remove(stateKey());
}

std::optional<Dictionary> FlowStep::finishState() const {
  if (!defaults_) return std::nullopt;
  return defaults_->dictionaryValue(stateKey());
}

}  // namespace foundationkit
