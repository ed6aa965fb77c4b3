// The differ's actions for small trees, and, over many seeded random lists,
// that the actions applied as a batch update give the new list.

#include "TranslationKit/History/TreeDiffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

namespace translationkit {
namespace {

using Node = TreeDifferNode;
using Nodes = std::vector<Node>;
using Action = TreeDiffer::Action;
using Actions = std::vector<TreeDiffer::ActionWithPath>;

TreeDiffer::ActionWithPath del(std::vector<int64_t> path) { return {Action::delete_, path}; }
TreeDiffer::ActionWithPath ins(std::vector<int64_t> path) { return {Action::insert, path}; }

// Renders actions compactly for failure messages, so a delete at {7, 0} prints as "-[7,0,] ".
std::string describe(const Actions& actions) {
  std::string out;
  for (const auto& a : actions) {
    out += a.action == Action::delete_ ? "-[" : "+[";
    for (auto i : a.path) out += std::to_string(i) + ",";
    out += "] ";
  }
  return out;
}

// Identities are all the differ compares, so plain numbers do. Rows count up from R, which keeps
// them apart from the section identities below it.
enum : int64_t { A = 1, B = 2, C = 3, X = 4, R = 10 };

// Compares whole action vectors, so the order of the actions is pinned as well as their content.
// EXPECT lets the remaining cases run after one fails, and the case's name tells them apart.
TEST(TreeDifferTest, ActionsForSmallTrees) {
  // Rows of a section kept at old position 2.
  const Nodes rows{Node(R), Node(R + 1), Node(R + 2)};
  // Starts from the same three rows, so those stay and the added ones land at new positions 3, 4
  // and 5. As the section itself ends up first, their inserts read {0, 3}, {0, 4} and {0, 5}.
  Nodes moreRows = rows;
  moreRows.push_back(Node(R + 3));
  moreRows.push_back(Node(R + 4));
  moreRows.push_back(Node(R + 5));
  // Drops the row at old position 1 of a section at old position 2, hence the delete {2, 1} even
  // though the two sections before it go too.
  Nodes fewerRows{Node(R), Node(R + 2)};
  struct Case {
    const char* name;
    Nodes source;
    Nodes target;
    std::vector<int64_t> initialPath;
    Actions expected;
  };
  // In the swap, A leaves old position 0 and comes back at new position 1 while B stays put: a
  // move is a delete plus an insert of the same identity.
  const Case cases[] = {
      {"empty source", {}, {Node(A), Node(B), Node(C)}, {}, {}},
      {"empty target", {Node(A), Node(B)}, {}, {}, {del({0}), del({1})}},
      {"swap", {Node(A), Node(B)}, {Node(B), Node(A)}, {}, {del({0}), ins({1})}},
      {"first two swapped",
       {Node(A), Node(B), Node(C)},
       {Node(B), Node(A), Node(C)},
       {},
       {del({0}), ins({1})}},
      {"new in the middle", {Node(A), Node(B)}, {Node(A), Node(X), Node(B)}, {}, {ins({1})}},
      {"rows of a section that moved up",
       {Node(A), Node(B), Node(C, rows)},
       {Node(C, moreRows)},
       {},
       {del({0}), del({1}), ins({0, 3}), ins({0, 4}), ins({0, 5})}},
      {"a deleted row keeps its old path",
       {Node(A), Node(B), Node(C, rows)},
       {Node(C, fewerRows)},
       {},
       {del({0}), del({1}), del({2, 1})}},
      {"rows going to none", {Node(A, rows)}, {Node(A)}, {}, {}},
      {"rows coming from none", {Node(A)}, {Node(A, rows)}, {}, {}},
      {"repeated identity", {Node(A, {Node(X)}), Node(A)}, {Node(A)}, {}, {del({1})}},
      {"repeated identity compares children of the first",
       {Node(A, {Node(X)}), Node(A)},
       {Node(A, {Node(B)})},
       {},
       {ins({0, 0}), del({0, 0}), del({1})}},
      {"initial path", {Node(A), Node(B)}, {Node(B)}, {7}, {del({7, 0})}},
      {"sections inserted before are not counted",
       {Node(A, {Node(X)}), Node(B, {Node(X)})},
       {Node(C), Node(B, {Node(X), Node(R)})},
       {},
       {ins({0}), del({0}), ins({0, 1})}},
  };
  for (const auto& c : cases) {
    TreeDiffer differ(c.source, c.target, c.initialPath);
    EXPECT_EQ(differ.actionsWithPath, c.expected)
        << c.name << ": " << describe(differ.actionsWithPath);
  }
}

TEST(TreeDifferTest, ActionsTurnAFlatListIntoTheNewOne) {
  // A fixed seed makes a failing round repeat with the same library. std::shuffle's use of the
  // generator is left to the implementation, so lists may differ between libraries.
  std::mt19937 random(46);
  for (int round = 0; round < 5000; ++round) {
    // Unique identities: a shuffled sample of 0..29 on each side.
    std::vector<int64_t> pool(30);
    std::iota(pool.begin(), pool.end(), 0);
    // Takes the front of a freshly shuffled pool, so no identity repeats within a list. With 30 in
    // the pool the size is the minimum plus 0 to 14.
    auto sample = [&](size_t minimum) {
      std::shuffle(pool.begin(), pool.end(), random);
      const size_t size = minimum + random() % (pool.size() / 2);
      return std::vector<int64_t>(pool.begin(), pool.begin() + static_cast<long>(size));
    };
    // At least one old entry, because an empty old list yields no actions and could not be turned
    // into a filled one. The new list may be empty.
    auto before = sample(1);
    auto after = sample(0);
    // Keep some order shared, as real updates do.
    if (round % 2 == 0) std::sort(after.begin(), after.end());
    // With both sides sorted, shared identities keep their relative order; odd rounds stay
    // shuffled and so bring moves as well.
    if (round % 2 == 0) std::sort(before.begin(), before.end());
    Nodes source, target;
    for (auto id : before) source.emplace_back(id);
    for (auto id : after) target.emplace_back(id);

    TreeDiffer differ(source, target, {});
    std::vector<int64_t> deletes, inserts;
    for (const auto& a : differ.actionsWithPath) {
      ASSERT_EQ(a.path.size(), 1u);
      (a.action == Action::delete_ ? deletes : inserts).push_back(a.path[0]);
    }
    auto list = before;
    // Sorting through reverse iterators gives descending order. Erasing position 3 before position
    // 1 keeps the 1 valid as an old position; the other way round the 3 would name a different
    // entry.
    std::sort(deletes.rbegin(), deletes.rend());
    for (auto at : deletes) {
      ASSERT_LT(at, static_cast<int64_t>(list.size()));
      list.erase(list.begin() + at);
    }
    // Ascending order means everything before an insert is already in its final place, so each
    // position can be taken as one in the new list. A position equal to the size appends.
    std::sort(inserts.begin(), inserts.end());
    for (auto at : inserts) {
      ASSERT_LE(at, static_cast<int64_t>(list.size()));
      list.insert(list.begin() + at, after[static_cast<size_t>(at)]);
    }
    ASSERT_EQ(list, after) << "round " << round << ": " << describe(differ.actionsWithPath);
  }
}

// Repeated identities have no single right answer to check against, so this looks at path lengths
// and index bounds alone.
TEST(TreeDifferTest, RepeatedIdentitiesInTwoLevelsStayInBounds) {
  std::mt19937 random(4646);
  auto tree = [&] {
    Nodes sections;
    const int count = static_cast<int>(random() % 6);
    for (int s = 0; s < count; ++s) {
      Nodes rows;
      const int rowCount = static_cast<int>(random() % 5);
      // Four possible identities for up to four rows, and for up to five sections, make repeats
      // frequent; five sections must contain one.
      for (int r = 0; r < rowCount; ++r) rows.emplace_back(static_cast<int64_t>(random() % 4));
      sections.emplace_back(static_cast<int64_t>(random() % 4), rows);
    }
    return sections;
  };
  for (int round = 0; round < 3000; ++round) {
    const Nodes source = tree();
    const Nodes target = tree();
    TreeDiffer differ(source, target, {});
    for (const auto& a : differ.actionsWithPath) {
      ASSERT_TRUE(a.path.size() == 1 || a.path.size() == 2) << describe(differ.actionsWithPath);
      if (a.action == Action::delete_) {
        // Deletes name old positions at both levels. This assertion leaves the test on failure, so
        // the lookup of the section's rows below stays within the source.
        ASSERT_LT(a.path[0], static_cast<int64_t>(source.size()));
        if (a.path.size() == 2) {
          ASSERT_LT(a.path[1], static_cast<int64_t>(source[a.path[0]].nodes.size()));
        }
      } else {
        ASSERT_GE(a.path[0], 0);
        if (a.path.size() == 1) {
          ASSERT_LT(a.path[0], static_cast<int64_t>(target.size()));
        }
        // The row's last index lies in some new section's rows.
        if (a.path.size() == 2) {
          // The bound is the largest row count among the new sections, not that of the section
          // named by the path: with sections of 1 and 4 rows, a row index up to 3 passes.
          size_t most = 0;
          for (const auto& s : target) most = std::max(most, s.nodes.size());
          ASSERT_LT(a.path[1], static_cast<int64_t>(most));
        }
      }
    }
  }
}

}  // namespace
}  // namespace translationkit
