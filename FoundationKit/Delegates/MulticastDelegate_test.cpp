/*
 * Runs small scripts against a delegate list and compares the log of calls and the final member
 * count with what is expected. Each script gets a fresh scene, which creates named recorders,
 * holds them until the script drops them and numbers the passes. A recorder logs its name and
 * pass, then may change the list or the owners in the middle of a pass.
 */
#include "FoundationKit/Delegates/MulticastDelegate.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace foundationkit {
namespace {

class PingDelegate {
 public:
  virtual ~PingDelegate() = default;
  virtual void ping(int pass) = 0;
};

// Records each call as its name and the pass number; may act during a call.
class Recorder final : public PingDelegate {
 public:
  Recorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void ping(int pass) override {
    log_.push_back(name_ + std::to_string(pass));
    if (onPing) onPing();
  }
  std::function<void()> onPing;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

using List = MulticastDelegate<PingDelegate>;
using Mode = List::ReferenceMode;

// The scene of one case: a list, named delegates that the test owns (until
// a case drops them) and the log of calls.
struct Scene {
  explicit Scene(Mode mode) : list(mode) {}
  std::shared_ptr<Recorder> make(const std::string& name) {
    auto recorder = std::make_shared<Recorder>(name, log);
    // `owned` holds the recorder and `watched` only observes it, so `alive` can tell whether some
    // other owner, such as a strong list, still keeps it.
    owned[name] = recorder;
    watched[name] = recorder;
    return recorder;
  }
  void invoke() {
    ++pass;
    list.invoke([&](PingDelegate& delegate) { delegate.ping(pass); });
  }
  bool alive(const std::string& name) const { return !watched.at(name).expired(); }

  List list;
  std::vector<std::string> log;
  std::map<std::string, std::shared_ptr<Recorder>> owned;
  std::map<std::string, std::weak_ptr<Recorder>> watched;
  int pass = 0;
};

struct Case {
  std::string name;
  Mode mode;
  std::function<void(Scene&)> script;
  std::vector<std::string> calls;
  size_t count;
};

TEST(MulticastDelegateTest, EdgeCases) {
  const std::vector<Case> cases = {
      {"weak list forgets a released delegate",
       Mode::weak,
       [](Scene& s) {
         s.list += s.make("a");
         s.list += s.make("b");
         s.invoke();
         // This was the last strong reference, so the weak list's entry expires and pass 2 logs
         // only "b2".
         s.owned.erase("a");
         EXPECT_FALSE(s.alive("a"));
         s.invoke();
       },
       {"a1", "b1", "b2"},
       1},
      {"strong list keeps its delegate alive until removed",
       Mode::strong,
       [](Scene& s) {
         auto a = s.make("a");
         s.list.add(a);
         // Both the map's reference and the local one must go, or the list would not be the sole
         // owner.
         s.owned.erase("a");
         a.reset();
         s.invoke();
         EXPECT_TRUE(s.alive("a"));
         // The locked pointer is a temporary that dies at the end of this statement, so the
         // recorder is gone by the next check.
         s.list -= s.watched["a"].lock();
         EXPECT_FALSE(s.alive("a"));
         s.invoke();
       },
       {"a1"},
       0},
      {"adding twice holds once, one removal drops it",
       Mode::weak,
       [](Scene& s) {
         auto a = s.make("a");
         s.list.add(a);
         s.list.add(a);
         EXPECT_EQ(s.list.count(), 1u);
         EXPECT_TRUE(s.list.contains(a));
         s.invoke();
         s.list.remove(a);
         EXPECT_FALSE(s.list.contains(a));
       },
       {"a1"},
       0},
      {"a delegate that removes itself gets that call only",
       Mode::strong,
       [](Scene& s) {
         auto a = s.make("a");
         // Captures a raw pointer, because a shared one stored in the recorder's own callback
         // would form a cycle and keep it alive.
         a->onPing = [&s, a = a.get()] { s.list.remove(a); };
         s.list += a;
         s.list += s.make("b");
         s.invoke();
         s.invoke();
       },
       {"a1", "b1", "b2"},
       1},
      {"a delegate added during a pass is called from the next one",
       Mode::weak,
       [](Scene& s) {
         auto a = s.make("a");
         auto b = s.make("b");
         // Pass 1 has already taken its members, so `b` waits for pass 2. There `a` adds it again,
         // and the count stays 2.
         a->onPing = [&s, b] { s.list.add(b); };
         s.list += a;
         s.invoke();
         s.invoke();
       },
       {"a1", "a2", "b2"},
       2},
      {"a weak delegate released during a pass is not touched after",
       Mode::weak,
       [](Scene& s) {
         auto a = s.make("a");
         s.list += a;
         s.list += s.make("b");
         // The pass holds its own reference to `b`, so "b1" is still logged; `b` dies when the
         // pass ends.
         a->onPing = [&s] { s.owned.erase("b"); };
         s.invoke();
         EXPECT_FALSE(s.alive("b"));
         s.invoke();
       },
       {"a1", "b1", "a2"},
       1},
      {"empty when new and after every removal",
       Mode::strong,
       [](Scene& s) {
         EXPECT_TRUE(s.list.isEmpty());
         s.invoke();
         auto a = s.make("a");
         s.list += a;
         EXPECT_FALSE(s.list.isEmpty());
         s.list -= a;
         s.list -= a;
         EXPECT_TRUE(s.list.isEmpty());
       },
       {},
       0},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene(c.mode);
    c.script(scene);
    EXPECT_EQ(scene.log, c.calls);
    // Taken while the scene still owns its remaining recorders, since only members alive at this
    // moment are counted.
    EXPECT_EQ(scene.list.count(), c.count);
    EXPECT_EQ(scene.list.isEmpty(), c.count == 0);
    EXPECT_EQ(scene.list.mode(), c.mode);
  }
}

}  // namespace
}  // namespace foundationkit
