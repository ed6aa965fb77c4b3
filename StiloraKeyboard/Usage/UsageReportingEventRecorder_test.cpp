/*
 * Checks what the usage recorder sends, counts and remembers. Most tests run it against a sink
 * that records calls in memory, with a temporary home and a test environment behind the shared
 * defaults. A table covers the operations that send every time or not at all; separate tests cover
 * the once-only names, across a relaunch and between two threads. The last ones check where long
 * names are cut and whether a real output file stays parseable when it is fed broken text.
 */
#include "StiloraKeyboard/Usage/UsageReportingEventRecorder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "SharedAppKit/Environment/testing/ScopedTestEnvironment.h"
#include "platform/analytics/JsonLinesAnalyticsSink.h"
#include "platform/analytics/testing/RecordingAnalyticsSink.h"
#include "platform/files/testing/Command.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/text/Utf16.h"
#include "platform/text/Utf8.h"

namespace stilora {
namespace {

using platform::analytics::AnalyticsCall;
using platform::analytics::Parameters;
using platform::analytics::testing::RecordingAnalyticsSink;
using sharedappkit::AnalyticsEvent;
using Kind = AnalyticsCall::Kind;
using Names = sharedappkit::UserEventRecorder::Names;

// Builds the expected form of a logged event. Leaving out the parameters expects none at all,
// which differs from expecting an empty set.
AnalyticsCall event(std::string name, std::optional<Parameters> parameters = std::nullopt) {
  return AnalyticsCall{.kind = Kind::logEvent, .name = std::move(name), .parameters = parameters};
}

class UsageReportingEventRecorderTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse, so the temporary home exists before
  // the environment and outlasts it.
  platform::files::testing::TemporaryHome home;
  sharedappkit::testing::ScopedTestEnvironment environment;
  std::shared_ptr<RecordingAnalyticsSink> sink = std::make_shared<RecordingAnalyticsSink>();

  std::unique_ptr<UsageReportingEventRecorder> makeRecorder() {
    auto recorder = std::make_unique<UsageReportingEventRecorder>(std::nullopt, sink);
    // Drops the two set-up calls made by the constructor, so that a test sees only its own. The
    // sink is shared by the whole fixture, so making another recorder also clears what earlier
    // ones sent.
    sink->clear();
    return recorder;
  }
};

TEST_F(UsageReportingEventRecorderTest, ConstructionAllowsPersonalizedAdsAndEnablesCollection) {
  UsageReportingEventRecorder recorder(foundationkit::TranslationApp::keyboard, sink);
  EXPECT_EQ(recorder.app(), foundationkit::TranslationApp::keyboard);
  EXPECT_EQ(
      sink->calls(),
      (std::vector<AnalyticsCall>{
          AnalyticsCall{
              .kind = Kind::setUserProperty, .name = "allow_personalized_ads", .value = "true"},
          AnalyticsCall{.kind = Kind::setAnalyticsCollectionEnabled, .enabled = true},
      }));
  // The set-up calls reach the sink but do not count as events.
  EXPECT_EQ(recorder.eventCount(), 0);
}

TEST_F(UsageReportingEventRecorderTest, EachOperationAndWhatReachesTheService) {
  using R = UsageReportingEventRecorder;
  // Long enough to force a cut: "view_" takes 5 of the 32 units, which leaves room for 27 of the
  // 40 letters.
  const std::string longScreen(40, 's');
  struct Case {
    std::string label;
    std::function<bool(R&)> call;
    bool result;
    std::vector<AnalyticsCall> calls;
    // The expected count is listed apart from the calls because the two differ: a tap with extra
    // names sends two events but counts once.
    int counted;
  };
  const std::vector<Case> cases = {
      {"tap",
       [](R& r) { return r.recordTap("settings", "signup", std::nullopt); },
       true,
       {event("tap_settings_signup")},
       1},
      {"tap with other",
       [](R& r) {
         // The empty middle name must leave no double underscore behind.
         return r.recordTap("settings", "signup", Names{"a", "", "b"});
       },
       true,
       {event("tap_settings_signup"), event("tap_settings_signup_a_b")},
       1},
      {"tap with empty other",
       [](R& r) { return r.recordTap("main", "skip", Names{""}); },
       true,
       {event("tap_main_skip")},
       1},
      {"launch", [](R& r) { return r.recordAppLaunch(std::nullopt); }, true, {event("launch")}, 1},
      {"launch with other",
       [](R& r) {
         return r.recordAppLaunch(Names{"cold", "en"});
       },
       true,
       {event("launch_cold_en")},
       1},
      {"view",
       [](R& r) { return r.recordView("keyset", "sheet", "top", std::nullopt, std::nullopt); },
       true,
       {event("view_keyset")},
       1},
      {"view with other",
       [](R& r) {
         return r.recordView("keyset", std::nullopt, std::nullopt, std::nullopt, Names{"x"});
       },
       true,
       {event("view_keyset"), event("view_keyset_x")},
       1},
      {"long screen",
       [&](R& r) {
         return r.recordView(longScreen, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
       },
       true,
       {event("view_" + std::string(27, 's'))},
       1},
      {"dashes and spaces",
       [](R& r) { return r.recordError("net-work down", std::nullopt); },
       true,
       {event("error_net_work_down", Parameters{{"description", ""}})},
       1},
      {"error description",
       [](R& r) { return r.recordError("io", "disk full"); },
       true,
       {event("error_io", Parameters{{"description", "disk full"}})},
       1},
      {"offline translation",
       [](R& r) { return r.recordTranslation("en-us", "de", false, std::nullopt); },
       true,
       {event("translation",
              Parameters{
                  {"source", "en-us"}, {"target", "de"}, {"error", ""}, {"offline", "offline"}})},
       1},
      {"online translation",
       [](R& r) { return r.recordTranslation("de", "fr-fr", true, "timeout"); },
       true,
       {event("translation", Parameters{{"source", "de"},
                                        {"target", "fr-fr"},
                                        {"error", "timeout"},
                                        {"offline", "online"}})},
       1},
      {"first launch", [](R& r) { return r.recordFirstLaunch(); }, false, {}, 0},
      {"start offline", [](R& r) { return r.recordStartOffline(); }, true, {}, 0},
      {"named event",
       [](R& r) {
         // Rows such as this one fix the return value of operations that send nothing: a named
         // event, a download and a first launch return false, while an offline start returns true.
         return r.recordNamedEvent("opened", {{"screen", sharedappkit::Trackable("main")}});
       },
       false,
       {},
       0},
      {"download", [](R& r) { return r.recordDownload("en-de", "quorvex"); }, false, {}, 0},
      {"user property",
       [](R& r) {
         // The dash and the space in the key both become underscores; the value is passed on as it
         // is.
         r.setUserProperty("de", "last-primary language");
         return true;
       },
       true,
       {AnalyticsCall{
           .kind = Kind::setUserProperty, .name = "last_primary_language", .value = "de"}},
       0},
      {"user id",
       [](R& r) {
         r.setUserID("user-7");
         return true;
       },
       true,
       {AnalyticsCall{.kind = Kind::setUserId, .value = "user-7"}},
       0},
  };
  for (const Case& c : cases) {
    // A new recorder per row restarts the count at 0 and clears the sink. The shared defaults
    // carry over between rows, which does no harm since no row here uses a once-only name.
    auto recorder = makeRecorder();
    EXPECT_EQ(c.call(*recorder), c.result) << c.label;
    EXPECT_EQ(sink->calls(), c.calls) << c.label;
    EXPECT_EQ(recorder->eventCount(), c.counted) << c.label;
    EXPECT_EQ(recorder->sessionEventCount(), c.counted) << c.label;
  }
}

TEST_F(UsageReportingEventRecorderTest, NamedEventsAreLoggedOncePerSuiteEver) {
  auto recorder = makeRecorder();
  const Parameters parameters{{"source", "settings"}};
  EXPECT_TRUE(recorder->recordCustomEvent("keyboard_installed", parameters));
  // The repeat still reports success, though the flag set by the first call keeps it from sending
  // or counting.
  EXPECT_TRUE(recorder->recordCustomEvent("keyboard_installed", parameters));
  EXPECT_EQ(sink->calls(),
            (std::vector<AnalyticsCall>{event("keyboard_installed", parameters),
                                        event("keyboard_installation", parameters)}));
  // Two events from the first call, keyboard_installed and keyboard_installation, and none from
  // the second.
  EXPECT_EQ(recorder->eventCount(), 2);

  sink->clear();
  recorder->recordCustomEvent("account_created", parameters);
  // The properties have mixed types and are expected as text: 12 becomes "12" and true becomes
  // "true".
  recorder->track(AnalyticsEvent::text_translated, {{"chars", 12}, {"mode", "fast"}, {"on", true}});
  recorder->track(AnalyticsEvent::text_translated, {});
  EXPECT_EQ(
      sink->calls(),
      (std::vector<AnalyticsCall>{
          event("account_created", parameters),
          event("sign_up"),
          event("Text translated", Parameters{{"chars", "12"}, {"mode", "fast"}, {"on", "true"}}),
      }));
  // The 2 from before, 2 for account_created with its sign_up, and 1 for the first tracked event;
  // the second tracked one adds nothing.
  EXPECT_EQ(recorder->eventCount(), 5);

  // A relaunch: a new recorder over the same shared suite.
  auto relaunched = makeRecorder();
  relaunched->recordCustomEvent("keyboard_installed", std::nullopt);
  relaunched->track(AnalyticsEvent::text_translated, {});
  relaunched->recordCustomEvent("other_event", std::nullopt);
  // Both earlier names are still flagged in the suite, so only the new name gets through, and the
  // new recorder counts from zero.
  EXPECT_EQ(sink->eventNames(), std::vector<std::string>{"other_event"});
  EXPECT_EQ(relaunched->eventCount(), 1);

  auto suite =
      foundationkit::UserDefaults::open(environment.environment().sharedAppGroupIdentifier());
  ASSERT_TRUE(suite);
  // Pins the stored key: the recorder's prefix, a dash and the raw event name. Changing this form
  // would make installations forget their flags and send old events again.
  EXPECT_EQ(suite->object("com.quorvex.UsageReportingEventRecorder-keyboard_installed"),
            foundationkit::DefaultsValue(true));
  // The space in the name survives, since names sent through the once-only path are not
  // normalised.
  EXPECT_EQ(suite->object("com.quorvex.UsageReportingEventRecorder-Text translated"),
            foundationkit::DefaultsValue(true));
}

TEST_F(UsageReportingEventRecorderTest, RecordersRacingOverOneSuiteLogEachNameOnce) {
  // Two recorders on two threads stand for the keyboard and the container
  // app, each with its own connection to the shared suite.
  auto first = makeRecorder();
  auto second = makeRecorder();
  // Both threads try the same 40 names, so each name is contested and exactly one recorder may win
  // it.
  auto run = [](UsageReportingEventRecorder& recorder) {
    for (int i = 0; i < 40; ++i)
      recorder.recordCustomEvent("event_" + std::to_string(i), std::nullopt);
  };
  std::thread a(run, std::ref(*first));
  std::thread b(run, std::ref(*second));
  a.join();
  b.join();
  std::vector<std::string> names = sink->eventNames();
  // The threads interleave freely, so the order of the names is not fixed. Sorting also puts equal
  // names side by side, which std::unique needs to find duplicates.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  // How the wins split between the two recorders is left open; only the sum is certain, because
  // the loser of a name does not count it.
  EXPECT_EQ(first->eventCount() + second->eventCount(), 40);
}

TEST(UsageReportingNames, CutNeverSplitsACodePoint) {
  const std::string a31(31, 'a');
  std::string twentyEmoji;
  // Each of these emoji is one character, four UTF-8 bytes and two UTF-16 units, so the three ways
  // of measuring length give different results.
  for (int i = 0; i < 20; ++i) twentyEmoji += "\xF0\x9F\x98\x80";
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::string(32, 'x'), std::string(32, 'x')},
      {std::string(33, 'x'), std::string(32, 'x')},
      // The emoji takes units 31 and 32: cutting at 32 would split it.
      {a31 + "\xF0\x9F\x98\x80" + "tail", a31},
      {std::string(30, 'a') + "\xF0\x9F\x98\x80" + "tail",
       std::string(30, 'a') + "\xF0\x9F\x98\x80"},
      // 20 characters, 40 units: not longer than 32 characters, so kept.
      {twentyEmoji, twentyEmoji},
      // A cut between the scalars of one emoji stays where it falls.
      {std::string(30, 'a') + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" + "tail",
       std::string(30, 'a') + "\xF0\x9F\x91\x8D"},
  };
  for (const Case& c : cases) {
    const std::string cut = UsageReportingEventRecorder::normalizedName(c.name);
    EXPECT_EQ(cut, c.expected) << c.name;
    // A cut inside a code point would leave a partial byte sequence, which this catches whatever
    // the expected text says.
    EXPECT_TRUE(platform::text::isValidUtf8(cut));
  }
}

TEST_F(UsageReportingEventRecorderTest, JsonLinesFileParsesLineByLine) {
  const auto file = home.path() / "Analytics/usage.jsonl";
  auto jsonSink = std::make_shared<platform::analytics::JsonLinesAnalyticsSink>(file);
  UsageReportingEventRecorder recorder(std::nullopt, jsonSink);
  // Ends in two bytes that can never occur in UTF-8. The explicit length states that all five
  // bytes belong to the name.
  recorder.recordTap("settings", "signup", Names{std::string("bad\xff\xfe", 5)});
  recorder.recordView(std::string(31, 'v') + "\xF0\x9F\x98\x80", std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt);
  // Puts cut-off or stray UTF-8 bytes into the name, the key and the value. Custom names are not
  // normalised, so the bad byte reaches the sink as it is.
  recorder.recordCustomEvent(std::string("custom-\xc3", 8), Parameters{{"k\x80", "v\xe2\x82"}});
  recorder.recordTranslation("en-us", "de", true, std::nullopt);
  recorder.track(AnalyticsEvent::keyboard_opened, {{"emoji", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}});

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The strict decode and the JSON parser both raise on a bad line, which gives a non-zero exit
  // status. The script uses only double quotes because the shell command wraps it in single ones.
  // The recorder is still alive here, so its lines must reach the file without waiting for its
  // destruction.
  const auto result = platform::files::testing::runCommand(
      "/usr/bin/python3 -c 'import json,sys\n"
      "n = 0\n"
      "for line in open(sys.argv[1], \"rb\"):\n"
      "    json.loads(line.decode(\"utf-8\"))\n"
      "    n += 1\n"
      "print(n)' '" +
      file.string() + "'");
  EXPECT_EQ(result.status, 0);
  // Two set-up calls, two tap names, one view name, one custom event, one
  // translation, one analytics event.
  EXPECT_EQ(result.output, "8\n");
}

}  // namespace
}  // namespace stilora
