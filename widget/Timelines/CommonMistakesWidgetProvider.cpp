/*
 * Answers the host's requests for the common-mistakes widget. Snapshot and timeline both draw
 * their pair through chooseMistake(), which turns the family into a table, asks the data provider
 * for one row and falls back to the fixed pair; placeholder() takes the fixed pair directly and so
 * never reads the database. A timeline has a single entry and a reload date counted from that
 * entry's date.
 */
#include "widget/Timelines/CommonMistakesWidgetProvider.h"

#include <cstdio>
#include <string>

#include "platform/dispatch/Clock.h"
#include "platform/widgets/WidgetHost.h"

namespace widget {

using platform::widgets::WidgetFamily;

CommonMistakeType commonMistakeType(WidgetFamily family) {
  return family == WidgetFamily::systemSmall ? CommonMistakeType::words
                                             : CommonMistakeType::phrases;
}

CommonMistake placeholderCommonMistake(WidgetFamily family) {
  if (family == WidgetFamily::systemSmall) return {"rhythm", "rythm"};
  return {"I have bad news for you.", "I have a bad news for you."};
}

CommonMistakesWidgetProvider::Entry CommonMistakesWidgetProvider::placeholder(
    const Context& in) const {
  Entry entry;
  entry.date = platform::dispatch::Clock::current().wallNow();
  entry.commonMistake = placeholderCommonMistake(in.family);
  return entry;
}

CommonMistake CommonMistakesWidgetProvider::chooseMistake(const Context& in) const {
  const CommonMistakeType type = commonMistakeType(in.family);
  std::string reason;
  if (!commonMistakesProvider) {
    reason = "no data provider";
  } else {
    // Asks for a single row; an empty answer is the sign that nothing could be drawn.
    auto found = commonMistakesProvider->fetchCommonMistakesFromDB(type, 1);
    if (!found.empty()) return std::move(found.front());
    // Looked at only after an empty fetch, to tell a database that did not open from a table
    // without rows in the log.
    reason = commonMistakesProvider->pointer()
                 ? "no row in the table \"" + std::string(toString(type)) + "\""
                 : "the database could not be opened";
  }
  std::fprintf(stderr, "%s: no common mistake (%s); showing the placeholder\n",
               kCommonMistakesWidgetKind, reason.c_str());
  return placeholderCommonMistake(in.family);
}

void CommonMistakesWidgetProvider::getSnapshot(const Intent&, const Context& in,
                                               std::function<void(Entry)> completion) const {
  Entry entry;
  entry.commonMistake = chooseMistake(in);
  entry.date = platform::dispatch::Clock::current().wallNow();
  completion(std::move(entry));
}

void CommonMistakesWidgetProvider::getTimeline(
    const Intent& configuration, const Context& in,
    std::function<void(platform::widgets::Timeline<Entry>)> completion) const {
  Entry entry;
  entry.commonMistake = chooseMistake(in);
  // Stamped after the draw, so that the time the query takes does not shorten the interval, which
  // is counted from this date.
  entry.date = platform::dispatch::Clock::current().wallNow();
  const auto reload = nextRefreshDate(entry.date, configuration);
  // Without a reload date the completion is not called at all. This happens when the sum leaves
  // the clock's range, such as 15 minutes added 10 minutes before its end.
  if (!reload) return;
  completion({{std::move(entry)}, platform::widgets::TimelineReloadPolicy::after(*reload)});
}

nlohmann::json entrySummary(const CommonMistakesWidgetEntry& entry) {
  return {{"date", platform::widgets::isoDate(entry.date)},
          {"correct", entry.commonMistake.correct},
          {"wrong", entry.commonMistake.wrong}};
}

}  // namespace widget
