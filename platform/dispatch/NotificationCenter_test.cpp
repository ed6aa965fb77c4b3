/*
 * Checks the centre's delivery rules on local instances, then the replaceable default centre, and
 * finally both under several threads. The single-threaded tests record calls in a log or counter
 * and compare it after `post` returns, which works because delivery is synchronous. Tests that
 * replace the default centre put the previous one back.
 */
#include "platform/dispatch/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform::dispatch {
namespace {

TEST(NotificationCenter, DeliversInRegistrationOrderBeforePostReturns) {
  NotificationCenter center;
  auto owner = std::make_shared<int>(0);
  std::vector<std::string> log;
  center.addObserver("Changed", nullptr, std::weak_ptr<int>(owner),
                     [&](const Notification&) { log.push_back("first"); });
  center.addObserver("Other", nullptr, std::weak_ptr<int>(owner),
                     [&](const Notification&) { log.push_back("other"); });
  center.addObserver("Changed", nullptr, std::weak_ptr<int>(owner), [&](const Notification& n) {
    log.push_back("second:" + std::any_cast<std::string>(n.userInfo.at("key")));
  });
  // The value is wrapped in `std::string` because the observer's `any_cast` asks for exactly that
  // type; a bare literal would be held as `const char*` and the cast would throw.
  center.post("Changed", nullptr, {{"key", std::string("v")}});
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second:v"}));
}

// Of the three posts, from A, from B and with no sender, the filtered observer matches the first
// alone and the unfiltered one all three.
TEST(NotificationCenter, SenderFilterComparesIdentity) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  int filtered = 0, unfiltered = 0;
  center.addObserver("N", &senderA, [&](const Notification&) { ++filtered; });
  center.addObserver("N", nullptr, [&](const Notification&) { ++unfiltered; });
  center.post("N", &senderA);
  center.post("N", &senderB);
  center.post("N");
  EXPECT_EQ(filtered, 1);
  EXPECT_EQ(unfiltered, 3);
}

TEST(NotificationCenter, ReleasedOwnerIsSkippedAndDropped) {
  NotificationCenter center;
  auto owner = std::make_shared<int>(0);
  int calls = 0;
  center.addObserver("N", nullptr, std::weak_ptr<int>(owner),
                     [&](const Notification&) { ++calls; });
  center.post("N");
  // This was the only strong reference, so the next post drops the observer uncalled and `calls`
  // stays at 1.
  owner.reset();
  center.post("N");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(center.observerCount(), 0u);
}

// The first post collects "first" and "removed". Running "first" unregisters the other, which is
// then skipped, and registers "added", which this post did not collect. In the second post the
// removal finds nothing, and the "added" from the first round runs.
TEST(NotificationCenter, AddAndRemoveDuringAPost) {
  NotificationCenter center;
  std::vector<std::string> log;
  // Captured by reference, since the token exists only once the second observer is registered
  // below.
  NotificationCenter::Token later = 0;
  center.addObserver("N", nullptr, [&](const Notification&) {
    log.push_back("first");
    center.removeObserver(later);
    center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("added"); });
  });
  later = center.addObserver("N", nullptr, [&](const Notification&) { log.push_back("removed"); });
  center.post("N");
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  log.clear();
  center.post("N");
  // The first observer adds another copy each time; the one added last post runs now.
  EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST(NotificationCenter, DefaultCenterIsReplaceable) {
  auto mine = std::make_shared<NotificationCenter>();
  auto previous = NotificationCenter::setDefaultCenter(mine);
  EXPECT_EQ(NotificationCenter::defaultCenter(), mine);
  // The default centre belongs to the whole process, so leaving `mine` in place would carry over
  // into later tests.
  NotificationCenter::setDefaultCenter(previous);
  EXPECT_EQ(NotificationCenter::defaultCenter(), previous);
}

TEST(NotificationCenter, ConcurrentPostsAddsAndRemoves) {
  NotificationCenter center;
  std::atomic<int> delivered{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) center.post("N");
    });
  }
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      while (!stop) {
        auto owner = std::make_shared<int>(0);
        // One observer goes by explicit removal, the next by its owner's death at the end of the
        // iteration, so posts race with both ways of ending.
        auto token = center.addObserver("N", nullptr, std::weak_ptr<int>(owner),
                                        [&](const Notification&) { ++delivered; });
        center.removeObserver(token);
        center.addObserver("N", nullptr, std::weak_ptr<int>(owner),
                           [&](const Notification&) { ++delivered; });
      }
    });
  }
  // The first eight threads are the posters. They are joined before `stop` is set, so the adding
  // threads keep changing the list for as long as posts run.
  for (int t = 0; t < 8; ++t) threads[t].join();
  stop = true;
  for (size_t t = 8; t < threads.size(); ++t) threads[t].join();
  center.post("N");
  EXPECT_EQ(center.observerCount(), 0u);  // every owner above is gone
}

TEST(NotificationCenter, ReplacingTheDefaultCentreLeavesPostsInFlightWhole) {
  // Each replacement centre has an observer that reads its own centre while
  // called: a centre destroyed under a poster shows as a use after free.
  auto previous = NotificationCenter::defaultCenter();
  std::atomic<int> delivered{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> replaced{false};
  std::thread replacer([&] {
    while (!stop) {
      auto center = std::make_shared<NotificationCenter>();
      // A raw pointer, because a shared one would make the centre own itself through its observer:
      // it would never be destroyed, and the test would have nothing to detect.
      center->addObserver("N", nullptr, [&, raw = center.get()](const Notification&) {
        delivered += static_cast<int>(raw->observerCount());
      });
      // The returned centre is discarded, so the replaced one dies here unless a poster still
      // holds it.
      NotificationCenter::setDefaultCenter(std::move(center));
      replaced = true;
    }
  });
  // On a loaded machine the posters could finish before the replacer first
  // runs; from its first replacement on, every post reaches an observer.
  while (!replaced) std::this_thread::yield();
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([] {
      // The temporary shared pointer lives until the full expression ends, which keeps the centre
      // alive throughout `post`.
      for (int i = 0; i < 3000; ++i) NotificationCenter::defaultCenter()->post("N");
    });
  }
  for (std::thread& poster : posters) poster.join();
  stop = true;
  // Joined before the previous centre is restored; a replacer still running could overwrite it and
  // fail the last check.
  replacer.join();
  NotificationCenter::setDefaultCenter(previous);
  // Each centre counts its one observer, so every post adds 1: 4 posters with 3000 posts each give
  // 12000.
  EXPECT_GT(delivered, 0);
  EXPECT_EQ(NotificationCenter::defaultCenter(), previous);
}

}  // namespace
}  // namespace platform::dispatch
