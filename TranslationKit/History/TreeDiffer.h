#pragma once

#include <cstdint>
#include <vector>

namespace translationkit {

// A node of an ordered tree, known by its identity alone.
struct TreeDifferNode {
  TreeDifferNode(int64_t uniqueID, std::vector<TreeDifferNode> nodes = {})
      : uniqueID(uniqueID), nodes(std::move(nodes)) {}
  int64_t uniqueID;
  std::vector<TreeDifferNode> nodes;
  // Children play no part.
  friend bool operator==(const TreeDifferNode& a, const TreeDifferNode& b) {
    return a.uniqueID == b.uniqueID;
  }
};

// The deletes and inserts that turn an old tree into a new one, shaped for a
// list of sections with rows when the initial path is empty: deletes name
// old positions, inserts new ones, and inserted rows carry their section's
// new number. Nodes of the same identity stay and have their children
// compared, but only when both sides have children. An empty old list gives
// no actions at all.
class TreeDiffer {
 public:
  enum class Action { delete_, insert };
  // Declared for callers; the differ does not consult it.
  enum class Order { ascending, descending };
  struct ActionWithPath {
    Action action;
    std::vector<int64_t> path;
    friend bool operator==(const ActionWithPath&, const ActionWithPath&) = default;
  };

  TreeDiffer(const std::vector<TreeDifferNode>& source, const std::vector<TreeDifferNode>& target,
             const std::vector<int64_t>& initialPath);

  std::vector<ActionWithPath> actionsWithPath;

 private:
  void compare(const std::vector<TreeDifferNode>& source, const std::vector<TreeDifferNode>& target,
               const std::vector<int64_t>& prefix);
};

}  // namespace translationkit
