/*
 * Tests the widget bundle from the outside, over fixture databases. One test compares the two
 * configurations with the expected texts, first without and then with a German string table. The
 * other places ten widgets on a host, runs a day of virtual time and checks the number of
 * requests, pictures and open file descriptors, which would grow if a request left a database
 * connection or a file open.
 */
#include "widget/StiloraWidgets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dispatch/VirtualTime.h"
#include "platform/files/Bundle.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/widgets/Layout.h"
#include "platform/widgets/WidgetHost.h"
#include "platform/widgets/WidgetSizes.h"
#include "platform/widgets/render/WidgetRenderer.h"
#include "widget/Data/testing/FixtureBundle.h"

namespace widget {
namespace {

using platform::widgets::PlacedWidget;
using platform::widgets::WidgetFamily;
using platform::widgets::WidgetHost;

constexpr const char* kMistakesSchema =
    "CREATE TABLE words (correct TEXT, wrong TEXT); CREATE TABLE phrases (correct TEXT, wrong "
    "TEXT);";
constexpr const char* kSynonymsSchema =
    "CREATE TABLE synonyms (word TEXT, synonym TEXT, pos TEXT, score REAL);";

// Gives both widgets rows that suit their small and medium families; "house" and "cat" fit the
// small widget's limit of 6 characters.
void writeDatabases(const testing::FixtureBundle& bundle) {
  bundle.writeDatabase("common-mistakes.sqlite", kMistakesSchema, "words",
                       {{"rhythm", "rythm"}, {"their", "thier"}});
  bundle.writeDatabase("common-mistakes.sqlite", "", "phrases",
                       {{"I have bad news.", "I have a bad news."}});
  bundle.writeDatabase("synonyms-filtered.sqlite", kSynonymsSchema, "synonyms",
                       {{"house", "home", "n", "1"}, {"cat", "feline", "n", "1"}});
}

class LanguageOverride {
 public:
  explicit LanguageOverride(std::vector<std::string> languages) {
    platform::files::Bundle::setPreferredLanguagesOverride(std::move(languages));
  }
  // The override is static state of Bundle, so it is lifted here to keep later tests from running
  // in German, even when an ASSERT leaves the test early.
  ~LanguageOverride() { platform::files::Bundle::setPreferredLanguagesOverride(std::nullopt); }
};

TEST(StiloraWidgets, TwoWidgetsSynonymsFirstWithTheirNamesAndFamilies) {
  testing::FixtureBundle bundle;
  writeDatabases(bundle);
  struct Expected {
    std::string kind, name, description;
  };
  const struct {
    bool table;
    std::vector<Expected> widgets;
  } cases[] = {
      {false,
       {{"com.quorvex.stilora.ios.widget.synonyms", "Synonyms",
         "Shows a selection of synonyms for popular words."},
        {"com.quorvex.stilora.ios.widget.commonMistakes", "Common Mistakes",
         "Displays common mistakes so you can avoid making them."}}},
      {true,
       {{"com.quorvex.stilora.ios.widget.synonyms", "Synonyme",
         // No translation: the English text.
         "Shows a selection of synonyms for popular words."},
        {"com.quorvex.stilora.ios.widget.commonMistakes", "Häufige Fehler",
         "Zeigt häufige Fehler, damit du sie vermeidest."}}},
  };
  LanguageOverride german({"de"});
  for (const auto& c : cases) {
    // The table stays in the bundle once written, so the case without it has to come first; there
    // German is preferred but the English texts are expected.
    if (c.table)
      bundle.writeFile("de.lproj/Localizable.json",
                       R"({"Synonyms": "Synonyme", "Common Mistakes": "Häufige Fehler",
                           "Displays common mistakes so you can avoid making them.":
                             "Zeigt häufige Fehler, damit du sie vermeidest."})");
    const auto widgets = StiloraWidgets().body();
    ASSERT_EQ(widgets.size(), c.widgets.size());
    for (size_t i = 0; i < widgets.size(); ++i) {
      const auto configuration = widgets[i]->body();
      EXPECT_EQ(configuration.kind(), c.widgets[i].kind);
      EXPECT_EQ(configuration.displayName(), c.widgets[i].name);
      EXPECT_EQ(configuration.description(), c.widgets[i].description);
      EXPECT_EQ(configuration.families(),
                (std::vector<WidgetFamily>{WidgetFamily::systemSmall, WidgetFamily::systemMedium}));
    }
  }
}

int openDescriptors() {
  int n = 0;
  // The iterator holds a descriptor of its own while it counts. It is part of both readings, so
  // comparing two of them still works.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(StiloraWidgets, ADayOfTenPlacedWidgetsKeepsTheDescriptorsFlat) {
  testing::FixtureBundle bundle;
  writeDatabases(bundle);
  // Comes after writeDatabases(), which creates the bundle folder that copy_file needs. The test
  // run must set STILORA_SOURCE_DIR.
  std::filesystem::copy_file(
      std::filesystem::path(std::getenv("STILORA_SOURCE_DIR")) / "resources/widget/Colors.json",
      bundle.path() / "Colors.json");
  platform::dispatch::ScopedVirtualTime time;
  const platform::ui::DeterministicTextMeasurer measurer;
  platform::widgets::HostSettings settings;
  settings.outputFolder = bundle.path() / "out";
  settings.render = [&](const platform::widgets::ViewNode& view, WidgetFamily family,
                        const std::filesystem::path& file) {
    const auto size = *platform::widgets::widgetSize("390x844@3", family);
    return platform::widgets::render::writePng(
        platform::widgets::layout(view, size, family, measurer), file,
        platform::ui::UserInterfaceStyle::light, 1);
  };
  WidgetHost host(std::make_shared<StiloraWidgets>(), settings);
  for (int i = 0; i < 10; ++i) {
    PlacedWidget placed;
    placed.id = "w" + std::to_string(i);
    placed.kind = i % 2 ? kCommonMistakesWidgetKind : kSynonymsWidgetKind;
    // Together with the kind this covers all four pairings: 0 is small synonyms, 1 small mistakes,
    // 2 medium synonyms, 3 medium mistakes, and 4 starts again.
    placed.family = i % 4 < 2 ? WidgetFamily::systemSmall : WidgetFamily::systemMedium;
    placed.intent = R"({"interval": 60})";
    ASSERT_TRUE(host.place(placed).isSuccess());
  }
  host.start();
  // One second short of the hour, so that the first requests are done but no hourly reload has
  // come due.
  time.advance(3600 - 1);
  // Taken after the first round, so that descriptors opened once and kept do not count as growth.
  const int warm = openDescriptors();
  const size_t firstHour = host.requests().size();
  time.advance(23 * 3600);
  EXPECT_EQ(openDescriptors(), warm);
  // Placeholder, snapshot and a timeline each, then a timeline an hour.
  EXPECT_EQ(firstHour, 30u);
  // The clock now stands at 86399 seconds. Each widget has reloaded at hours 1 to 23, which makes
  // 23 more timelines for each of the ten.
  EXPECT_EQ(host.requests().size(), 30u + 230u);
  // Per widget one picture for the placeholder and 24 for the timelines, the first included;
  // snapshots add none.
  EXPECT_EQ(host.picturesWritten(), 10u * 25u);
  for (const auto& r : host.requests())
    if (r.kind != "snapshot") {
      EXPECT_FALSE(r.picture.empty()) << r.widget << " " << r.kind;
    }
}

}  // namespace
}  // namespace widget
