/*
 * Watches descriptors on one detached epoll thread and delivers their readiness on the main run
 * loop. A descriptor is registered without read or write interest, `setInterest` arms it for one
 * report, and the thread turns the event's token back into a source and posts the callback to
 * main. The mutex guards the token map, which callers and the epoll thread share.
 */
#include "platform/dispatch/FdSources.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/dispatch/RunLoop.h"

namespace platform::dispatch {

namespace {

struct Source {
  int fd = -1;
  FdSources::Callback callback;
  // Cleared by `remove` on whichever thread calls it and read on main, hence atomic.
  std::atomic<bool> alive{true};
};

class Watcher {
 public:
  static Watcher& shared() {
    // Never destroyed, because the detached thread uses it until the process ends.
    static Watcher* watcher = new Watcher();
    return *watcher;
  }

  FdSources::Token add(int fd, FdSources::Callback callback) {
    auto source = std::make_shared<Source>();
    source->fd = fd;
    source->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    // Tokens are not reused, so a late event for a removed source finds nothing, even if its
    // descriptor number now belongs to another source.
    const FdSources::Token token = ++next_;
    sources_[token] = source;
    epoll_event event{};
    event.events = 0;
    event.data.u64 = token;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
    return token;
  }

  void setInterest(FdSources::Token token, bool readable, bool writable) {
    std::lock_guard lock(mutex_);
    const auto it = sources_.find(token);
    if (it == sources_.end()) return;
    epoll_event event{};
    // Replaces the earlier interest, so a caller that wants both directions must pass both.
    // Without the one-shot flag, epoll would keep reporting the same readiness until main had
    // dealt with it.
    event.events = (readable ? EPOLLIN : 0u) | (writable ? EPOLLOUT : 0u) | EPOLLONESHOT;
    event.data.u64 = token;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, it->second->fd, &event);
  }

  void remove(FdSources::Token token) {
    std::lock_guard lock(mutex_);
    const auto it = sources_.find(token);
    if (it == sources_.end()) return;
    // Erasing the map entry only stops new posts; this flag stops a callback already queued on
    // main.
    it->second->alive = false;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second->fd, nullptr);
    sources_.erase(it);
  }

 private:
  // Changes made with epoll_ctl reach a wait already under way, so the
  // thread needs no wake-up of its own.
  Watcher() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    epoll_event events[32];
    for (;;) {
      // An interrupted wait gives -1, which skips the inner loop and waits again.
      const int n = ::epoll_wait(epoll_, events, 32, -1);
      for (int i = 0; i < n; ++i) {
        const FdSources::Token token = events[i].data.u64;
        std::shared_ptr<Source> source;
        {
          std::lock_guard lock(mutex_);
          const auto it = sources_.find(token);
          if (it == sources_.end()) continue;
          // The shared copy keeps the source alive after the lock is released and until the posted
          // task is done.
          source = it->second;
        }
        // A hang-up counts as readable so that the owner's next read can discover it; an error
        // wakes both directions.
        const bool readable = events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR);
        const bool writable = events[i].events & (EPOLLOUT | EPOLLERR);
        RunLoop::main().async([source, readable, writable] {
          if (source->alive) source->callback(readable, writable);
        });
      }
    }
  }

  const int epoll_;
  std::mutex mutex_;
  std::map<FdSources::Token, std::shared_ptr<Source>> sources_;
  FdSources::Token next_ = 0;
};

}  // namespace

FdSources::Token FdSources::add(int fd, Callback callback) {
  return Watcher::shared().add(fd, std::move(callback));
}

void FdSources::setInterest(Token token, bool readable, bool writable) {
  Watcher::shared().setInterest(token, readable, writable);
}

void FdSources::remove(Token token) { Watcher::shared().remove(token); }

}  // namespace platform::dispatch
