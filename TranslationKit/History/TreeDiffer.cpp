/*
 * Works out the deletions and insertions that turn one tree of nodes into another. compare walks
 * both lists side by side, matches nodes by uniqueID and calls itself for the children of matched
 * nodes, appending to actionsWithPath as it goes. The constructor then renumbers the inserted
 * rows, which needs the full list of deleted sections and so has to wait until the walk is over.
 */
#include "TranslationKit/History/TreeDiffer.h"

#include <unordered_map>

namespace translationkit {

namespace {

std::vector<int64_t> extended(const std::vector<int64_t>& prefix, int64_t index) {
  auto path = prefix;
  path.push_back(index);
  return path;
}

}  // namespace

TreeDiffer::TreeDiffer(const std::vector<TreeDifferNode>& source,
                       const std::vector<TreeDifferNode>& target,
                       const std::vector<int64_t>& initialPath) {
  if (!source.empty()) compare(source, target, initialPath);

  // Inserted rows are numbered by their section's new position: every
  // deleted section at or before it moves it up by one.
  std::vector<int64_t> deletedSections;
  for (const auto& entry : actionsWithPath)
    if (entry.action == Action::delete_ && entry.path.size() == 1)
      deletedSections.push_back(entry.path[0]);
  for (auto& entry : actionsWithPath) {
    // Two-part paths are rows. Until now their first part is the section's old position: with
    // section 0 deleted, a row inserted at 1, 2 becomes 0, 2.
    if (entry.action != Action::insert || entry.path.size() != 2) continue;
    int64_t before = 0;
    for (auto section : deletedSections)
      if (section <= entry.path[0]) ++before;
    entry.path[0] -= before;
  }
}

void TreeDiffer::compare(const std::vector<TreeDifferNode>& source,
                         const std::vector<TreeDifferNode>& target,
                         const std::vector<int64_t>& prefix) {
  const auto n = static_cast<int64_t>(source.size());
  const auto m = static_cast<int64_t>(target.size());
  if (m == 0) {
    for (int64_t i = 0; i < n; ++i)
      actionsWithPath.push_back({Action::delete_, extended(prefix, i)});
    return;
  }
  // A repeated identity maps to its last old position.
  std::unordered_map<int64_t, int64_t> oldPosition;
  for (int64_t i = 0; i < n; ++i) oldPosition[source[i].uniqueID] = i;

  int64_t i = 0;
  int64_t j = 0;
  // Each pass advances i, j or both, so the walk ends after at most n + m passes.
  while (i < n || j < m) {
    if (i >= n) {
      actionsWithPath.push_back({Action::insert, extended(prefix, j)});
      ++j;
      continue;
    }
    if (j >= m) {
      actionsWithPath.push_back({Action::delete_, extended(prefix, i)});
      ++i;
      continue;
    }
    const auto found = oldPosition.find(target[j].uniqueID);
    if (found == oldPosition.end()) {
      actionsWithPath.push_back({Action::insert, extended(prefix, j)});
      ++j;
      continue;
    }
    const int64_t d = oldPosition.at(source[i].uniqueID);
    const int64_t f = found->second;
    // Old positions decide what happens. From 1, 2, 3 to 2, 1, 3, node 1 lies before the wanted 2
    // and is deleted at 0; 2 matches; the wanted 1 lies behind the walk and is inserted at 1; 3
    // matches. A moved node thus shows up as a deletion plus an insertion.
    if (d == f) {
      // The children's paths start with the old position i, not j, which is why the constructor
      // adjusts inserted rows later.
      if (!source[i].nodes.empty() && !target[j].nodes.empty())
        compare(source[i].nodes, target[j].nodes, extended(prefix, i));
      ++i;
      ++j;
    } else if (d < f) {
      actionsWithPath.push_back({Action::delete_, extended(prefix, i)});
      ++i;
    } else {
      actionsWithPath.push_back({Action::insert, extended(prefix, j)});
      ++j;
    }
  }
}

}  // namespace translationkit
