/*
 * Checks which calls an analytics sink keeps, what it echoes in debug mode, and how the JSON-lines
 * sink formats, stores and rotates them. The filtering tests use an in-memory recorder. The file
 * tests run in a temporary home on a virtual clock, so that time stamps and paths can be compared
 * exactly.
 */
#include "platform/analytics/AnalyticsSink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/analytics/JsonLinesAnalyticsSink.h"
#include "platform/analytics/testing/RecordingAnalyticsSink.h"
#include "platform/defaults/Suite.h"
#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/NoApplicationSupport.h"
#include "platform/files/testing/TemporaryHome.h"

namespace platform::analytics {
namespace {

namespace fs = std::filesystem;
using Kind = AnalyticsCall::Kind;
using testing::RecordingAnalyticsSink;

// Gives the lines without their breaks. A file that cannot be opened gives an empty list, so
// callers check the size or contents.
std::vector<std::string> lines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The second configure leaves no entry, and the three calls made while collection is off leave
// none either. Both switch calls do appear, because the switch is recorded whatever its state. The
// last setUserId has no value and is still kept, since an absent id is a request to clear it.
TEST(AnalyticsSink, DropsWhatArrivesWhileCollectionIsOffAndConfiguresOnce) {
  files::testing::TemporaryHome home;
  RecordingAnalyticsSink sink;
  sink.configure();
  sink.configure();
  sink.logEvent("before", std::nullopt);
  sink.setAnalyticsCollectionEnabled(false);
  sink.logEvent("dropped", Parameters{{"a", "b"}});
  sink.setUserProperty("x", "dropped_property");
  sink.setUserId("dropped-id");
  sink.setAnalyticsCollectionEnabled(true);
  sink.setUserProperty("true", "allow_personalized_ads");
  sink.setUserId(std::nullopt);

  const std::vector<AnalyticsCall> expected = {
      AnalyticsCall{.kind = Kind::configure},
      AnalyticsCall{.kind = Kind::logEvent, .name = "before"},
      AnalyticsCall{.kind = Kind::setAnalyticsCollectionEnabled, .enabled = false},
      AnalyticsCall{.kind = Kind::setAnalyticsCollectionEnabled, .enabled = true},
      AnalyticsCall{
          .kind = Kind::setUserProperty, .name = "allow_personalized_ads", .value = "true"},
      AnalyticsCall{.kind = Kind::setUserId},
  };
  EXPECT_EQ(sink.calls(), expected);
}

TEST(AnalyticsSink, EchoesEachCallInDebugModeReadAtStart) {
  struct Case {
    std::optional<bool> core, measurement;
    bool debug;
  };
  // Either flag alone turns debug mode on, and a flag that is missing counts as false.
  for (const Case& c : {Case{std::nullopt, std::nullopt, false}, Case{true, false, true},
                        Case{false, true, true}, Case{false, false, false}}) {
    // A new home for each case keeps the flags written by the case before out of this one.
    files::testing::TemporaryHome home;
    auto standard = defaults::Suite::open();
    ASSERT_TRUE(standard);
    if (c.core) standard->set(AnalyticsSink::kDebugModeKey, defaults::Value(*c.core));
    if (c.measurement)
      standard->set(AnalyticsSink::kMeasurementDebugModeKey, defaults::Value(*c.measurement));
    // The flags must be stored before configure, the only place that reads them.
    RecordingAnalyticsSink sink;
    ::testing::internal::CaptureStderr();
    sink.configure();
    // The parameter text must not show up in the echo. The exact comparison below would fail if
    // more than the kind and the name were printed.
    sink.logEvent("keyboard_used", Parameters{{"text", "typed words"}});
    const std::string echoed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sink.isDebugMode(), c.debug);
    if (c.debug) {
      EXPECT_EQ(echoed, "[usage reporting] configure\n[usage reporting] logEvent keyboard_used\n");
    } else {
      EXPECT_EQ(echoed, "");
    }
    // Echoing is an addition: both calls are recorded whether debug mode is on or off.
    EXPECT_EQ(sink.calls().size(), 2u);
    // Written after the start, the flags wait for the next one.
    standard->set(AnalyticsSink::kDebugModeKey, defaults::Value(!c.debug));
    // This call returns early because the sink is already configured, so the flipped flag is not
    // read.
    sink.configure();
    EXPECT_EQ(sink.isDebugMode(), c.debug);
  }
}

class JsonLinesAnalyticsSinkTest : public dispatch::testing::VirtualTimeTest {
 protected:
  files::testing::TemporaryHome home;
};

TEST_F(JsonLinesAnalyticsSinkTest, OneObjectPerCallWithTheUtcTimeToTheMillisecond) {
  // 3723.25 seconds are 3600 for the hour, 120 for two minutes and 3.25 for the rest, which also
  // exercises the millisecond digits.
  advance(3723.25);  // 01:02:03.250 on the virtual clock's first day
  struct Case {
    AnalyticsCall call;
    std::string line;
  };
  // The expected keys are in alphabetical order because the JSON object sorts them, whatever order
  // the sink sets them in. A missing user id is written as null, while a missing name or parameter
  // map leaves its key out. An empty parameter value is kept as an empty string.
  const std::vector<Case> cases = {
      {AnalyticsCall{.kind = Kind::configure},
       R"({"call":"configure","time":"2027-01-01T01:02:03.250Z"})"},
      {AnalyticsCall{.kind = Kind::logEvent, .name = "tap_settings_signup"},
       R"({"call":"logEvent","name":"tap_settings_signup","time":"2027-01-01T01:02:03.250Z"})"},
      {AnalyticsCall{
           .kind = Kind::logEvent, .name = "translation", .parameters = Parameters{{"error", ""}}},
       R"({"call":"logEvent","name":"translation","params":{"error":""},"time":"2027-01-01T01:02:03.250Z"})"},
      {AnalyticsCall{.kind = Kind::setUserProperty, .name = "email", .value = "a@b.c"},
       R"({"call":"setUserProperty","name":"email","time":"2027-01-01T01:02:03.250Z","value":"a@b.c"})"},
      {AnalyticsCall{.kind = Kind::setUserId},
       R"({"call":"setUserId","time":"2027-01-01T01:02:03.250Z","value":null})"},
      {AnalyticsCall{.kind = Kind::setAnalyticsCollectionEnabled, .enabled = true},
       R"({"call":"setAnalyticsCollectionEnabled","enabled":true,"time":"2027-01-01T01:02:03.250Z"})"},
      // Bad bytes become U+FFFD instead of failing the write.
      {AnalyticsCall{.kind = Kind::logEvent, .name = std::string("bad\xff", 4)},
       "{\"call\":\"logEvent\",\"name\":\"bad\xEF\xBF\xBD\",\"time\":\"2027-01-01T01:02:03."
       "250Z\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonLinesAnalyticsSink::line(c.call), c.line);
}

// Four threads write 50 events each through one sink, so 200 lines must arrive, each of them
// parsing as JSON. Lines of different threads may mix in any order, but the numbers within one
// thread's events must rise from 0.
TEST_F(JsonLinesAnalyticsSinkTest, FileIsPrivateAndHoldsWholeLinesFromManyThreads) {
  // The Analytics folder does not exist yet, so its mode shows how the sink creates it.
  const fs::path file = home.path() / "Analytics/events.jsonl";
  JsonLinesAnalyticsSink sink(file);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&sink, t] {
      for (int i = 0; i < 50; ++i)
        sink.logEvent("event_" + std::to_string(t), Parameters{{"i", std::to_string(i)}});
    });
  for (auto& thread : threads) thread.join();

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  const std::vector<std::string> written = lines(file);
  ASSERT_EQ(written.size(), 200u);
  // A name seen for the first time starts at 0, which is the first number its thread wrote.
  std::map<std::string, int> next;
  for (const std::string& line : written) {
    const auto object = nlohmann::json::parse(line);
    const std::string name = object.at("name");
    // Each thread's events keep their order.
    EXPECT_EQ(object.at("params").at("i"), std::to_string(next[name]++));
  }
}

TEST_F(JsonLinesAnalyticsSinkTest, RotatesLikeTheLogFiles) {
  const fs::path file = home.path() / "events.jsonl";
  // Rotates at 300 bytes and keeps two old files. A line here takes 78 or 79 bytes with its break,
  // so about four fit in a file and 41 lines, over 3200 bytes, force more rotations than there are
  // old files to keep.
  JsonLinesAnalyticsSink sink(file, 300, 2);
  for (int i = 0; i < 41; ++i) sink.logEvent("event_number_" + std::to_string(i), std::nullopt);
  int rotated = 0;
  for (const auto& entry : fs::directory_iterator(home.path()))
    if (entry.path().filename() != "events.jsonl") ++rotated;
  EXPECT_EQ(rotated, 2);
  // The extra 100 bytes leave room for one line that carries the file past its limit.
  EXPECT_LE(fs::file_size(file), 300u + 100u);
  // The newest event must be at the end of the current file, not in a rotated one.
  EXPECT_EQ(nlohmann::json::parse(lines(file).back()).at("name"), "event_number_40");
}

// A path is refused when it is empty, absolute or has a parent step anywhere in it. "a/../../b"
// shows that a harmless first component does not let the later ones through. Without an
// Application Support folder even a good path gives null.
TEST_F(JsonLinesAnalyticsSinkTest, ApplicationSupportPathsStayInside) {
  auto sink = JsonLinesAnalyticsSink::inApplicationSupport("Analytics/events.jsonl");
  ASSERT_TRUE(sink);
  EXPECT_EQ(sink->file(), *files::applicationSupport() / "Analytics/events.jsonl");
  for (const char* unsafe : {"", "/tmp/events.jsonl", "../events.jsonl", "a/../../b"})
    EXPECT_FALSE(JsonLinesAnalyticsSink::inApplicationSupport(unsafe)) << unsafe;
  files::testing::NoApplicationSupport none;
  EXPECT_FALSE(JsonLinesAnalyticsSink::inApplicationSupport("events.jsonl"));
}

}  // namespace
}  // namespace platform::analytics
