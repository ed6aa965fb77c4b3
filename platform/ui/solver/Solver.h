#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::ui::solver {

// A linear constraint solver after the Cassowary algorithm: an incremental
// simplex over a tableau of required constraints and optional ones whose
// weighted errors it keeps as small as it can. Adding, removing and moving
// a constraint's constant re-solve from the present tableau rather than
// from scratch.
class Solver {
 public:
  using Variable = uint32_t;
  using ConstraintId = uint64_t;
  enum class Relation { lessOrEqual, equal, greaterOrEqual };

  // A strength at or above this is a requirement; below it, the weight of
  // the constraint's error in the objective.
  static constexpr double kRequired = 1000;

  struct Term {
    Variable variable;
    double coefficient;
  };
  // Σ coefficient × variable + constant, related to zero.
  struct Expression {
    std::vector<Term> terms;
    double constant = 0;
  };

  Variable addVariable();
  size_t variableCount() const { return values_.size(); }
  double value(Variable variable) const { return values_[variable]; }

  // Adds `expression relation 0`. A required constraint the others leave no
  // room for is not added: the answer is empty and the tableau unchanged.
  std::optional<ConstraintId> addConstraint(const Expression& expression, Relation relation,
                                            double strength);
  bool removeConstraint(ConstraintId id);
  // Gives a constraint another constant without rebuilding it; false (and
  // the constraint removed) when it is required and can no longer hold.
  bool setConstant(ConstraintId id, double constant);
  bool hasConstraint(ConstraintId id) const { return tags_.count(id) != 0; }

  // Reads the solution into the variables' values.
  void updateVariables();

 private:
  enum class Kind : uint8_t { invalid, external, slack, error, dummy };
  struct Symbol {
    uint32_t id = 0;
    Kind kind = Kind::invalid;
    friend bool operator<(Symbol a, Symbol b) { return a.id < b.id; }
    friend bool operator==(Symbol a, Symbol b) { return a.id == b.id; }
    bool valid() const { return kind != Kind::invalid; }
  };
  struct SymbolHash {
    size_t operator()(Symbol s) const { return s.id; }
  };
  // basic = constant + Σ coefficient × symbol, cells sorted by symbol.
  // `mask` has bit (id mod 64) set for every symbol that may be in the
  // cells, so that most rows are passed over without a search.
  struct Row {
    double constant = 0;
    std::vector<std::pair<Symbol, double>> cells;
    uint64_t mask = 0;
    static uint64_t bit(Symbol s) { return uint64_t(1) << (s.id & 63); }
    bool mayHave(Symbol s) const { return (mask & bit(s)) != 0; }
    double coefficientFor(Symbol s) const;
    void insert(Symbol s, double coefficient);
    void insert(const Row& other, double coefficient);
    void erase(Symbol s);
    void reverseSign();
    void solveFor(Symbol s);
    void solveFor(Symbol lhs, Symbol rhs);
    void substitute(Symbol s, const Row& row);
  };
  using RowMap = std::unordered_map<Symbol, Row, SymbolHash>;
  struct Tag {
    Symbol marker, other;
    double markerCoefficient = 1;  // in the constraint's own row
    double strength = 0;
    Relation relation = Relation::equal;
    Expression expression;
  };

  Symbol newSymbol(Kind kind) { return Symbol{++symbolCount_, kind}; }
  Row createRow(const Expression& expression, Relation relation, double strength, Tag& tag);
  static Symbol chooseSubject(const Row& row, const Tag& tag);
  bool addWithArtificialVariable(const Row& row);
  void substitute(Symbol s, const Row& row);
  bool optimize(Row& objective);
  // The basic symbol of `leaving` leaves the basis, `entering` takes its row.
  void pivot(RowMap::iterator leaving, Symbol entering);
  bool dualOptimize();
  Symbol enteringSymbol(const Row& objective) const;
  Symbol dualEnteringSymbol(const Row& row) const;
  RowMap::iterator leavingRow(Symbol entering);
  RowMap::iterator markerLeavingRow(Symbol marker);
  void removeEffects(Symbol marker, double strength);

  std::vector<double> values_;
  std::vector<Symbol> variableSymbols_;
  RowMap rows_;
  std::map<ConstraintId, Tag> tags_;
  Row objective_;
  std::optional<Row> artificial_;
  std::vector<Symbol> infeasible_;
  uint32_t symbolCount_ = 0;
  ConstraintId nextId_ = 0;
};

}  // namespace platform::ui::solver
