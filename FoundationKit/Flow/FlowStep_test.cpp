/*
 * Checks flow steps against a real defaults suite in a temporary home, under virtual time. Most
 * behaviour is covered by a table: each case runs a script on a fresh Scene, notes the states it
 * sees, and is compared both on those states and on the text an external tool prints for the
 * stored suite. Separate tests cover dependency cycles and the number of times shared dependencies
 * are evaluated.
 */
#include "FoundationKit/Flow/FlowStep.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/defaults/Suite.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

using platform::defaults::Dictionary;
using platform::defaults::Value;
using State = FlowStep::State;

// Both the temporary home and the dump command use this name, so the tool reads the suite the
// steps write.
constexpr const char* kBundle = "org.stilora.flow-tests";
// The virtual wall clock starts at 2027-01-01 00:00:00 UTC.
constexpr double kStart = 1'798'761'600;

// What `defaults-tool dump` prints for the standard suite of the tests.
std::string dump() {
  // Running the tool as another process checks what really reached storage, not values held in
  // this one.
  std::string command = std::string(DEFAULTS_TOOL_PATH) + " --bundle " + kBundle + " dump -";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = pclose(pipe);
  // The marker makes the comparison fail when the tool breaks, even if its output so far matches
  // or is empty.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "(defaults-tool failed)";
  return out;
}

// One case's world: a fresh standard suite, virtual time, and the counters
// and switches the steps read.
struct Scene {
  platform::dispatch::ScopedVirtualTime time;
  platform::files::testing::TemporaryHome home{kBundle};
  // Shared by the counters that counter() makes; scripts assign to it to move them.
  int64_t count = 0;
  std::vector<State> states;

  // With the defaults a step has no dependencies and its requirements hold, so it starts out
  // active.
  std::shared_ptr<FlowStep> step(
      const std::string& id, std::vector<std::shared_ptr<FlowStep>> dependencies = {},
      std::function<bool()> requirements = [] { return true; },
      FlowStep::OnFinish onFinish = nullptr,
      std::optional<FlowRecurrence> recurrence = std::nullopt) {
    return std::make_shared<FlowStep>(id, std::move(dependencies), std::move(requirements),
                                      std::move(onFinish), std::move(recurrence));
  }
  CountRecurrence counter(const std::string& id, int64_t every) {
    // The lambda captures the scene by pointer, so the counter, and a step holding it, must not be
    // called after the scene is gone.
    return CountRecurrence(id, every, [this] { return count; });
  }
  // Evaluating may clear a due step, so a note can change the final dump as well as the list of
  // states.
  void note(FlowStep& step) { states.push_back(step.evaluate()); }
  void advance(double seconds) { time.advance(seconds); }
  void setWallClockBack(double seconds) {
    // The base is the instant at which the virtual clock starts, so an argument of 86'400 means
    // one day before it.
    time.executor().clock().setWallStart(
        std::chrono::system_clock::time_point(std::chrono::seconds(1'798'761'600)) -
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double>(seconds)));
  }
  // Writes directly to the suite, past the steps, to plant records that markAsHandled would not
  // produce.
  void store(const std::string& key, Value value) {
    platform::defaults::Suite::open()->set(key, value);
  }
};

FlowStep::OnFinish recording(const std::string& key, const std::string& value) {
  // Captures by copy, because the callback outlives the arguments.
  return [=](Dictionary& state) { state[key] = value; };
}

// The states must match in the order they were noted, and the stored text must match exactly, so a
// leftover or unexpected key also fails the case.
struct Case {
  std::string name;
  std::function<void(Scene&)> script;
  std::vector<State> states;
  std::string stored;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"active, then finished, and still finished when made again",
       [](Scene& s) {
         auto intro = s.step(
             "intro", {}, [] { return true; }, recording("choice", "tour"));
         s.note(*intro);
         intro->markAsHandled();
         s.note(*intro);
         // This object has no onFinish and was never marked itself; its flag and finish state can
         // only come from the suite.
         auto again = s.step("intro");
         s.note(*again);
         EXPECT_EQ(again->finishState(), (Dictionary{{"choice", "tour"}}));
       },
       {State::active, State::finished, State::finished},
       "\"intro\" = true\n\"intro_state\" = {\"choice\": \"tour\"}\n"},

      {"idle with false requirements, finished once handled even so",
       [](Scene& s) {
         auto dependency = s.step("dep");
         dependency->markAsHandled();
         auto gate = s.step("gate", {dependency}, [] { return false; });
         s.note(*gate);
         // Marking does not consult the requirements, and the flag outranks them when the step is
         // evaluated.
         gate->markAsHandled();
         s.note(*gate);
       },
       {State::idle, State::finished},
       "\"dep\" = true\n\"gate\" = true\n"},

      {"waiting on an unfinished dependency, then active",
       [](Scene& s) {
         auto dependency = s.step("dep");
         auto next = s.step("next", {dependency});
         s.note(*next);
         dependency->markAsHandled();
         // Results are remembered only within one evaluate call, so this one sees the change in
         // the dependency.
         s.note(*next);
       },
       {State::waiting, State::active},
       "\"dep\" = true\n"},

      {"onFinish that records nothing stores no finish state",
       [](Scene& s) {
         auto quiet = s.step(
             "quiet", {}, [] { return true; }, [](Dictionary&) {});
         quiet->markAsHandled();
         s.note(*quiet);
         EXPECT_EQ(quiet->finishState(), std::nullopt);
       },
       {State::finished},
       "\"quiet\" = true\n"},

      {"3600 s: finished at T + 3599, due at T + 3600",
       [](Scene& s) {
         auto hourly = s.step(
             "hourly", {}, [] { return true; }, recording("k", "v"),
             FlowRecurrence{TimeRecurrence(3600), {}});
         // Moves T away from the clock's start, so the dump shows that the moment of handling was
         // recorded: 1798761600 + 100 = 1798761700.
         s.advance(100);  // T = start + 100
         hourly->markAsHandled();
         s.advance(3599);
         s.note(*hourly);
         // Elapsed time reaches exactly 3600, which is enough. The next note clears the flag and
         // finish state but leaves the timer entry.
         s.advance(1);
         s.note(*hourly);
         EXPECT_EQ(hourly->finishState(), std::nullopt);
       },
       {State::finished, State::active},
       "\"hourly\" = false\n\"hourly_recurrence\" = {\"timer\": 1798761700.0}\n"},

      {"3600 s with the clock set back before T",
       [](Scene& s) {
         auto hourly = s.step(
             "hourly", {}, [] { return true; }, nullptr, FlowRecurrence{TimeRecurrence(3600), {}});
         hourly->markAsHandled();
         s.setWallClockBack(86'400);
         // The clock now reads 86400 - 3600 = 82800 seconds before T, so the elapsed time is
         // negative and the step is not due.
         s.advance(3600);
         s.note(*hourly);
         s.advance(86'400 - 3600);  // back at T exactly: elapsed 0
         s.note(*hourly);
       },
       {State::finished, State::finished},
       "\"hourly\" = true\n\"hourly_recurrence\" = {\"timer\": 1798761600.0}\n"},

      {"count 5 from 10: finished at 14, due at 15",
       [](Scene& s) {
         s.count = 10;
         auto counted = s.step(
             "counted", {}, [] { return true; }, nullptr,
             FlowRecurrence{std::nullopt, {s.counter("launches", 5)}});
         // Records 10 as the baseline. At 14 the difference is 4, below the threshold of 5; at 15
         // it is 5 and the step is due.
         counted->markAsHandled();
         s.count = 14;
         s.note(*counted);
         s.count = 15;
         s.note(*counted);
       },
       {State::finished, State::active},
       "\"counted\" = false\n\"counted_recurrence\" = {\"counter_launches\": 10}\n"},

      {"timer and counter: a due timer alone keeps it finished",
       [](Scene& s) {
         auto both = s.step(
             "both", {}, [] { return true; }, nullptr,
             FlowRecurrence{TimeRecurrence(3600), {s.counter("c", 5)}});
         both->markAsHandled();
         s.advance(7200);
         // The timer is past its 3600 seconds, but the counter has moved only 4 from its baseline
         // of 0, and both conditions must hold.
         s.count = 4;
         s.note(*both);
         s.count = 5;
         s.note(*both);
       },
       {State::finished, State::active},
       "\"both\" = false\n\"both_recurrence\" = {\"counter_c\": 0, \"timer\": 1798761600.0}\n"},

      {"an empty recurrence is due at once",
       [](Scene& s) {
         auto always = s.step(
             "always", {}, [] { return true; }, nullptr, FlowRecurrence{});
         always->markAsHandled();
         // With no timer and no counters nothing holds the step back, so this call clears the
         // flag; the next one finds it already cleared.
         s.note(*always);
         s.note(*always);
       },
       {State::active, State::active},
       "\"always\" = false\n\"always_recurrence\" = {}\n"},

      {"reset() empties the recurrence dictionary but keeps it",
       [](Scene& s) {
         s.count = 3;
         auto step = s.step(
             "r", {}, [] { return true; }, recording("k", "v"),
             FlowRecurrence{TimeRecurrence(60), {s.counter("c", 1)}});
         step->markAsHandled();
         // Erases both the timer and the counter entry, leaving the empty dictionary seen in the
         // expected text.
         step->reset();
         s.note(*step);
       },
       {State::active},
       "\"r\" = false\n\"r_recurrence\" = {}\n"},

      {"steps with equal ids share their state",
       [](Scene& s) {
         auto first = s.step("shared");
         auto second = s.step("shared", {}, [] { return false; });
         EXPECT_TRUE(*first == *second);
         EXPECT_EQ(std::hash<FlowStep>()(*first), std::hash<FlowStep>()(*second));
         // Equality and hash follow the id, while a set of pointers still tells the two objects
         // apart.
         EXPECT_EQ((std::unordered_set<FlowStep*>{first.get(), second.get()}.size()), 2u);
         first->markAsHandled();
         // Finished despite its false requirements, because the flag set through the first object
         // is its own too. The reset then works the other way round.
         s.note(*second);
         second->reset();
         s.note(*first);
       },
       {State::finished, State::active},
       "\"shared\" = false\n"},

      {"a stored timer that is not a number counts as missing",
       [](Scene& s) {
         auto step = s.step(
             "t", {}, [] { return true; }, nullptr, FlowRecurrence{TimeRecurrence(3600), {}});
         step->markAsHandled();
         // NaN is a double but not finite, so the record is ignored and the step is due although
         // no time has passed. Infinity below takes the same path.
         s.store("t_recurrence", Dictionary{{"timer", std::nan("")}});
         s.note(*step);
         step->markAsHandled();
         s.store("t_recurrence", Dictionary{{"timer", std::numeric_limits<double>::infinity()}});
         s.note(*step);
       },
       {State::active, State::active},
       "\"t\" = false\n\"t_recurrence\" = {\"timer\": inf}\n"},

      {"counter minus a stored baseline saturates",
       [](Scene& s) {
         constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
         constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
         // With the largest possible threshold, only a difference of exactly kMax is due.
         auto step = s.step(
             "n", {}, [] { return true; }, nullptr,
             FlowRecurrence{std::nullopt, {s.counter("c", kMax)}});
         step->markAsHandled();
         s.store("n_recurrence", Dictionary{{"counter_c", kMin}});
         // kMax - kMin does not fit and is clamped to kMax, which meets the threshold. Wrapping
         // would give -1 and leave the step finished.
         s.count = kMax;
         s.note(*step);  // far past any threshold
         step->markAsHandled();
         s.store("n_recurrence", Dictionary{{"counter_c", kMax}});
         // kMin - kMax is clamped to kMin, far under the threshold, so the flag survives and
         // appears as true in the dump.
         s.count = kMin;
         s.note(*step);  // far below
       },
       {State::active, State::finished},
       "\"n\" = true\n\"n_recurrence\" = {\"counter_c\": 9223372036854775807}\n"},
  };
  return table;
}

TEST(FlowStepTest, EdgeCases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case keeps stored keys from leaking into the next. It must still be
    // alive when dump() runs, since it owns the temporary home.
    Scene scene;
    c.script(scene);
    EXPECT_EQ(scene.states, c.states);
    EXPECT_EQ(dump(), c.stored);
  }
}

TEST(FlowStepTest, CyclesAreWaitingNotEndless) {
  Scene s;
  auto a = s.step("a");
  auto b = s.step("b", {a});
  // A cycle cannot be built through constructors alone, as each step needs its dependencies first,
  // so the closing link is added afterwards. The shapes are a pair, a step that depends on itself,
  // and a ring of three.
  a->dependencies = {b};
  auto self = s.step("self");
  self->dependencies = {self};
  auto x = s.step("x");
  auto y = s.step("y", {x});
  auto z = s.step("z", {y});
  x->dependencies = {z};

  // Each call starts with an empty Evaluation, so the result does not depend on which member was
  // asked before.
  for (const auto& step : {a, b, self, x, y, z}) {
    SCOPED_TRACE(step->id());
    EXPECT_EQ(step->evaluate(), State::waiting);
  }
  // A handled member breaks the cycle for the steps that depend on it.
  a->markAsHandled();
  // The flag makes a finished before its own dependencies are looked at, so the walk from b never
  // returns to b.
  EXPECT_EQ(b->evaluate(), State::active);

  // The steps hold each other through shared pointers; without clearing these links they would
  // never be freed.
  for (const auto& step : {a, b, self, x, y, z}) step->dependencies.clear();
}

// Each layer's two steps depend on both steps of the layer below; without
// memoising, the top would ask the bottom 2^40 times.
TEST(FlowStepTest, SharedDependenciesAreEvaluatedOncePerCall) {
  Scene s;
  std::map<std::string, int> calls;
  std::vector<std::shared_ptr<FlowStep>> below;
  for (int layer = 0; layer < 40; ++layer) {
    std::vector<std::shared_ptr<FlowStep>> current;
    for (const char* side : {"l", "r"}) {
      std::string id = "layer" + std::to_string(layer) + side;
      // The id is copied because the loop variable ends with this iteration, while the map is
      // shared by reference to gather all the counts.
      current.push_back(s.step(id, below, [&calls, id] {
        ++calls[id];
        return true;
      }));
    }
    below = current;
  }
  // Holds the last layer built, so one evaluation from here reaches all 40 layers.
  auto top = s.step("top", below, [&calls] {
    ++calls["top"];
    return true;
  });

  // No step was handled: the bottom layer is active, which is not finished, so everything above it
  // waits.
  EXPECT_EQ(top->evaluate(), State::waiting);
  // 40 layers of two steps plus the top make 81, which shows that no step was skipped even though
  // its siblings were unfinished.
  ASSERT_EQ(calls.size(), 81u);
  for (const auto& [id, count] : calls) EXPECT_EQ(count, 1) << id;
  // The memo lasts for one call only, so a second call asks each step once more and the counts
  // rise to 2.
  top->evaluate();
  for (const auto& [id, count] : calls) EXPECT_EQ(count, 2) << id;
}

}  // namespace
}  // namespace foundationkit
