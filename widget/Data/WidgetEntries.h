#pragma once

// The timeline entries of the two widgets: plain values that own their texts.

#include "platform/widgets/Intent.h"
#include "widget/Data/CommonMistakesProvider.h"
#include "widget/Data/SynonymProvider.h"

namespace widget {

struct CommonMistakesWidgetEntry : platform::widgets::TimelineEntry {
  CommonMistake commonMistake;

  bool operator==(const CommonMistakesWidgetEntry&) const = default;
};

struct SynonymsWidgetEntry : platform::widgets::TimelineEntry {
  Word word;

  bool operator==(const SynonymsWidgetEntry&) const = default;
};

}  // namespace widget
