/*
 * Checks the event path in three stages: how values become text, how `recordEvent` picks an
 * operation and its arguments, and how the tracker queues events and fans them out. Recorders that
 * keep their calls stand in for back ends, and expectations are written as an operation name with
 * a JSON array of arguments. The tracker tests build up state step by step, so the order of their
 * statements is part of what they check.
 */
#include "SharedAppKit/Events/UserEventTracker.h"

#include <gtest/gtest.h>

#include "SharedAppKit/Events/testing/RecordingEventRecorder.h"
#include "TranslationKit/Dialects/DialectTable.h"

namespace sharedappkit {
namespace {

using nlohmann::json;
using testing::RecorderCall;
using testing::RecordingEventRecorder;
using namespace userevent;

// Takes the arguments as JSON text, so an expected call reads like the recorded one: absent
// arguments are null, and an operation without arguments has "[]".
RecorderCall call(std::string operation, const char* arguments) {
  return RecorderCall{std::move(operation), json::parse(arguments)};
}

const translationkit::Dialect& dialect(translationkit::DialectKey key) {
  return translationkit::Dialect::dialects().at(key);
}

TEST(UserEventRecorder, EachEventCallsOneOperation) {
  struct Case {
    UserEvent event;
    RecorderCall expected;
  };
  // At least one row for each case of the variant, with extra rows where optional fields are
  // present. Trackable values arrive as text, so the view position 2 becomes "2", whereas the size
  // 3 in `config` stays a number because that dictionary is passed on unchanged. Absent list
  // elements vanish: {nullopt, card} arrives as ["card"].
  const std::vector<Case> cases = {
      {AppLaunch{}, call("recordAppLaunch", "[null]")},
      {AppLaunch{std::vector<Trackable>{"keyboard", 3}},
       call("recordAppLaunch", R"([["keyboard","3"]])")},
      {RecordCustomEvent{"keyboard_installed", StringDictionary{{"source", "app"}}},
       call("recordCustomEvent", R"(["keyboard_installed",{"source":"app"}])")},
      {RecordCustomEvent{"plain"}, call("recordCustomEvent", R"(["plain",null])")},
      {Tap{ScreenName::settings, ButtonName::signup},
       call("recordTap", R"(["settings","signup",null])")},
      {Tap{"custom", ButtonName::continueButton,
           OptionalTrackables{std::nullopt, "a", std::nullopt, 7}},
       call("recordTap", R"(["custom","continue",["a","7"]])")},
      {Error{"network", std::nullopt}, call("recordError", R"(["network",null])")},
      {Error{platform::Error("Domain", 4, "The host is down."), "detail"},
       call("recordError", R"(["The host is down.","detail"])")},
      {Translation{dialect(translationkit::DialectKey::en_us),
                   dialect(translationkit::DialectKey::de), false, std::nullopt},
       call("recordTranslation", R"(["en-us","de",false,null])")},
      {Translation{"fr-fr", "es-es", true, "timeout"},
       call("recordTranslation", R"(["fr-fr","es-es",true,"timeout"])")},
      {View{ScreenName::keyboardSettings}, call("recordView", R"(["keyset",null,null,null,null])")},
      {View{ScreenName::houseAd, "banner", 2, AnyDictionary{{"size", 3}},
            OptionalTrackables{std::nullopt, ButtonName::card}},
       call("recordView", R"(["ad","banner","2",{"size":3},["card"]])")},
      {NamedEvent{"opened", {{"screen", ScreenName::textView}}},
       call("recordNamedEvent", R"(["opened",{"screen":"main"}])")},
      {Downloaded{"en-de", "quorvex"}, call("recordDownload", R"(["en-de","quorvex"])")},
      {RecordStartOffline{}, call("recordStartOffline", "[]")},
      {FirstLaunch{}, call("recordFirstLaunch", "[]")},
  };
  // A fresh recorder for each row, so that comparing with a one-element vector also proves that no
  // second operation was called.
  for (const Case& c : cases) {
    RecordingEventRecorder recorder(/*answer=*/false);
    // The recorder answers false, which shows that the result comes from the operation and is not
    // a fixed true.
    EXPECT_FALSE(recorder.recordEvent(c.event));
    EXPECT_EQ(recorder.calls(), std::vector<RecorderCall>{c.expected});
  }
  // The opposite answer, so that a fixed false would fail as well.
  RecordingEventRecorder yes(/*answer=*/true);
  EXPECT_TRUE(yes.recordEvent(FirstLaunch{}));
}

// The enumerator names and the reported texts differ on purpose in the last two checks: both enums
// have an `undefined`, but one gives "none" and the other "undef".
TEST(UserEventTrackable, NamesOfEachKindOfValue) {
  EXPECT_EQ(Trackable("text").name(), "text");
  EXPECT_EQ(Trackable(-42).name(), "-42");
  // Dialect codes are lowercased, region included.
  EXPECT_EQ(Trackable(dialect(translationkit::DialectKey::en_us)).name(), "en-us");
  EXPECT_EQ(Trackable(dialect(translationkit::DialectKey::zh_tw)).name(), "zh-tw");
  EXPECT_EQ(Trackable(platform::Error::text("Offline")).name(), "Offline");
  EXPECT_EQ(Trackable(ScreenName::undefined).name(), "none");
  EXPECT_EQ(Trackable(ButtonName::undefined).name(), "undef");
}

TEST(UserEvent, TextualDescriptionOfAnyValue) {
  struct Case {
    json value;
    std::string text;
  };
  // A string is the one kind whose text differs from its JSON, as it loses its quotes. The empty
  // string therefore gives empty text, while a null value gives the word "null". Arrays and
  // objects come out compact, without spaces.
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"", ""},
      {42, "42"},
      {-1.5, "-1.5"},
      {true, "true"},
      {false, "false"},
      {nullptr, "null"},
      {json::array({1, "a"}), R"([1,"a"])"},
      {json{{"k", "v"}}, R"({"k":"v"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(textualDescription(c.value), c.text) << c.value.dump();
}

// GoogleTest builds a new fixture for each test, so every test starts with a collecting tracker,
// no registered recorders and two recorders without calls.
class UserEventTrackerTest : public ::testing::Test {
 protected:
  UserEventTracker tracker;
  std::shared_ptr<RecordingEventRecorder> first = std::make_shared<RecordingEventRecorder>();
  std::shared_ptr<RecordingEventRecorder> second = std::make_shared<RecordingEventRecorder>();
};

TEST_F(UserEventTrackerTest, QueuedEventsReachEveryRecorderInOrderOnce) {
  tracker.trackEvent(AppLaunch{});
  tracker.trackEvent(Tap{ScreenName::settings, ButtonName::skip});
  tracker.registerRecorders(first, second);
  // Having recorders registered does not end the queueing; this event waits behind the two tracked
  // before it.
  tracker.trackEvent(FirstLaunch{});
  EXPECT_TRUE(first->calls().empty());
  EXPECT_TRUE(tracker.isCollecting());

  // Event by event: the second recorder hears of an event before the first
  // hears of the next one.
  std::vector<std::string> order;
  // Writes to a log shared by both spies, since the separate call lists of two recorders could not
  // show how their calls interleave.
  struct Spy : RecordingEventRecorder {
    std::vector<std::string>* order;
    std::string label;
    bool recordAppLaunch(const std::optional<Names>& other) override {
      order->push_back(label + ":launch");
      return RecordingEventRecorder::recordAppLaunch(other);
    }
    bool recordFirstLaunch() override {
      order->push_back(label + ":first");
      // Returns without calling the base class, so this event appears in the shared log but not in
      // the spy's own `calls()`.
      return true;
    }
  };
  auto a = std::make_shared<Spy>();
  a->order = &order;
  a->label = "a";
  auto b = std::make_shared<Spy>();
  b->order = &order;
  b->label = "b";
  // A separate tracker, so that the queue of the fixture's tracker stays undelivered until the
  // checks below.
  UserEventTracker ordered;
  ordered.trackEvent(AppLaunch{});
  ordered.trackEvent(FirstLaunch{});
  ordered.registerRecorders(a, b);
  ordered.didAddAllEventRecorders();
  // Delivery recorder by recorder would give a:launch, a:first, b:launch, b:first instead.
  EXPECT_EQ(order, (std::vector<std::string>{"a:launch", "b:launch", "a:first", "b:first"}));

  tracker.didAddAllEventRecorders();
  // Two events tracked before registration and one after it, in tracking order.
  const std::vector<RecorderCall> expected = {
      call("recordAppLaunch", "[null]"),
      call("recordTap", R"(["settings","skip",null])"),
      call("recordFirstLaunch", "[]"),
  };
  EXPECT_EQ(first->calls(), expected);
  EXPECT_EQ(second->calls(), expected);
  EXPECT_FALSE(tracker.isCollecting());

  // A second call must not deliver the queue again, so the list still has three calls.
  tracker.didAddAllEventRecorders();
  EXPECT_EQ(first->calls(), expected);
}

TEST_F(UserEventTrackerTest, TrackIsNeverQueuedAndLateRecordersGetOnlyLaterEvents) {
  // No recorder is registered yet, so this call reaches nobody and must not turn up later.
  tracker.track(AnalyticsEvent::text_translated, {{"chars", 12}});
  tracker.registerRecorders(first);
  tracker.track(AnalyticsEvent::keyboard_opened, {});
  tracker.setUserProperty("de", UserPropertyKey::lastPrimaryLanguage);
  tracker.setUserID("user-1");
  // Queued, unlike the three calls before it, and so missing from the list checked next.
  tracker.trackEvent(RecordStartOffline{});
  EXPECT_EQ(first->calls(), (std::vector<RecorderCall>{
                                call("track", R"(["Keyboard opened",{}])"),
                                call("setUserProperty", R"(["de","last_primary_language"])"),
                                call("setUserID", R"(["user-1"])"),
                            }));

  // Delivers the waiting offline event to `first`, its fourth call. `second` joins afterwards and
  // must not receive it.
  tracker.didAddAllEventRecorders();
  tracker.registerRecorders(second);
  tracker.trackEvent(FirstLaunch{});
  EXPECT_EQ(second->calls(), std::vector<RecorderCall>{call("recordFirstLaunch", "[]")});
  // Three direct calls, the delivered offline event and the first launch make five.
  EXPECT_EQ(first->calls().size(), 5u);

  // The removed recorder keeps its five calls. With collecting over and no recorder left, the next
  // event is dropped, not queued.
  tracker.removeAllRecorders();
  tracker.trackEvent(FirstLaunch{});
  EXPECT_EQ(first->calls().size(), 5u);
  EXPECT_TRUE(tracker.recorders().empty());
}

}  // namespace
}  // namespace sharedappkit
