/*
 * Checks the host's scheduling in virtual time against providers whose answers the test picks. A
 * host test builds a host over FakeBundle and places widgets by kind; the scheduling tests then
 * call start(), advance the clock and read requests(), the log file or the names of drawn files.
 * The fixture and its fake providers share one Calls, so timeline numbers run on across widgets.
 * The last two tests need no host: they check the JSON reader and the date text.
 */
#include "platform/widgets/WidgetHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/testing/VirtualTimeTest.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/widgets/Intent.h"

namespace platform::widgets {
namespace {

// A provider whose answers the test chooses: the intent's "minutes" is the
// reload interval; the mode says how it answers.
enum class Mode { after, atEnd, never, noAnswer };

struct FakeIntent {
  int64_t minutes = 0;
  // Text that Intent::decode() refuses stays refused and makes place() fail. A missing "minutes"
  // counts as 0, which asks for a reload at once.
  static std::optional<FakeIntent> decode(std::string_view json) {
    auto intent = Intent::decode(json);
    if (!intent) return std::nullopt;
    return FakeIntent{intent->integerParameter("minutes").value_or(0)};
  }
};

struct FakeEntry : TimelineEntry {
  int number = 0;
};

nlohmann::json entrySummary(const FakeEntry& entry) { return {{"number", entry.number}}; }

// Held by shared_ptr because the host makes its own providers, out of the test's reach; the counts
// also outlast a replaced host.
struct Calls {
  int providersMade = 0;
  int timelines = 0;
};

class FakeProvider : public IntentTimelineProvider<FakeIntent, FakeEntry> {
 public:
  FakeProvider(Mode mode, std::shared_ptr<Calls> calls) : mode_(mode), calls_(std::move(calls)) {}

  // -1 marks the placeholder and 0 the snapshot; timelines count from 1, so a number tells which
  // kind of request an entry came from.
  FakeEntry placeholder(const TimelineProviderContext&) const override {
    return {{dispatch::Clock::current().wallNow()}, -1};
  }
  void getSnapshot(const FakeIntent&, const TimelineProviderContext&,
                   std::function<void(FakeEntry)> completion) const override {
    completion({{dispatch::Clock::current().wallNow()}, 0});
  }
  void getTimeline(const FakeIntent& intent, const TimelineProviderContext&,
                   std::function<void(Timeline<FakeEntry>)> completion) const override {
    // The method is const, so the count lives behind calls_. The answers below are given before
    // returning, as the host ignores later ones.
    const int n = ++calls_->timelines;
    const WallTime now = dispatch::Clock::current().wallNow();
    switch (mode_) {
      case Mode::after:
        completion({{{{now}, n}},
                    TimelineReloadPolicy::after(now + std::chrono::minutes(intent.minutes))});
        break;
      // The hundreds give the entry's place: with "minutes" at 20, timeline 3 has 3, 103 and 203,
      // due 0, 20 and 40 minutes after the request.
      case Mode::atEnd:
        // Now, then two later entries.
        completion({{{{now}, n},
                     {{now + std::chrono::minutes(intent.minutes)}, n + 100},
                     {{now + std::chrono::minutes(2 * intent.minutes)}, n + 200}},
                    TimelineReloadPolicy::atEnd()});
        break;
      case Mode::never:
        completion({{{{now}, n}}, TimelineReloadPolicy::never()});
        break;
      // Drops the completion uncalled, so the host sees a request that returns with no timeline.
      case Mode::noAnswer:
        break;
    }
  }

 private:
  Mode mode_;
  std::shared_ptr<Calls> calls_;
};

class FakeWidget : public Widget {
 public:
  FakeWidget(std::string kind, Mode mode, std::shared_ptr<Calls> calls)
      : kind_(std::move(kind)), mode_(mode), calls_(std::move(calls)) {}
  IntentConfiguration body() const override {
    // The factory copies mode_ and calls_ instead of holding this, so it does not depend on the
    // widget's lifetime. Counting here and not in body() counts providers made, not configurations
    // evaluated.
    std::function<FakeProvider()> provider = [mode = mode_, calls = calls_] {
      ++calls->providersMade;
      return FakeProvider(mode, calls);
    };
    // systemLarge is left out so that a placement can be refused for its family.
    return IntentConfiguration(
               kind_, std::move(provider),
               [](const FakeEntry& e) { return ViewNode::Text(std::to_string(e.number)); })
        .configurationDisplayName("Fake")
        .description("A fake widget.")
        .supportedFamilies({WidgetFamily::systemSmall, WidgetFamily::systemMedium});
  }

 private:
  std::string kind_;
  Mode mode_;
  std::shared_ptr<Calls> calls_;
};

class FakeBundle : public WidgetBundle {
 public:
  explicit FakeBundle(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
  std::vector<std::shared_ptr<const Widget>> body() const override {
    // Each kind is spelled like its mode, so a test picks the behaviour by the kind it places.
    return {std::make_shared<FakeWidget>("after", Mode::after, calls_),
            std::make_shared<FakeWidget>("atEnd", Mode::atEnd, calls_),
            std::make_shared<FakeWidget>("never", Mode::never, calls_),
            std::make_shared<FakeWidget>("noAnswer", Mode::noAnswer, calls_)};
  }

 private:
  std::shared_ptr<Calls> calls_;
};

PlacedWidget placed(std::string id, std::string kind, int minutes,
                    WidgetFamily family = WidgetFamily::systemSmall) {
  return {std::move(id), std::move(kind), family, nlohmann::json{{"minutes", minutes}}.dump()};
}

class WidgetHostTest : public dispatch::testing::VirtualTimeTest {
 protected:
  // Replaces the host of an earlier call. Without writeFiles there is neither folder nor renderer,
  // so nothing is drawn and requests() holds the results. With it, the stub renderer writes a few
  // bytes and notes the file name; the folder it writes to is created by the host's constructor.
  WidgetHost& host(double floor = 300, bool writeFiles = false) {
    HostSettings settings;
    settings.minimumReloadInterval = floor;
    if (writeFiles) {
      settings.outputFolder = home_.path() / "out";
      settings.render = [this](const ViewNode&, WidgetFamily, const std::filesystem::path& file) {
        std::ofstream(file) << "png";
        drawn_.push_back(file.filename().string());
        return Result<void>::success();
      };
    }
    host_ = std::make_unique<WidgetHost>(std::make_shared<FakeBundle>(calls_), settings);
    return *host_;
  }
  // Seconds since the start of the run of each timeline request of a widget.
  std::vector<double> timelineTimes(const std::string& widget) const {
    std::vector<double> out;
    for (const auto& r : host_->requests())
      if (r.widget == widget && r.kind == "timeline")
        out.push_back(std::chrono::duration<double>(r.time - start_).count());
    return out;
  }

  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  // Fits a host started at the beginning of a test; a test that runs several has to set it again.
  WallTime start_ = dispatch::Clock::current().wallNow();
  std::unique_ptr<WidgetHost> host_;
  std::vector<std::string> drawn_;
  files::testing::TemporaryHome home_;
};

// The first three hours: requests at t < 10,800 s.
constexpr double kThreeHours = 10800;
// Stops 1 ms short so that a request due at exactly 10,800 s stays out: at 15 minutes there are
// 12, from 0 to 9,900 s, and not 13.
void runThreeHours(dispatch::DeterministicExecutor& executor) {
  executor.advance(kThreeHours - 1e-3);
}

TEST_F(WidgetHostTest, IntervalsSpaceTheTimelinesAndTheFloorBoundsThem) {
  // The spacing is the larger of interval and floor, and the count is 10,800 divided by it: 5
  // minutes under a floor of 600 s gives 600 and 18, and 45 minutes gives 2,700 and 4.
  const struct {
    int minutes;
    double floor;
    size_t requests;
    double every;
  } cases[] = {{15, 300, 12, 900}, {30, 300, 6, 1800}, {45, 300, 4, 2700}, {60, 300, 3, 3600},
               {0, 300, 36, 300},  {0, 60, 180, 60},   {5, 600, 18, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " min, floor " << c.floor);
    // Ends the previous case and cancels its planned timeline before the new start is read; the
    // virtual clock runs on between cases.
    host_.reset();
    start_ = dispatch::Clock::current().wallNow();
    auto& h = host(c.floor);
    ASSERT_TRUE(h.place(placed("w", "after", c.minutes)).isSuccess());
    h.start();
    runThreeHours(executor());
    const auto times = timelineTimes("w");
    ASSERT_EQ(times.size(), c.requests);
    for (size_t i = 0; i < times.size(); ++i)
      EXPECT_NEAR(times[i], static_cast<double>(i) * c.every, 1e-3) << i;
  }
}

TEST_F(WidgetHostTest, ARequestWithoutAnAnswerIsRetriedAfterTheFloor) {
  auto& h = host(300, true);
  ASSERT_TRUE(h.place(placed("silent", "noAnswer", 15)).isSuccess());
  h.start();
  ::testing::internal::CaptureStderr();
  // Covers the requests at 0, 300, 600 and 900 s; a fifth would come at 1,200.
  advance(1000);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(timelineTimes("silent"), (std::vector<double>{0, 300, 600, 900}));
  for (const auto& r : h.requests())
    if (r.kind == "timeline") {
      EXPECT_FALSE(r.completed);
    }
  EXPECT_NE(log.find("silent: the timeline request returned without a timeline"), std::string::npos)
      << log;
  // Only the placeholder was drawn.
  EXPECT_EQ(drawn_.size(), 1u);
}

TEST_F(WidgetHostTest, PlacedWidgetsRunIndependentlyAndTheLogMatches) {
  auto& h = host(300, true);
  ASSERT_TRUE(h.place(placed("a", "after", 15)).isSuccess());
  ASSERT_TRUE(h.place(placed("b", "after", 45, WidgetFamily::systemMedium)).isSuccess());
  h.start();
  runThreeHours(executor());
  EXPECT_EQ(timelineTimes("a").size(), 12u);
  EXPECT_EQ(timelineTimes("b"), (std::vector<double>{0, 2700, 5400, 8100}));
  // One provider per placed widget, made at placement.
  EXPECT_EQ(calls_->providersMade, 2);

  std::ifstream in(home_.path() / "out/requests.jsonl");
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  const auto& requests = h.requests();
  // Both should hold 20 records: two placeholders, two snapshots and 16 timelines. Only 18
  // pictures go with them, as snapshots are not drawn.
  ASSERT_EQ(lines.size(), requests.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["widget"], requests[i].widget);
    EXPECT_EQ(lines[i]["request"], requests[i].kind);
    EXPECT_EQ(lines[i]["time"], isoDate(requests[i].time));
    EXPECT_EQ(lines[i]["entry"], requests[i].entry);
    if (requests[i].kind == "timeline") {
      // Has to stop the test when it fails, because the next line dereferences the reload date.
      ASSERT_TRUE(requests[i].reload);
      EXPECT_EQ(lines[i]["reload"], isoDate(*requests[i].reload));
      EXPECT_EQ(lines[i]["policy"], "after");
    }
  }
  // Placeholder, snapshot and then the timelines, per widget, first.
  EXPECT_EQ(lines[0]["request"], "placeholder");
  EXPECT_EQ(lines[1]["request"], "snapshot");
  EXPECT_EQ(lines[2]["request"], "timeline");
  EXPECT_EQ(lines[2]["entry"]["number"], 1);
  // The placeholder and each timeline's entry were drawn: 1 + 12 and 1 + 4.
  EXPECT_EQ(drawn_.size(), 18u);
  EXPECT_EQ(h.picturesWritten(), 18u);
}

TEST_F(WidgetHostTest, AtEndAndNeverPolicies) {
  auto& h = host(300);
  ASSERT_TRUE(h.place(placed("end", "atEnd", 20)).isSuccess());
  ASSERT_TRUE(h.place(placed("once", "never", 20)).isSuccess());
  h.start();
  runThreeHours(executor());
  // Each timeline runs 40 minutes, then the next is asked for.
  EXPECT_EQ(timelineTimes("end"), (std::vector<double>{0, 2400, 4800, 7200, 9600}));
  EXPECT_EQ(timelineTimes("once"), (std::vector<double>{0}));
  // The later entries became current at their dates.
  std::vector<int> shown;
  // The last entry of a timeline and the next request share a date, so 201 in the list shows that
  // the entry ran before that request could cancel it. The fifth timeline, asked for at 9,600 s,
  // adds nothing: its later entries fall at 10,800 and 12,000 s, past the end of the run.
  for (const auto& r : h.requests())
    if (r.widget == "end" && r.kind == "entry") shown.push_back(r.entry["number"]);
  // Timelines are numbered across both widgets: "once" drew number 2.
  EXPECT_EQ(shown, (std::vector<int>{101, 201, 103, 203, 104, 204, 105, 205}));
}

TEST_F(WidgetHostTest, PlacementsThatCannotRunAreRefused) {
  auto& h = host();
  // why is a piece of the expected message and tells the refusals apart. The third case spells out
  // its intent because placed() can write only a number for "minutes".
  const struct {
    PlacedWidget widget;
    const char* why;
  } cases[] = {
      {placed("x", "unknown", 15), "no widget of kind unknown"},
      {placed("x", "after", 15, WidgetFamily::systemLarge), "does not offer the family"},
      {{"x", "after", WidgetFamily::systemSmall, R"({"minutes": "soon"})"}, "does not decode"},
  };
  for (const auto& c : cases) {
    auto result = h.place(c.widget);
    ASSERT_TRUE(result.isFailure()) << c.why;
    EXPECT_NE(result.failureError().message().find(c.why), std::string::npos)
        << result.failureError().message();
  }
  // The id x is still free, since refused placements leave nothing behind. The next placement
  // differs only in its minutes and fails on the id, before a provider is made.
  ASSERT_TRUE(h.place(placed("x", "after", 15)).isSuccess());
  EXPECT_TRUE(h.place(placed("x", "after", 30)).isFailure());
  EXPECT_EQ(calls_->providersMade, 1);
}

TEST(PlacedWidgets, ReadFromJson) {
  files::testing::TemporaryHome home;
  const auto file = home.path() / "placed.json";
  std::ofstream(file)
      << R"([{"id": "a", "kind": "k", "family": "small", "intent": {"interval": 30}},
                            {"id": "b", "kind": "k", "family": "systemMedium"}])";
  auto read = readPlacedWidgets(file);
  ASSERT_TRUE(read.isSuccess()) << read.failureError().message();
  const auto& widgets = read.successValue();
  ASSERT_EQ(widgets.size(), 2u);
  EXPECT_EQ(widgets[0].family, WidgetFamily::systemSmall);
  // Compared as parsed JSON, so the spacing of the stored text does not matter.
  EXPECT_EQ(nlohmann::json::parse(widgets[0].intent), (nlohmann::json{{"interval", 30}}));
  EXPECT_EQ(widgets[1].family, WidgetFamily::systemMedium);
  EXPECT_EQ(widgets[1].intent, "{}");
  // In turn: an object instead of a list, a missing family, an unknown family and text that is not
  // JSON.
  for (const char* bad : {R"({"id": "a"})", R"([{"id": "a", "kind": "k"}])",
                          R"([{"id": "a", "kind": "k", "family": "huge"}])", "not json"}) {
    std::ofstream(file, std::ios::trunc) << bad;
    EXPECT_TRUE(readPlacedWidgets(file).isFailure()) << bad;
  }
}

TEST(IsoDate, WholeAndFractionalSeconds) {
  const WallTime t{std::chrono::seconds(1'798'761'600)};
  EXPECT_EQ(isoDate(t), "2027-01-01T00:00:00Z");
  // 7 ms must keep its zeros and print as .007, while the whole second above prints no fraction.
  EXPECT_EQ(isoDate(t + std::chrono::minutes(45) + std::chrono::milliseconds(7)),
            "2027-01-01T00:45:00.007Z");
}

}  // namespace
}  // namespace platform::widgets
