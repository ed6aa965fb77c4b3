/*
 * Checks a list that holds observers weakly: it refuses duplicates, keeps the order of first
 * addition, and leaves released observers stored but unlisted until the next change. Each table
 * case runs a script on a new store and three new spies, then compares the stored entries with the
 * listed ids; a difference between the two means released observers. The last test looks observers
 * up by type.
 */
#include "FoundationKit/Observers/WeakObservable.h"

#include <gtest/gtest.h>

#include <memory>

namespace foundationkit {
namespace {

class SettingsObserver : public virtual AnyObject {
 public:
  virtual void changed() = 0;
};
class OtherObserver : public virtual AnyObject {};

struct Spy : SettingsObserver {
  explicit Spy(int id) : id(id) {}
  void changed() override {}
  int id;
  // Lets two spies be equal yet distinct, to show that the list goes by instance and not by value.
  bool operator==(const Spy& other) const { return id == other.id; }
};
// Reaches `AnyObject` through two interfaces. Only their virtual bases leave it a single one;
// otherwise the casts to `AnyObject*` below would be ambiguous.
struct Both : SettingsObserver, OtherObserver {
  void changed() override {}
};

struct Store : WeakObservable<SettingsObserver> {};

// Converts to the common base, so that pointers obtained through different interfaces can be
// compared.
std::vector<AnyObject*> identities(const std::vector<std::shared_ptr<SettingsObserver>>& list) {
  std::vector<AnyObject*> out;
  for (const auto& o : list) out.push_back(o.get());
  return out;
}

TEST(WeakObservable, ListBehaviour) {
  struct Case {
    const char* name;
    std::function<void(Store&, std::vector<std::shared_ptr<Spy>>&)> script;
    // Size of `weakObservers` after the script, released observers included.
    size_t storedEntries;
    std::vector<int> observerIds;
  };
  const std::vector<Case> cases = {
      {"adding twice leaves one entry",
       [](Store& s, auto& spies) {
         s.addObserver(spies[0]);
         s.addObserver(spies[0]);
       },
       1,
       {0}},
      {"adding then removing once leaves none",
       [](Store& s, auto& spies) {
         s.addObserver(spies[0]);
         s.addObserver(spies[0]);
         s.removeObserver(spies[0]);
       },
       0,
       {}},
      {"equal values are two observers",
       [](Store& s, auto& spies) {
         spies[1]->id = spies[0]->id;
         ASSERT_TRUE(*spies[0] == *spies[1]);
         s.addObserver(spies[0]);
         s.addObserver(spies[1]);
       },
       2,
       {0, 0}},
      {"a released observer stays stored but is never listed",
       [](Store& s, auto& spies) {
         s.addObserver(spies[0]);
         s.addObserver(spies[1]);
         // `spies` holds the only strong reference, so this expires the first entry. No add,
         // remove or clean-up follows, hence two stored and one listed.
         spies[0].reset();
       },
       2,
       {1}},
      {"removing a stranger drops released entries",
       [](Store& s, auto& spies) {
         s.addObserver(spies[0]);
         s.addObserver(spies[1]);
         spies[0].reset();
         // This spy was never added, so the only effect is the clean-up that `removeObserver` does
         // first: two entries become one.
         s.removeObserver(std::make_shared<Spy>(9));
       },
       1,
       {1}},
      {"first-addition order survives a removal",
       [](Store& s, auto& spies) {
         s.addObserver(spies[2]);
         s.addObserver(spies[0]);
         s.addObserver(spies[1]);
         // Adding again does not move the entry to the end: 2, 0, 1 without 0 leaves 2, 1.
         s.addObserver(spies[2]);
         s.removeObserver(spies[0]);
       },
       2,
       {2, 1}},
      {"cleanup drops released entries",
       [](Store& s, auto& spies) {
         s.addObserver(spies[0]);
         s.addObserver(spies[1]);
         spies[1].reset();
         s.cleanupObservers();
       },
       1,
       {0}},
  };
  for (const Case& c : cases) {
    Store store;
    // Made anew for each case, because the scripts change ids and release spies.
    std::vector<std::shared_ptr<Spy>> spies{std::make_shared<Spy>(0), std::make_shared<Spy>(1),
                                            std::make_shared<Spy>(2)};
    c.script(store, spies);
    EXPECT_EQ(store.weakObservers.size(), c.storedEntries) << c.name;
    std::vector<int> ids;
    for (const auto& o : store.observers()) ids.push_back(dynamic_cast<Spy&>(*o).id);
    EXPECT_EQ(ids, c.observerIds) << c.name;
  }
}

TEST(WeakObservable, ObserversOfTypeConvertsWithoutChangingTheList) {
  Store store;
  auto spy = std::make_shared<Spy>(0);
  auto both = std::make_shared<Both>();
  store.addObserver(spy);
  store.addObserver(std::static_pointer_cast<SettingsObserver>(both));
  auto gone = std::make_shared<Spy>(1);
  store.addObserver(gone);
  gone.reset();

  // Two spies were added, but `gone` has been released, so one is found.
  EXPECT_TRUE(store.observers<Spy>().size() == 1);
  auto others = store.observers<OtherObserver>();
  ASSERT_EQ(others.size(), 1u);
  // The same object seen through another interface: both sides are converted to `AnyObject*`,
  // since its interface parts may have different addresses.
  EXPECT_EQ(dynamic_cast<AnyObject*>(others[0].get()), static_cast<AnyObject*>(both.get()));
  struct Unrelated : virtual AnyObject {};
  EXPECT_TRUE(store.observers<Unrelated>().empty());
  // Reading drops nothing: the released entry still counts, next to `spy` and `both`.
  EXPECT_EQ(store.weakObservers.size(), 3u);
  EXPECT_EQ(identities(store.observers()),
            (std::vector<AnyObject*>{spy.get(), static_cast<SettingsObserver*>(both.get())}));
}

}  // namespace
}  // namespace foundationkit
