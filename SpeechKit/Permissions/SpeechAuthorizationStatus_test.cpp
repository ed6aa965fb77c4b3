/*
 * Runs the permission provider against the process-wide permission store, with scripted answers in
 * place of real prompts, and checks the order of prompts, handler calls and the final result.
 * Callbacks come on a queue away from the main thread, so the fixture records them under a mutex
 * and the tests wait on a condition variable. Answers are kept between requests, which is why
 * cases run in a fresh temporary home. One test forks a child to show that a kept answer reaches
 * another process.
 */
#include "SpeechKit/Permissions/SpeechAuthorizationStatus.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FoundationKit/Configuration/testing/ScopedConfiguration.h"
#include "platform/defaults/PermissionStore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/testing/TemporaryHome.h"

namespace speechkit {
namespace {

using platform::defaults::Permission;
using platform::defaults::PermissionAnswer;
using platform::defaults::PermissionStore;
using Service = AuthorizationServiceType;
using Status = AuthorizationStatus;

// Both name overloads feed the event strings, such as "microphone:granted", that the tests
// compare.
std::string name(Service service) {
  return service == Service::microphone ? "microphone" : "speechRecognition";
}

std::string name(Status status) {
  switch (status) {
    case Status::undetermined:
      return "undetermined";
    case Status::denied:
      return "denied";
    case Status::granted:
      return "granted";
    case Status::restricted:
      return "restricted";
  }
  return "?";
}

// Answers prompts from a script and writes down what was asked, what the
// handlers saw and whether they ran off main on the store's queue.
class PermissionsTest : public ::testing::Test {
 protected:
  platform::files::testing::TemporaryHome home;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> events;
  // Empty until the completion has run, so "not finished yet" stays distinct from "finished with
  // false".
  std::optional<bool> finished;
  // Set without the lock, but before write() takes the mutex on the same thread. A test that has
  // seen the completion under that mutex therefore sees this flag too.
  bool handlerOnMainOrInline = false;

  void script(std::map<Permission, PermissionAnswer> answers) {
    // The answers are captured by value because the hook runs after script() has returned. A
    // permission missing from the script makes at() throw, so an unexpected prompt can't pass as
    // an answer. The ask event is written before the answer is returned and so precedes the
    // handler's event.
    PermissionStore::shared().setPromptHook([this, answers](Permission permission) {
      write(std::string("ask:") +
            (permission == Permission::microphone ? "microphone" : "speechRecognition"));
      return answers.at(permission);
    });
  }
  // The hook holds a pointer to this fixture while the store outlives it, so it must be taken out
  // before the fixture is destroyed.
  void TearDown() override { PermissionStore::shared().setPromptHook(nullptr); }

  void write(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  std::function<void(Service, Status)> handler() {
    return [this](Service service, Status status) {
      // No current queue means that the handler ran inline or on some other thread, which counts
      // as wrong just like the main thread.
      if (platform::dispatch::RunLoop::isMainThread() ||
          platform::dispatch::SerialQueue::current() == nullptr) {
        handlerOnMainOrInline = true;
      }
      write(name(service) + ":" + name(status));
    };
  }
  std::function<void(bool)> completion() {
    return [this](bool all) {
      std::lock_guard lock(mutex);
      finished = all;
      changed.notify_all();
    };
  }
  bool waitForCompletion() {
    std::unique_lock lock(mutex);
    // The predicate also covers a completion that came before the wait began. The limit only
    // bounds a hang; running into it returns false.
    return changed.wait_for(lock, std::chrono::seconds(60), [&] { return finished.has_value(); });
  }
  Status requestOne(SpeechAuthorizationStatus& provider, Service service) {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Status> answer;
    provider.requestForService(service, [&](Status status) {
      std::lock_guard lock(m);
      answer = status;
      // Notifying with m still held keeps the waiter from returning and destroying cv in the
      // middle of the call.
      cv.notify_all();
    });
    std::unique_lock lock(m);
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); }));
    // After a timeout the expectation above has already failed, and undetermined merely lets the
    // caller go on.
    return answer.value_or(Status::undetermined);
  }
};

TEST_F(PermissionsTest, EmptyListCompletesAtOnce) {
  script({});
  SpeechAuthorizationStatus provider;
  provider.request({}, handler(), completion());
  // Read without waiting, since an empty list completes before request() returns.
  EXPECT_EQ(finished, true);
  EXPECT_TRUE(events.empty());
}

TEST_F(PermissionsTest, SequencesOfAnswers) {
  const struct {
    std::string name;
    PermissionAnswer microphone;
    PermissionAnswer recognition;
    std::vector<std::string> events;
    bool all;
  } rows[] = {
      {"both granted",
       PermissionAnswer::granted,
       PermissionAnswer::granted,
       {"ask:speechRecognition", "speechRecognition:granted", "ask:microphone",
        "microphone:granted"},
       true},
      {"recognition restricted",
       PermissionAnswer::granted,
       PermissionAnswer::restricted,
       {"ask:speechRecognition", "speechRecognition:restricted"},
       false},
      {"recognition denied",
       PermissionAnswer::granted,
       PermissionAnswer::denied,
       {"ask:speechRecognition", "speechRecognition:denied"},
       false},
      {"microphone denied",
       PermissionAnswer::denied,
       PermissionAnswer::granted,
       {"ask:speechRecognition", "speechRecognition:granted", "ask:microphone",
        "microphone:denied"},
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A kept answer would be returned without a prompt, so a home shared between rows would lose
    // the ask events from the second row on.
    platform::files::testing::TemporaryHome fresh;
    {
      std::lock_guard lock(mutex);
      events.clear();
      finished.reset();
    }
    script({{Permission::microphone, row.microphone},
            {Permission::speechRecognition, row.recognition}});
    SpeechAuthorizationStatus provider;
    // The microphone stands first in the list but is asked last. In the rows where recognition
    // isn't granted, no microphone event may appear.
    provider.request({Service::microphone, Service::speechRecognition}, handler(), completion());
    ASSERT_TRUE(waitForCompletion());
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, row.events);
    EXPECT_EQ(finished, row.all);
    // The flag isn't reset between rows, so one wrong thread fails this row and those after it.
    EXPECT_FALSE(handlerOnMainOrInline);
  }
}

TEST_F(PermissionsTest, MicrophoneIsNeverRestrictedNorUndeterminedOnceAsked) {
  // The scripted restricted reaches the provider as "not granted", so both the answer and the
  // later status read as denied.
  script({{Permission::microphone, PermissionAnswer::restricted}});
  SpeechAuthorizationStatus provider;
  EXPECT_EQ(provider.forService(Service::microphone), Status::undetermined);
  EXPECT_EQ(requestOne(provider, Service::microphone), Status::denied);
  EXPECT_EQ(provider.forService(Service::microphone), Status::denied);
}

TEST_F(PermissionsTest, AnAnswerIsKeptAndReadByTheNextProcess) {
  script({{Permission::speechRecognition, PermissionAnswer::restricted},
          {Permission::microphone, PermissionAnswer::granted}});
  SpeechAuthorizationStatus provider;
  EXPECT_EQ(provider.forService(Service::speechRecognition), Status::undetermined);
  EXPECT_EQ(requestOne(provider, Service::speechRecognition), Status::restricted);
  EXPECT_EQ(requestOne(provider, Service::microphone), Status::granted);
  // Asked again: the kept answer, without a prompt.
  EXPECT_EQ(requestOne(provider, Service::speechRecognition), Status::restricted);
  {
    std::lock_guard lock(mutex);
    // Three requests but two prompts: the repeated one added no ask event.
    EXPECT_EQ(events, (std::vector<std::string>{"ask:speechRecognition", "ask:microphone"}));
  }

  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // The child reports through its exit code, because a failed expectation there would not reach
  // the parent's results. It leaves with _exit so that no destructors or exit handlers run in it,
  // which could otherwise clean up the temporary home that the parent still uses.
  if (child == 0) {
    SpeechAuthorizationStatus second;
    const bool kept = second.forService(Service::speechRecognition) == Status::restricted &&
                      second.forService(Service::microphone) == Status::granted;
    ::_exit(kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The exit code means something only after a normal exit; a child killed by a signal stops the
  // test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the second process read other answers";
}

// No script is set, so the store's own prompt answers: granted without a preset, otherwise the
// preset. In the last row "restricted" is ignored for the microphone, which is therefore granted,
// but it holds for the recognizer.
TEST_F(PermissionsTest, ConfigurationPresetsWhatTheDefaultPromptAnswers) {
  const struct {
    nlohmann::json entries;
    Status microphone;
    Status recognition;
  } rows[] = {
      {nlohmann::json::object(), Status::granted, Status::granted},
      {{{"permissions", {{"microphone", "denied"}, {"speechRecognition", "denied"}}}},
       Status::denied,
       Status::denied},
      {{{"permissions", {{"microphone", "restricted"}, {"speechRecognition", "restricted"}}}},
       Status::granted,
       Status::restricted},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entries.dump());
    platform::files::testing::TemporaryHome fresh;
    // Must come before the provider, whose constructor reads the current configuration.
    foundationkit::testing::ScopedConfiguration configuration(fresh.path() / "config", row.entries);
    SpeechAuthorizationStatus provider;
    EXPECT_EQ(requestOne(provider, Service::microphone), row.microphone);
    EXPECT_EQ(requestOne(provider, Service::speechRecognition), row.recognition);
  }
  // The presets live in the shared store and would carry over from the last row into later tests.
  // A provider made under an empty configuration replaces them with none.
  foundationkit::testing::ScopedConfiguration none(home.path() / "none", nlohmann::json::object());
  SpeechAuthorizationStatus reset;
}

// Covers the four known values and one beyond each end, 4 and -1, which both become denied.
TEST(RecognizerAuthorizationValues, MapToStatuses) {
  const struct {
    int64_t value;
    Status status;
  } cases[] = {{0, Status::undetermined}, {1, Status::denied}, {2, Status::restricted},
               {3, Status::granted},      {4, Status::denied}, {-1, Status::denied}};
  for (const auto& c : cases) {
    EXPECT_EQ(authorizationStatusOfRecognizerValue(c.value), c.status) << c.value;
  }
}

}  // namespace
}  // namespace speechkit
