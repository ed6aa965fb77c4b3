#pragma once

#include <cstdint>
#include <functional>

namespace platform::dispatch {

// File-descriptor sources on the main run loop: a source reports its
// descriptor readable or writable through a callback that runs on main.
// Interest is one-shot: after a report, ask again with `setInterest`.
// Sources are added, changed and removed from any thread; after `remove`
// returns, no callback of that source starts. Backed by one epoll thread.
// Real threads only: the virtual clock does not drive it.
class FdSources {
 public:
  using Token = uint64_t;
  using Callback = std::function<void(bool readable, bool writable)>;

  static Token add(int fd, Callback callback);
  static void setInterest(Token token, bool readable, bool writable);
  static void remove(Token token);
};

}  // namespace platform::dispatch
