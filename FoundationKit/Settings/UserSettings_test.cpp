/*
 * Checks the facade over two real stores that share one suite, in a table of small cases and two
 * longer tests. A save through either store should reach the facade's observers as one key tagged
 * with that store. Since the suite is shared, a value written by one store can be read by the
 * other, and a reset of one can clear the other's options. The last test forks two processes that
 * update the same counters and then compares the totals.
 */
#include "FoundationKit/Settings/UserSettings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "FoundationKit/Settings/testing/SettingsSpies.h"
#include "platform/files/testing/TemporaryHome.h"

namespace foundationkit {
namespace {

using LocalKey = LocalSettings::Key;
using SharedKey = SharedSettings::Key;
using testing::LocalSpy;
using testing::SharedSpy;
using testing::UserSpy;

class UserSettingsTest : public ::testing::Test {
 public:
  // Both identifiers name one suite, as they do for this product.
  std::shared_ptr<UserSettings> make(const std::string& suite) {
    return UserSettings::make(suite, suite);
  }

  platform::files::testing::TemporaryHome home{"org.stilora.user-tests"};
};

TEST_F(UserSettingsTest, EdgeCases) {
  struct Case {
    const char* name;
    std::function<void(UserSettings&)> run;
  };
  const std::vector<Case> cases = {
      {"the facade is each store's only observer",
       [](UserSettings& settings) {
         auto locals = settings.local().observers();
         auto shareds = settings.shared().observers();
         ASSERT_EQ(locals.size(), 1u);
         ASSERT_EQ(shareds.size(), 1u);
         // The lists hold observer base types, so the cast recovers the facade; comparing
         // addresses then shows that it is this very object.
         EXPECT_EQ(dynamic_cast<UserSettings*>(locals[0].get()), &settings);
         EXPECT_EQ(dynamic_cast<UserSettings*>(shareds[0].get()), &settings);
       }},
      {"a changed shared option reaches each observer once, before the save returns",
       [](UserSettings& settings) {
         auto first = std::make_shared<UserSpy>();
         auto second = std::make_shared<UserSpy>();
         settings.addObserver(first);
         settings.addObserver(second);
         // Saves true first so that the later save of false is a real change; the notices so far
         // are then dropped.
         settings.shared().setStiloraLiveTextCheck(true);
         first->keys.clear();
         second->keys.clear();
         EXPECT_TRUE(settings.shared().saveObject(false, SharedKey::stiloraLiveTextCheck));
         const std::vector<UserSettings::Key> once = {
             UserSettings::Key::shared(SharedKey::stiloraLiveTextCheck)};
         EXPECT_EQ(first->keys, once);
         EXPECT_EQ(second->keys, once);
         // Saving the same value again returns false and reports nothing.
         EXPECT_FALSE(settings.shared().saveObject(false, SharedKey::stiloraLiveTextCheck));
         EXPECT_EQ(first->keys, once);
       }},
      {"a local save under a shared storage string reports local only",
       [](UserSettings& settings) {
         auto user = std::make_shared<UserSpy>();
         auto shared = std::make_shared<SharedSpy>();
         settings.addObserver(user);
         settings.shared().addObserver(shared);
         // Both stores use one storage string for this option, so the shared getter sees the false
         // even though the shared store's observers hear nothing.
         settings.local().setStiloraClickSounds(false);
         EXPECT_EQ(user->keys, std::vector<UserSettings::Key>{
                                   UserSettings::Key::local(LocalKey::stiloraClickSounds)});
         EXPECT_TRUE(shared->keys.empty());
         EXPECT_FALSE(settings.shared().stiloraClickSounds());
       }},
      {"local and shared keys of one storage string differ",
       [](UserSettings&) {
         EXPECT_NE(UserSettings::Key::local(LocalKey::stiloraClickSounds),
                   UserSettings::Key::shared(SharedKey::stiloraClickSounds));
         EXPECT_EQ(UserSettings::Key::shared(SharedKey::stiloraClickSounds),
                   UserSettings::Key::shared(SharedKey::stiloraClickSounds));
       }},
      {"an observer added twice is called once; a released one never",
       [](UserSettings& settings) {
         auto twice = std::make_shared<UserSpy>();
         auto released = std::make_shared<UserSpy>();
         std::weak_ptr<UserSpy> releasedWatch = released;
         settings.addObserver(twice);
         settings.addObserver(twice);
         settings.addObserver(released);
         // Observers are held weakly: dropping the last reference frees the spy although it was
         // registered.
         released.reset();
         // One launch is expected to give one notice, so a double registration would show up as
         // two records.
         settings.local().appLaunch();
         EXPECT_EQ(twice->keys.size(), 1u);
         EXPECT_TRUE(releasedWatch.expired());
       }},
      {"removeAll returns true and tells nobody",
       [](UserSettings& settings) {
         auto user = std::make_shared<UserSpy>();
         settings.addObserver(user);
         settings.shared().setKeyboardTheme("dark");
         user->keys.clear();
         EXPECT_TRUE(settings.removeAll());
         EXPECT_TRUE(user->keys.empty());
         EXPECT_EQ(settings.shared().keyboardTheme(), "OS");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = make("group.user.case" + std::to_string(n++));
    c.run(*settings);
  }
}

TEST_F(UserSettingsTest, OneSuiteTwoStores) {
  auto settings = make("group.one.suite");
  // The local store reads false and the shared store true from the same absent entry, because each
  // getter brings its own fallback.
  EXPECT_FALSE(settings->local().objectForKey("com.quorvex.stilora.stiloraKeyboardEnglishEnabled"));
  EXPECT_FALSE(settings->local().stiloraKeyboardEnglishEnabled());
  EXPECT_TRUE(settings->shared().stiloraKeyboardEnglishEnabled());

  // The shared store's own reset keeps the keyboard's options ...
  settings->shared().setStiloraClickSounds(false);
  settings->shared().removeAll();
  EXPECT_EQ(settings->shared().objectForKey("settings.stiloraClickSounds"), DefaultsValue(false));
  // ... but the facade's reset clears them through the local store's pass.
  EXPECT_TRUE(settings->removeAll());
  // The entry is gone now, so the getter returns its fallback of true.
  EXPECT_FALSE(settings->shared().objectForKey("settings.stiloraClickSounds"));
  EXPECT_TRUE(settings->shared().stiloraClickSounds());
}

TEST_F(UserSettingsTest, CountersFromTwoProcessesLoseNothing) {
  constexpr int kRounds = 300;
  const std::string suite = "group.two.processes";
  make(suite);  // the file and its defaults exist before the race
  auto count = [&](bool keyboard) {
    // Runs inside a child, which opens its own stores instead of using ones made before the fork.
    auto settings = make(suite);
    for (int i = 0; i < kRounds; ++i) {
      if (keyboard)
        settings->shared().incrementKey(SharedKey::stiloraNumberOfAppliedCorrections, 1);
      // Both programs count their launches in the one suite.
      settings->local().appLaunch();
      // The new value depends on the stored one here and in the toggle, so a process working from
      // a stale value would erase the other's step.
      settings->local().incrementKey(LocalKey::keyboardUsedSeconds, 2);
      settings->local().toggleBool(LocalKey::stiloraNumbersRow);
    }
  };
  std::vector<pid_t> children;
  for (bool keyboard : {true, false}) {
    pid_t pid = ::fork();
    // The child leaves through _exit, so it skips the fixture's teardown, which belongs to the
    // parent, and does not run the rest of the test.
    if (pid == 0) {
      count(keyboard);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Shows that the child ran to its end; whether updates were lost is decided by the totals
    // below.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto settings = make(suite);
  // Only the first child counts corrections, giving 300. Both count launches, giving 2 * 300 =
  // 600, and both add 2 seconds per round, giving 2 * 2 * 300 = 1200.
  EXPECT_EQ(settings->shared().stiloraNumberOfAppliedCorrections(), kRounds);
  EXPECT_EQ(settings->local().appLaunches(), 2 * kRounds);
  EXPECT_EQ(settings->local().integerForKey(LocalKey::keyboardUsedSeconds), 2 * 2 * kRounds);
  // An even number of toggles from an absent key (read as false) ends false.
  EXPECT_FALSE(settings->local().stiloraNumbersRow());
}

}  // namespace
}  // namespace foundationkit
