/*
 * Builds the configurations the host works from: each widget's body() ties its kind to a factory
 * for the timeline provider and a function that composes the view of one entry, then adds name,
 * description and families. The English names and descriptions double as the keys of the bundle's
 * translations.
 */
#include "widget/StiloraWidgets.h"

#include "widget/Views/CommonMistakesViews.h"
#include "widget/Views/SynonymsViews.h"

namespace widget {

using platform::widgets::compose;
using platform::widgets::IntentConfiguration;
using platform::widgets::WidgetFamily;

IntentConfiguration CommonMistakesWidget::body() const {
  std::function<CommonMistakesWidgetProvider()> provider = [] {
    // A failed create() becomes a null data provider, not an error: the timeline provider then
    // logs the reason and answers with the placeholder pair.
    auto made = CommonMistakesProvider::create();
    return CommonMistakesWidgetProvider(made.isSuccess() ? made.successValue() : nullptr);
  };
  return IntentConfiguration(kind, std::move(provider),
                             [](const CommonMistakesWidgetEntry& entry) {
                               return compose(CommonMistakesWidgetEntryView{entry});
                             })
      .configurationDisplayName("Common Mistakes")
      .description("Displays common mistakes so you can avoid making them.")
      .supportedFamilies({WidgetFamily::systemSmall, WidgetFamily::systemMedium});
}

IntentConfiguration SynonymsWidget::body() const {
  std::function<SynonymsWidgetProvider()> provider = [] {
    // No check is needed here, since chooseWord() looks at pointer() itself and falls back to the
    // placeholder word when there is no database.
    return SynonymsWidgetProvider(std::make_shared<SynonymProvider>(true));
  };
  return IntentConfiguration(kind, std::move(provider),
                             [](const SynonymsWidgetEntry& entry) {
                               return compose(SynonymsWidgetEntryView{entry});
                             })
      .configurationDisplayName("Synonyms")
      .description("Shows a selection of synonyms for popular words.")
      .supportedFamilies({WidgetFamily::systemSmall, WidgetFamily::systemMedium});
}

std::vector<std::shared_ptr<const platform::widgets::Widget>> StiloraWidgets::body() const {
  return {std::make_shared<SynonymsWidget>(), std::make_shared<CommonMistakesWidget>()};
}

}  // namespace widget
