/*
 * Tests the solver first on small systems with known answers, then on refusals and incremental
 * changes, and last on random systems compared with an outside linear programming solver. For the
 * random part, each system is solved, recorded, altered by at most one moved constant and one
 * removal, and recorded again. All recorded systems go to the external script in one text, and its
 * answers are matched by position with the values saved here. Values have to be refreshed with
 * `updateVariables` before they are read.
 */
#include "platform/ui/solver/Solver.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace platform::ui::solver {
namespace {

using R = Solver::Relation;
constexpr double kReq = Solver::kRequired;

// x + k (relation) 0 in one variable, and x - y + k for two.
Solver::Expression one(Solver::Variable x, double k) { return {{{x, 1}}, k}; }
Solver::Expression two(Solver::Variable x, Solver::Variable y, double k) {
  return {{{x, 1}, {y, -1}}, k};
}

TEST(Solver, SmallSystemsWorkedOutByHand) {
  struct Case {
    const char* name;
    // Called on a fresh solver in which x and y already exist and have no constraints yet.
    std::function<void(Solver&, Solver::Variable, Solver::Variable)> build;
    double x, y;
  };
  const Case cases[] = {
      {"required equalities chain",
       [](Solver& s, auto x, auto y) {
         s.addConstraint(one(x, -10), R::equal, kReq);
         s.addConstraint(two(y, x, -5), R::equal, kReq);  // y = x + 5
       },
       10, 15},
      {"the stronger of two wishes wins",
       [](Solver& s, auto x, auto y) {
         // Errors count linearly, so the wishes are not averaged. At x = 100 the cost is 250 × 50
         // = 12500, while at x = 50 it is 750 × 50 = 37500, and points between lie between.
         s.addConstraint(one(x, -100), R::equal, 750);
         s.addConstraint(one(x, -50), R::equal, 250);
         s.addConstraint(one(y, 0), R::equal, kReq);
       },
       100, 0},
      {"an inequality caps a wish",
       [](Solver& s, auto x, auto y) {
         s.addConstraint(one(x, -100), R::equal, 250);
         s.addConstraint(one(x, -60), R::lessOrEqual, kReq);      // x <= 60
         s.addConstraint(two(y, x, 0), R::greaterOrEqual, kReq);  // y >= x
         // Lets y sink as far as y >= x allows. Pulling x down with it would gain 1 a unit and
         // cost 250, so both stay at 60.
         s.addConstraint(one(y, 0), R::equal, 1);
       },
       60, 60},
      {"an optional inequality gives way to a required one",
       [](Solver& s, auto x, auto y) {
         // The cap leaves an error of 10 on this constraint, and y follows at x + 1 = 21.
         s.addConstraint(one(x, -30), R::greaterOrEqual, 500);  // x >= 30, weakly
         s.addConstraint(one(x, -20), R::lessOrEqual, kReq);    // x <= 20
         s.addConstraint(two(y, x, -1), R::equal, kReq);
       },
       20, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Solver s;
    const auto x = s.addVariable(), y = s.addVariable();
    c.build(s, x, y);
    s.updateVariables();
    EXPECT_NEAR(s.value(x), c.x, 1e-9);
    EXPECT_NEAR(s.value(y), c.y, 1e-9);
  }
}

TEST(Solver, ConflictingRequirementIsRefusedAndTheTableauKept) {
  Solver s;
  const auto x = s.addVariable(), y = s.addVariable();
  ASSERT_TRUE(s.addConstraint(one(x, -10), R::equal, kReq));
  ASSERT_TRUE(s.addConstraint(two(y, x, 0), R::greaterOrEqual, kReq));  // y >= x
  // The two refusals take different routes. Here the artificial variable can only be brought down
  // to 5, the gap between y >= 10 and y <= 5. The second x equality reduces to dummies and a
  // constant of 1, and is turned down without a pivot.
  EXPECT_FALSE(s.addConstraint(one(y, -5), R::lessOrEqual, kReq)) << "y <= 5 cannot hold";
  EXPECT_FALSE(s.addConstraint(one(x, -11), R::equal, kReq));
  // A weak wish that only works if the refused y <= 5 left nothing behind: y is free to rise from
  // 10 to 12.
  ASSERT_TRUE(s.addConstraint(one(y, -12), R::equal, 1));
  s.updateVariables();
  EXPECT_NEAR(s.value(x), 10, 1e-9);
  EXPECT_NEAR(s.value(y), 12, 1e-9);
}

TEST(Solver, ConstantsMoveAndConstraintsLeaveIncrementally) {
  Solver s;
  const auto left = s.addVariable(), width = s.addVariable(), right = s.addVariable();
  s.addConstraint(one(left, -8), R::equal, kReq);
  const auto w = *s.addConstraint(one(width, -100), R::equal, kReq);
  s.addConstraint({{{right, 1}, {left, -1}, {width, -1}}, 0}, R::equal, kReq);
  const auto cap = *s.addConstraint(one(right, -300), R::lessOrEqual, kReq);
  s.updateVariables();
  EXPECT_NEAR(s.value(right), 108, 1e-9);
  // 8 + 250 = 258 stays under the cap of 300. The later 400 would put the right side at 408, which
  // no pivot can reconcile with the cap.
  EXPECT_TRUE(s.setConstant(w, -250));
  s.updateVariables();
  EXPECT_NEAR(s.value(right), 258, 1e-9);
  // A width the cap cannot allow drops the width requirement.
  EXPECT_FALSE(s.setConstant(w, -400));
  EXPECT_FALSE(s.hasConstraint(w));
  EXPECT_TRUE(s.hasConstraint(cap));
  // The old width requirement would block this wish if it were still in force, so reaching 50
  // shows that it has gone from the tableau as well as from the list of ids.
  s.addConstraint(one(width, -50), R::equal, 10);
  s.updateVariables();
  EXPECT_NEAR(s.value(width), 50, 1e-9);
  EXPECT_TRUE(s.removeConstraint(cap));
  EXPECT_FALSE(s.removeConstraint(cap));
}

// Random systems solved here and, as linear programs, by SciPy's linprog.
struct RandomConstraint {
  Solver::Expression expression;
  Solver::Relation relation;
  double strength;
  // Empty when the solver refused the constraint or no longer holds it; such constraints are left
  // out of what the oracle is given.
  std::optional<Solver::ConstraintId> id;
};
struct RandomSystem {
  int variables = 0;
  // The first `variables` entries are the weak places, one for each variable in order. The choice
  // of a constraint to remove relies on this.
  std::vector<RandomConstraint> constraints;
};

RandomSystem makeSystem(std::mt19937& rng) {
  std::uniform_int_distribution<int> varCount(2, 8), extra(1, 10), termCount(1, 3);
  std::uniform_real_distribution<double> constant(-100, 100), weight(1, 999), unit(0, 1);
  const double coefficients[] = {-2, -1, -0.5, 0.5, 1, 2};
  RandomSystem system;
  system.variables = varCount(rng);
  // Every variable has a weak place of its own, so the optimum is a point.
  for (int v = 0; v < system.variables; ++v)
    system.constraints.push_back({{{{Solver::Variable(v), 1}}, constant(rng)},
                                  R::equal,
                                  std::uniform_real_distribution<double>(0.1, 1)(rng),
                                  {}});
  // At least one extra constraint is made, so the range from which one is later removed is not
  // empty.
  const int more = extra(rng);
  for (int i = 0; i < more; ++i) {
    RandomConstraint c;
    const int terms = termCount(rng);
    // A variable may be drawn more than once, and its coefficients can even cancel, as 2 and -2
    // do. Constraints with no variable left are therefore part of the test.
    for (int t = 0; t < terms; ++t)
      c.expression.terms.push_back(
          {Solver::Variable(std::uniform_int_distribution<int>(0, system.variables - 1)(rng)),
           coefficients[std::uniform_int_distribution<int>(0, 5)(rng)]});
    c.expression.constant = constant(rng);
    c.relation = static_cast<R>(std::uniform_int_distribution<int>(0, 2)(rng));
    // Weights stay below 1000, so they cannot turn into requirements by chance.
    c.strength = unit(rng) < 0.4 ? kReq : weight(rng);
    system.constraints.push_back(c);
  }
  return system;
}

int relationCode(R r) { return r == R::lessOrEqual ? -1 : r == R::equal ? 0 : 1; }

// Writes one line for each live constraint: relation, strength, constant, number of terms, then
// pairs of variable and coefficient. A required x <= 60 on variable 0 becomes "c -1 1000 -60 1 0
// 1".
void writeSystem(std::ostream& out, const RandomSystem& system) {
  // Seventeen significant digits bring a double back unchanged, so both solvers work on the same
  // numbers.
  out.precision(17);
  out << "system " << system.variables << "\n";
  for (const auto& c : system.constraints) {
    if (!c.id) continue;  // refused by the solver
    out << "c " << relationCode(c.relation) << " " << c.strength << " " << c.expression.constant
        << " " << c.expression.terms.size();
    for (const auto& t : c.expression.terms) out << " " << t.variable << " " << t.coefficient;
    out << "\n";
  }
  out << "end\n";
}

std::vector<std::string> runOracle(const std::string& input) {
  // The process id keeps test processes running at the same time from writing to one another's
  // file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("solver-oracle-" + std::to_string(::getpid()) + ".txt");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script opens it.
  std::ofstream(path) << input;
  const std::string command = "/usr/bin/python3 " SOLVER_TEST_SOURCE_DIR
                              "/testing/linprog_oracle.py '" +
                              path.string() + "'";
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe) {
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    // Waits for the script to finish, which is why the input file can be removed afterwards. If
    // the pipe could not be opened, the result is empty and the caller's count of lines fails.
    EXPECT_EQ(::pclose(pipe), 0) << "the linprog oracle failed";
  }
  std::filesystem::remove(path);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Uses the values from the last `updateVariables`; zero means the expression holds as an equality.
double evaluate(const Solver& s, const Solver::Expression& e) {
  double v = e.constant;
  for (const auto& t : e.terms) v += t.coefficient * s.value(t.variable);
  return v;
}

TEST(Solver, AgreesWithLinprogOnRandomSystemsAndAfterIncrementalChanges) {
  // A fixed seed repeats the same sequence of random numbers on each run, so a failing system can
  // be found again by its number.
  std::mt19937 rng(20261218);
  constexpr int kSystems = 150;
  // `systems` and `ours` run in parallel with two entries for each random system: index 2i before
  // the changes and 2i + 1 after them.
  std::vector<RandomSystem> systems;
  std::vector<std::vector<double>> ours;
  std::ostringstream input;
  for (int i = 0; i < kSystems; ++i) {
    RandomSystem system = makeSystem(rng);
    Solver s;
    for (int v = 0; v < system.variables; ++v) s.addVariable();
    for (auto& c : system.constraints) c.id = s.addConstraint(c.expression, c.relation, c.strength);
    // Then changes: one constant moved, one constraint taken away.
    for (int round = 0; round < 2; ++round) {
      s.updateVariables();
      std::vector<double> values;
      for (int v = 0; v < system.variables; ++v) values.push_back(s.value(Solver::Variable(v)));
      for (const auto& c : system.constraints) {
        // Requirements are checked directly, without the oracle. Optional constraints may rightly
        // be violated.
        if (!c.id || c.strength < kReq) continue;
        const double v = evaluate(s, c.expression);
        // Turns >= 0 into <= 0, so one comparison serves both inequalities.
        const double sign = c.relation == R::lessOrEqual ? 1 : -1;
        if (c.relation == R::equal)
          EXPECT_NEAR(v, 0, 1e-6) << "system " << i;
        else
          EXPECT_LE(sign * v, 1e-6) << "system " << i;
      }
      systems.push_back(system);
      ours.push_back(values);
      writeSystem(input, system);
      if (round == 1) break;
      auto& moved = system.constraints[std::uniform_int_distribution<size_t>(
          0, system.constraints.size() - 1)(rng)];
      if (moved.id) {
        moved.expression.constant += std::uniform_real_distribution<double>(-30, 30)(rng);
        // False means the solver has dropped the constraint, so the id is cleared and the oracle
        // is not given it either. The local constant is changed first, to keep both descriptions
        // alike.
        if (!s.setConstant(*moved.id, moved.expression.constant)) moved.id.reset();
      }
      // Not a variable's own place: without it the optimum need not be a point.
      auto& removed = system.constraints[std::uniform_int_distribution<size_t>(
          system.variables, system.constraints.size() - 1)(rng)];
      // A constraint whose constant was just moved is spared, so that the second comparison still
      // sees the effect of the move.
      if (removed.id && &removed != &moved) {
        EXPECT_TRUE(s.removeConstraint(*removed.id));
        removed.id.reset();
      }
    }
  }
  const auto lines = runOracle(input.str());
  // One line is expected for each system. Stopping here on a mismatch keeps `lines[i]` below
  // within range.
  ASSERT_EQ(lines.size(), systems.size());
  for (size_t i = 0; i < systems.size(); ++i) {
    SCOPED_TRACE("system " + std::to_string(i / 2) + (i % 2 ? " after changes" : ""));
    std::istringstream in(lines[i]);
    std::string word;
    in >> word;
    ASSERT_EQ(word, "solution") << "the solver kept only satisfiable requirements";
    // The answers are read in variable order, the order in which `values` was filled.
    for (double want : ours[i]) {
      double theirs = 0;
      in >> theirs;
      EXPECT_NEAR(want, theirs, 1e-6);
    }
  }
}

}  // namespace
}  // namespace platform::ui::solver
