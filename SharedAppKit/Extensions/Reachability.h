#pragma once

// A one-shot test of whether the network can be reached, from the kernel's
// routing table: a default route whose link is up and running. Nothing is
// sent on the network; no observer of changes is installed.

namespace sharedappkit {

class Reachability {
 public:
  struct Status {
    bool reachable = false;
    // Only meaningful when reachable: the route does not go over a mobile
    // broadband ("ww…") interface.
    bool notCellular = false;

    static Status notReachableStatus() { return {}; }
    static Status reachableStatus(bool notCellular) { return {true, notCellular}; }
    bool operator==(const Status& other) const {
      return reachable == other.reachable && (!reachable || notCellular == other.notCellular);
    }
  };

  static Status status();
};

}  // namespace sharedappkit
