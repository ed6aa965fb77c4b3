/*
 * Builds the view tree of a widget that shows a word with its synonyms below. The entry view takes
 * the family from the current environment, and the widget view uses it to choose between one
 * column and rows of two. Both arrangements build the same text rows and take their fading from
 * one opacity function. The result goes under the logo, over a background colour.
 */
#include "widget/Views/SynonymsViews.h"

#include "widget/Views/WidgetAssets.h"
#include "widget/Views/WidgetLogoImage.h"

namespace widget {

using platform::widgets::Alignment;
using platform::widgets::compose;
using platform::widgets::FrameSpec;
using platform::widgets::HorizontalAlignment;
using platform::widgets::infinity;
using platform::widgets::VerticalAlignment;
using platform::widgets::ViewNode;
using platform::widgets::WidgetFamily;

// Position 0 gives 0.8, 1 gives 0.6 and 3 gives 0.2; position 4 reaches 0, so a fifth row is laid
// out but not visible.
double synonymOpacity(size_t position) { return 0.8 - 0.2 * static_cast<double>(position); }

ViewNode WordText::body() const {
  // The underline has a colour of its own, so the text colour set further down applies to the
  // letters alone.
  return ViewNode::Text(text)
      .underline(widgetColor(kWidgetGreen))
      .frame(FrameSpec::maximum(std::nullopt, 41.0, Alignment::leading()))
      .font(roundedSystemFont(34, platform::ui::FontWeight::bold))
      .foregroundColor(widgetColor(kWidgetText))
      .lineLimit(1)
      .minimumScaleFactor(0.1);
}

ViewNode SynonymText::body() const {
  return ViewNode::Text(text)
      .frame(FrameSpec::maximum(infinity, 19.0, Alignment::leading()))
      .font(roundedSystemFont(17, platform::ui::FontWeight::semibold))
      .foregroundColor(widgetColor(kWidgetText))
      .lineLimit(1)
      .minimumScaleFactor(0.1)
      .opacity(opacity);
}

ViewNode SmallSynonymsView::body() const {
  std::vector<ViewNode> rows;
  for (size_t i = 0; i < synonyms.size(); ++i)
    rows.push_back(compose(SynonymText{synonyms[i].synonym, synonymOpacity(i)}));
  return ViewNode::Group(std::move(rows));
}

ViewNode MediumSynonymsView::body() const {
  std::vector<ViewNode> rows;
  // Five synonyms give rows starting at 0, 2 and 4. An empty list gives no rows.
  for (size_t start = 0, row = 0; start < synonyms.size(); start += 2, ++row) {
    std::vector<ViewNode> pair;
    // The bound stops an odd list at its end: with five synonyms the last row runs from 4 to
    // min(6, 5), one item. Both items of a pair fade by row, not by index.
    for (size_t i = start; i < std::min(start + 2, synonyms.size()); ++i)
      pair.push_back(compose(SynonymText{synonyms[i].synonym, synonymOpacity(row)}));
    rows.push_back(ViewNode::HStack(std::move(pair), VerticalAlignment::center, 30));
  }
  return ViewNode::VStack(std::move(rows), HorizontalAlignment::center, 0);
}

ViewNode SynonymsWidgetView::body() const {
  const FrameSpec fill = FrameSpec::maximum(infinity, infinity, Alignment::leading());
  const FrameSpec fullWidth = FrameSpec::maximum(infinity, std::nullopt, Alignment::leading());
  // Every family other than the small one gets the rows of two.
  const ViewNode synonyms = family == WidgetFamily::systemSmall
                                ? compose(SmallSynonymsView{word.synonyms})
                                : compose(MediumSynonymsView{word.synonyms});
  // The small view's group adds its rows directly to this stack, so they get its spacing of 4; the
  // medium view is a single child that spaces its own rows by 0.
  const ViewNode block =
      ViewNode::VStack({compose(WordText{word.text}), synonyms}, HorizontalAlignment::leading, 4)
          .frame(fill);
  return ViewNode::ZStack(
      {ViewNode::Color(widgetColor(kWidgetBackground)),
       ViewNode::VStack({compose(WidgetLogoImage{}), block}, HorizontalAlignment::leading, 0)
           .frame(fullWidth)
           .padding({10, 14, 14, 14})});
}

ViewNode SynonymsWidgetEntryView::body() const {
  return compose(
      SynonymsWidgetView{platform::widgets::EnvironmentValues::current().widgetFamily, entry.word});
}

}  // namespace widget
