/*
 * Keeps a set of linear constraints solved as a simplex tableau, where each basic symbol in
 * `rows_` equals a constant plus multiples of non-basic symbols that stand at zero. Adding a
 * constraint turns it into a row, finds a symbol to solve it for, substitutes that symbol
 * everywhere and then lowers `objective_`, the weighted sum of errors. Moving a constant shifts
 * the affected rows and repairs those queued in `infeasible_` by dual pivots. `tags_` remembers
 * what each constraint put into the tableau, so that it can be moved, removed or added again.
 * Variables show a new solution only after `updateVariables`.
 */
#include "platform/ui/solver/Solver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::ui::solver {
namespace {
// An absolute limit: coefficients smaller than this are dropped from rows, so that rounding
// leftovers do not later serve as divisors in a pivot.
constexpr double kEpsilon = 1e-8;
bool nearZero(double v) { return std::fabs(v) < kEpsilon; }
}  // namespace

// Rows ------------------------------------------------------------------------

double Solver::Row::coefficientFor(Symbol s) const {
  // The mask can say yes wrongly but not no wrongly: ids 3 and 67 share bit 3, and erasing a cell
  // leaves its bit set. A yes therefore still needs the search.
  if (!mayHave(s)) return 0;
  auto it = std::lower_bound(cells.begin(), cells.end(), s,
                             [](const auto& cell, Symbol key) { return cell.first < key; });
  return it != cells.end() && it->first == s ? it->second : 0;
}

void Solver::Row::insert(Symbol s, double coefficient) {
  auto it = std::lower_bound(cells.begin(), cells.end(), s,
                             [](const auto& cell, Symbol key) { return cell.first < key; });
  if (it != cells.end() && it->first == s) {
    it->second += coefficient;
    if (nearZero(it->second)) cells.erase(it);
  } else if (!nearZero(coefficient)) {
    cells.insert(it, {s, coefficient});
    mask |= bit(s);
  }
}

// Adds `coefficient` times the other row. Inserting 5 + 2x three times into 1 - 6x + y gives 16 +
// y: the x cells cancel and are left out.
void Solver::Row::insert(const Row& other, double coefficient) {
  constant += other.constant * coefficient;
  // Both sorted: merge.
  std::vector<std::pair<Symbol, double>> merged;
  merged.reserve(cells.size() + other.cells.size());
  auto a = cells.begin();
  auto b = other.cells.begin();
  while (a != cells.end() || b != other.cells.end()) {
    if (b == other.cells.end() || (a != cells.end() && a->first < b->first)) {
      merged.push_back(*a++);
    } else if (a == cells.end() || b->first < a->first) {
      const double c = b->second * coefficient;
      if (!nearZero(c)) merged.push_back({b->first, c});
      ++b;
    } else {
      const double c = a->second + b->second * coefficient;
      if (!nearZero(c)) merged.push_back({a->first, c});
      ++a;
      ++b;
    }
  }
  cells = std::move(merged);
  // Built afresh from the surviving cells, which also clears bits left behind by earlier erasures.
  mask = 0;
  for (const auto& cell : cells) mask |= bit(cell.first);
}

void Solver::Row::erase(Symbol s) {
  if (!mayHave(s)) return;
  auto it = std::lower_bound(cells.begin(), cells.end(), s,
                             [](const auto& cell, Symbol key) { return cell.first < key; });
  if (it != cells.end() && it->first == s) cells.erase(it);
}

// Valid only while the row is read as 0 = row; negating the row of a basic symbol would change
// that symbol's value.
void Solver::Row::reverseSign() {
  constant = -constant;
  for (auto& cell : cells) cell.second = -cell.second;
}

// Takes the row as 0 = row and rewrites it as s = row. From 0 = 6 + 2s - 4t the factor is -0.5,
// giving s = -3 + 2t. The coefficient of `s` must not be zero, and it has to be read before the
// cell is erased.
void Solver::Row::solveFor(Symbol s) {
  const double factor = -1.0 / coefficientFor(s);
  erase(s);
  constant *= factor;
  for (auto& cell : cells) cell.second *= factor;
}

// Turns lhs = row into rhs = row by first moving `lhs` to the other side. From lhs = 4 - 2 rhs
// comes rhs = 2 - 0.5 lhs.
void Solver::Row::solveFor(Symbol lhs, Symbol rhs) {
  insert(lhs, -1.0);
  solveFor(rhs);
}

void Solver::Row::substitute(Symbol s, const Row& row) {
  if (!mayHave(s)) return;
  const double c = coefficientFor(s);
  if (c == 0) return;
  erase(s);
  insert(row, c);
}

// Public interface ------------------------------------------------------------

Solver::Variable Solver::addVariable() {
  // The two vectors grow together, and a Variable is the index into both. A variable that no
  // constraint has made basic reads as 0.
  values_.push_back(0);
  variableSymbols_.push_back(newSymbol(Kind::external));
  return static_cast<Variable>(values_.size() - 1);
}

std::optional<Solver::ConstraintId> Solver::addConstraint(const Expression& expression,
                                                          Relation relation, double strength) {
  Tag tag;
  tag.strength = strength;
  tag.relation = relation;
  tag.expression = expression;
  Row row = createRow(expression, relation, strength, tag);
  Symbol subject = chooseSubject(row, tag);
  if (!subject.valid()) {
    // Only a required equality can come down to dummies alone, since other constraints bring a
    // fresh slack or error into their row. What is left then is a plain number: nonzero
    // contradicts the present requirements, and zero means they already imply this one, which is
    // kept with its dummy as the basic symbol.
    bool allDummies = true;
    for (const auto& cell : row.cells) allDummies &= cell.first.kind == Kind::dummy;
    if (allDummies) {
      if (!nearZero(row.constant)) return std::nullopt;
      subject = tag.marker;
    }
  }
  // Optional constraints do not get here. Their two own symbols enter with opposite signs, so one
  // of them is negative and can be the subject. A refusal therefore leaves no error weights behind
  // in the objective.
  if (!subject.valid()) {
    if (!addWithArtificialVariable(row)) {
      infeasible_.clear();
      // The artificial phase pivoted without regard to the error weights, so the real objective
      // has to be brought back to its minimum.
      optimize(objective_);
      return std::nullopt;
    }
  } else {
    row.solveFor(subject);
    substitute(subject, row);
    rows_[subject] = std::move(row);
  }
  const ConstraintId id = ++nextId_;
  tags_[id] = std::move(tag);
  optimize(objective_);
  infeasible_.clear();
  return id;
}

bool Solver::removeConstraint(ConstraintId id) {
  auto found = tags_.find(id);
  if (found == tags_.end()) return false;
  const Tag tag = found->second;
  tags_.erase(found);
  // Has to come before the rows change, because the error's share of the objective is expressed
  // through its present row if it is basic.
  if (tag.marker.kind == Kind::error) removeEffects(tag.marker, tag.strength);
  if (tag.other.kind == Kind::error) removeEffects(tag.other, tag.strength);
  auto basic = rows_.find(tag.marker);
  if (basic != rows_.end()) {
    rows_.erase(basic);
  } else {
    // The marker is made basic and its row is then not stored. Substituting it first takes the
    // marker out of the other rows, and the constraint goes with the discarded row.
    auto it = markerLeavingRow(tag.marker);
    if (it != rows_.end()) {
      const Symbol leaving = it->first;
      Row row = std::move(it->second);
      rows_.erase(it);
      row.solveFor(leaving, tag.marker);
      substitute(tag.marker, row);
    }
  }
  optimize(objective_);
  return true;
}

bool Solver::setConstant(ConstraintId id, double constant) {
  auto found = tags_.find(id);
  if (found == tags_.end()) return false;
  Tag& tag = found->second;
  const double delta = constant - tag.expression.constant;
  if (delta == 0) return true;
  tag.expression.constant = constant;
  // The constraint's row read 0 = constant + … + k × marker; a new constant
  // is the marker moved by -delta / k.
  const double shift = delta / tag.markerCoefficient;
  auto basic = rows_.find(tag.marker);
  if (basic != rows_.end()) {
    if (tag.marker.kind == Kind::dummy) {
      // A redundant requirement: only a rebuild tells whether it still holds.
      const Tag copy = tag;
      // The copy already carries the new constant. If adding it again fails, the constraint stays
      // removed, as the caller is told by false.
      removeConstraint(id);
      auto again = addConstraint(copy.expression, copy.relation, copy.strength);
      if (!again) return false;
      auto node = tags_.extract(*again);
      node.key() = id;
      tags_.insert(std::move(node));
      return true;
    }
    basic->second.constant -= shift;
    if (basic->second.constant < 0) infeasible_.push_back(basic->first);
  } else {
    for (auto& [symbol, row] : rows_) {
      const double c = row.coefficientFor(tag.marker);
      if (c == 0) continue;
      row.constant += c * shift;
      // External symbols may take negative values, so only slack and error rows need repair.
      if (symbol.kind != Kind::external && row.constant < 0) infeasible_.push_back(symbol);
    }
  }
  if (dualOptimize()) return true;
  // Only a requirement can leave no feasible tableau: drop it and start the
  // tableau again from the remaining constraints.
  std::map<ConstraintId, Tag> keep = std::move(tags_);
  keep.erase(id);
  rows_.clear();
  tags_.clear();
  objective_ = Row{};
  infeasible_.clear();
  // Constraints come back in ascending order of id. The temporary ids handed out lie above those
  // kept, so putting the old keys back cannot collide, and the counter then returns to where it
  // was.
  const ConstraintId savedNext = nextId_;
  for (auto& [keptId, keptTag] : keep) {
    auto added = addConstraint(keptTag.expression, keptTag.relation, keptTag.strength);
    if (!added) continue;
    auto node = tags_.extract(*added);
    node.key() = keptId;
    tags_.insert(std::move(node));
  }
  nextId_ = savedNext;
  return false;
}

void Solver::updateVariables() {
  for (size_t i = 0; i < values_.size(); ++i) {
    auto it = rows_.find(variableSymbols_[i]);
    // Non-basic symbols stand at zero, so a basic variable is just its row's constant: x = 60 -
    // slack reads 60.
    values_[i] = it == rows_.end() ? 0 : it->second.constant;
  }
}

// The algorithm ---------------------------------------------------------------

Solver::Row Solver::createRow(const Expression& expression, Relation relation, double strength,
                              Tag& tag) {
  Row row;
  row.constant = expression.constant;
  for (const Term& term : expression.terms) {
    if (nearZero(term.coefficient)) continue;
    const Symbol s = variableSymbols_[term.variable];
    // Basic variables are replaced by their rows, so the new row holds non-basic symbols only, as
    // the tableau requires. Repeated terms for one variable add up.
    auto basic = rows_.find(s);
    if (basic != rows_.end())
      row.insert(basic->second, term.coefficient);
    else
      row.insert(s, term.coefficient);
  }
  const bool required = strength >= kRequired;
  if (relation != Relation::equal) {
    // expression ≤ 0 reads expression + slack = 0; ≥ 0 reads expression - slack = 0.
    const double k = relation == Relation::lessOrEqual ? 1.0 : -1.0;
    const Symbol slack = newSymbol(Kind::slack);
    tag.marker = slack;
    tag.markerCoefficient = k;
    row.insert(slack, k);
    if (!required) {
      const Symbol error = newSymbol(Kind::error);
      tag.other = error;
      // The error takes the opposite sign to the slack, so it can make up a violation. For an
      // optional x >= 30 with x at 20, 0 = 20 - 30 - slack + error holds with error 10, which
      // costs ten times the strength.
      row.insert(error, -k);
      objective_.insert(error, strength);
    }
  } else if (!required) {
    // The pair splits the deviation into an amount above and an amount below, neither of them
    // negative. A wish for x = 100 with x at 60 gives minus = 40.
    const Symbol plus = newSymbol(Kind::error);
    const Symbol minus = newSymbol(Kind::error);
    tag.marker = plus;
    tag.markerCoefficient = -1;
    tag.other = minus;
    row.insert(plus, -1.0);
    row.insert(minus, 1.0);
    objective_.insert(plus, strength);
    objective_.insert(minus, strength);
  } else {
    // The dummy is not allowed to enter the basis, so the equality cannot be relaxed; it is there
    // to mark where the constraint's constant went.
    const Symbol dummy = newSymbol(Kind::dummy);
    tag.marker = dummy;
    tag.markerCoefficient = 1;
    row.insert(dummy, 1.0);
  }
  // With a constant of at least zero, solving for a symbol with a negative coefficient gives that
  // symbol a value of at least zero.
  if (row.constant < 0) row.reverseSign();
  return row;
}

// External symbols come first because their sign is free. Otherwise one of the constraint's own
// symbols serves, if its coefficient is negative. An unused `other` fails the kind test.
Solver::Symbol Solver::chooseSubject(const Row& row, const Tag& tag) {
  for (const auto& cell : row.cells)
    if (cell.first.kind == Kind::external) return cell.first;
  for (Symbol s : {tag.marker, tag.other}) {
    if ((s.kind == Kind::slack || s.kind == Kind::error) && row.coefficientFor(s) < 0) return s;
  }
  return {};
}

// Makes the row basic under a temporary symbol and minimises it. The requirement fits with the
// others exactly when that minimum is zero.
bool Solver::addWithArtificialVariable(const Row& row) {
  const Symbol art = newSymbol(Kind::slack);
  rows_[art] = row;
  artificial_ = row;
  optimize(*artificial_);
  const bool success = nearZero(artificial_->constant);
  artificial_.reset();
  if (!success) {
    // Pivots keep the system equivalent with `art = row` added: dropping
    // that definition once `art` is basic gives back the system without
    // the constraint.
    if (rows_.find(art) == rows_.end()) {
      auto leaving = markerLeavingRow(art);
      if (leaving != rows_.end()) pivot(leaving, art);
    }
    rows_.erase(art);
    for (auto& [symbol, r] : rows_) r.erase(art);
    objective_.erase(art);
    return false;
  }
  auto it = rows_.find(art);
  // The temporary symbol can still be basic at zero. It is exchanged for a slack or error before
  // it is erased from the rows.
  if (it != rows_.end()) {
    Row basic = std::move(it->second);
    rows_.erase(it);
    if (basic.cells.empty()) return success;
    Symbol entering;
    for (const auto& cell : basic.cells)
      if (cell.first.kind == Kind::slack || cell.first.kind == Kind::error) {
        entering = cell.first;
        break;
      }
    if (!entering.valid()) return false;
    basic.solveFor(art, entering);
    substitute(entering, basic);
    rows_[entering] = std::move(basic);
  }
  for (auto& [symbol, r] : rows_) r.erase(art);
  objective_.erase(art);
  return success;
}

// Keeps basic symbols out of all right-hand sides, the objectives included. Rows that turn
// negative are queued by symbol, since their place in the map may change.
void Solver::substitute(Symbol s, const Row& row) {
  for (auto& [basic, r] : rows_) {
    r.substitute(s, row);
    if (basic.kind != Kind::external && r.constant < 0) infeasible_.push_back(basic);
  }
  objective_.substitute(s, row);
  if (artificial_) artificial_->substitute(s, row);
}

// `objective` must be `objective_` or the row in `artificial_`: pivots update those two in place,
// and a separate copy would not change between rounds.
bool Solver::optimize(Row& objective) {
  for (;;) {
    const Symbol entering = enteringSymbol(objective);
    if (!entering.valid()) return true;
    auto it = leavingRow(entering);
    if (it == rows_.end()) return false;  // unbounded: cannot happen with weighted errors
    pivot(it, entering);
  }
}

void Solver::pivot(RowMap::iterator leaving, Symbol entering) {
  const Symbol basic = leaving->first;
  Row row = std::move(leaving->second);
  rows_.erase(leaving);
  row.solveFor(basic, entering);
  substitute(entering, row);
  rows_[entering] = std::move(row);
}

bool Solver::dualOptimize() {
  while (!infeasible_.empty()) {
    const Symbol leaving = infeasible_.back();
    infeasible_.pop_back();
    auto it = rows_.find(leaving);
    // Queue entries can be out of date, as an earlier pivot may have removed or repaired the row.
    if (it == rows_.end() || nearZero(it->second.constant) || it->second.constant >= 0) continue;
    const Symbol entering = dualEnteringSymbol(it->second);
    if (!entering.valid()) {
      infeasible_.clear();
      return false;
    }
    pivot(it, entering);
  }
  return true;
}

Solver::Symbol Solver::enteringSymbol(const Row& objective) const {
  for (const auto& cell : objective.cells)
    if (cell.first.kind != Kind::dummy && cell.second < -kEpsilon) return cell.first;
  return {};
}

// The smallest ratio keeps the objective's coefficients from going negative. With objective 6a +
// 2b and row -4 + 2a + b the ratios are 3 and 2, so b enters and the objective becomes 8 + 2a +
// 2r, r being the leaving symbol.
Solver::Symbol Solver::dualEnteringSymbol(const Row& row) const {
  Symbol entering;
  double best = std::numeric_limits<double>::max();
  for (const auto& cell : row.cells) {
    if (cell.first.kind == Kind::dummy || cell.second <= 0) continue;
    const double ratio = objective_.coefficientFor(cell.first) / cell.second;
    if (ratio < best) {
      best = ratio;
      entering = cell.first;
    }
  }
  return entering;
}

// The ratio is how far `entering` can grow before the row's symbol reaches zero. Of s = 6 - 2e and
// t = 4 - e, s stops e first, at 3, and leaves.
Solver::RowMap::iterator Solver::leavingRow(Symbol entering) {
  double best = std::numeric_limits<double>::max();
  auto found = rows_.end();
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    if (it->first.kind == Kind::external) continue;
    const double c = it->second.coefficientFor(entering);
    if (c >= 0) continue;
    const double ratio = -it->second.constant / c;
    if (ratio < best) {
      best = ratio;
      found = it;
    }
  }
  return found;
}

// Restricted rows are preferred, those with a negative coefficient first. An external symbol is
// the last resort, because leaving the basis sets that variable to zero.
Solver::RowMap::iterator Solver::markerLeavingRow(Symbol marker) {
  const double dmax = std::numeric_limits<double>::max();
  double r1 = dmax, r2 = dmax;
  auto first = rows_.end(), second = rows_.end(), third = rows_.end();
  for (auto it = rows_.begin(); it != rows_.end(); ++it) {
    const double c = it->second.coefficientFor(marker);
    if (c == 0) continue;
    if (it->first.kind == Kind::external) {
      third = it;
    } else if (c < 0) {
      const double r = -it->second.constant / c;
      if (r < r1) {
        r1 = r;
        first = it;
      }
    } else {
      const double r = it->second.constant / c;
      if (r < r2) {
        r2 = r;
        second = it;
      }
    }
  }
  if (first != rows_.end()) return first;
  if (second != rows_.end()) return second;
  return third;
}

// Takes back the weight `createRow` gave the error. If the error is basic, the objective holds its
// row in its place, so the row is subtracted.
void Solver::removeEffects(Symbol marker, double strength) {
  auto basic = rows_.find(marker);
  if (basic != rows_.end())
    objective_.insert(basic->second, -strength);
  else
    objective_.insert(marker, -strength);
}

}  // namespace platform::ui::solver
