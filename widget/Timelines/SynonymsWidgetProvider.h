#pragma once

// The synonyms widget's timelines: one random word per request with exactly
// the family's number of synonyms (fillers make up the count). Requests
// complete before they return. Without a word (no provider, a missing or
// unreadable database, no word short enough) the provider says why on
// standard error and answers with the placeholder word.

#include <cstdint>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/widgets/Widget.h"
#include "widget/Data/SynonymProvider.h"
#include "widget/Data/TimelineIntervalIntent.h"
#include "widget/Data/WidgetEntries.h"

namespace widget {

inline constexpr const char* kSynonymsWidgetKind = "com.quorvex.stilora.ios.widget.synonyms";

struct SynonymLimits {
  int64_t wordMaxLength;
  int64_t synonymsLimit;
  int64_t synonymMaxLength;
  bool operator==(const SynonymLimits&) const = default;
};

// 6/3/12 for the small widget, 16/6/12 for every other family.
SynonymLimits synonymLimits(platform::widgets::WidgetFamily family);
// "house" with six synonyms, in every family.
Word placeholderWord();
// Empty texts that stand for missing synonyms of `word`.
Synonym fillerSynonym(const std::string& word);

class SynonymsWidgetProvider
    : public platform::widgets::IntentTimelineProvider<TimelineIntervalIntent,
                                                       SynonymsWidgetEntry> {
 public:
  using Context = platform::widgets::TimelineProviderContext;

  explicit SynonymsWidgetProvider(std::shared_ptr<SynonymProvider> synonymProvider)
      : synonymProvider(std::move(synonymProvider)) {}

  Entry placeholder(const Context& in) const override;
  void getSnapshot(const Intent& configuration, const Context& in,
                   std::function<void(Entry)> completion) const override;
  void getTimeline(
      const Intent& configuration, const Context& in,
      std::function<void(platform::widgets::Timeline<Entry>)> completion) const override;

  std::shared_ptr<SynonymProvider> synonymProvider;

 private:
  Word chooseWord(const Context& in) const;
};

// {"date", "word", "synonyms": [texts]}: what the host logs of an entry.
nlohmann::json entrySummary(const SynonymsWidgetEntry& entry);

}  // namespace widget
