#pragma once

// The widget extension's bundle: the synonyms widget, then the
// common-mistakes widget, each offered in the small and medium families and
// configured by the refresh-interval intent.

#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/Widget.h"
#include "widget/Timelines/CommonMistakesWidgetProvider.h"
#include "widget/Timelines/SynonymsWidgetProvider.h"

namespace widget {

class CommonMistakesWidget : public platform::widgets::Widget {
 public:
  const std::string kind = kCommonMistakesWidgetKind;
  platform::widgets::IntentConfiguration body() const override;
};

class SynonymsWidget : public platform::widgets::Widget {
 public:
  const std::string kind = kSynonymsWidgetKind;
  platform::widgets::IntentConfiguration body() const override;
};

class StiloraWidgets : public platform::widgets::WidgetBundle {
 public:
  std::vector<std::shared_ptr<const platform::widgets::Widget>> body() const override;
};

}  // namespace widget
