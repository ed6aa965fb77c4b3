#pragma once

// The common-mistakes widget's timelines: one random pair per request,
// single words for the small widget and phrases for every other family.
// Requests complete before they return. Without a pair (no data provider, no
// row) the provider says why on standard error and answers with the
// family's placeholder, so that the widget still shows something and the
// host's reload floor spaces the next tries.

#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/widgets/Widget.h"
#include "widget/Data/CommonMistakesProvider.h"
#include "widget/Data/TimelineIntervalIntent.h"
#include "widget/Data/WidgetEntries.h"

namespace widget {

inline constexpr const char* kCommonMistakesWidgetKind =
    "com.quorvex.stilora.ios.widget.commonMistakes";

// The table a family's widget draws from.
CommonMistakeType commonMistakeType(platform::widgets::WidgetFamily family);
// "rhythm"/"rythm" for the small widget, a phrase for every other family.
CommonMistake placeholderCommonMistake(platform::widgets::WidgetFamily family);

class CommonMistakesWidgetProvider
    : public platform::widgets::IntentTimelineProvider<TimelineIntervalIntent,
                                                       CommonMistakesWidgetEntry> {
 public:
  using Context = platform::widgets::TimelineProviderContext;

  explicit CommonMistakesWidgetProvider(
      std::shared_ptr<CommonMistakesProvider> commonMistakesProvider)
      : commonMistakesProvider(std::move(commonMistakesProvider)) {}

  Entry placeholder(const Context& in) const override;
  void getSnapshot(const Intent& configuration, const Context& in,
                   std::function<void(Entry)> completion) const override;
  void getTimeline(
      const Intent& configuration, const Context& in,
      std::function<void(platform::widgets::Timeline<Entry>)> completion) const override;

  std::shared_ptr<CommonMistakesProvider> commonMistakesProvider;

 private:
  // A pair of the family's kind, or the placeholder with a line on
  // standard error.
  CommonMistake chooseMistake(const Context& in) const;
};

// {"date", "correct", "wrong"}: what the host logs of an entry.
nlohmann::json entrySummary(const CommonMistakesWidgetEntry& entry);

}  // namespace widget
