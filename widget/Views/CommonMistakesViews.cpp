/*
 * Builds the view tree of a widget that shows a correct form above a wrong one, with a badge below
 * them. The entry view reads the widget family from the current environment and hands it, with the
 * entry's mistake, to the widget view. That view puts the pair of lines and the badge in one
 * block, sets the block under the logo and lays both over a background colour. Each body() returns
 * nodes that describe the drawing; colours and fonts come from the shared asset helpers.
 */
#include "widget/Views/CommonMistakesViews.h"

#include "widget/Views/WidgetAssets.h"
#include "widget/Views/WidgetLogoImage.h"

namespace widget {

using platform::widgets::Alignment;
using platform::widgets::compose;
using platform::widgets::FrameSpec;
using platform::widgets::HorizontalAlignment;
using platform::widgets::infinity;
using platform::widgets::RoundedCornerStyle;
using platform::widgets::ViewNode;
using platform::widgets::WidgetFamily;

std::string badgeText(WidgetFamily family) {
  return family == WidgetFamily::systemSmall ? "Spelling" : "Grammar";
}

ViewNode CommonMistakeText::body() const {
  // The local node hides the field of the same name, so the string has to be reached through
  // this->.
  ViewNode text = ViewNode::Text(this->text);
  // The line is red whatever the text's colour.
  if (strikethrough) text = text.strikethrough(widgetColor(kWidgetRed));
  // The font may shrink to a tenth, from 34 to 3.4 points, so that a long phrase stays on one line
  // before it is cut.
  return text.frame(FrameSpec::maximum(std::nullopt, 32.0, Alignment::leading()))
      .font(roundedSystemFont(34, platform::ui::FontWeight::bold))
      .foregroundColor(color)
      .minimumScaleFactor(0.1)
      .lineLimit(1);
}

ViewNode TypeBadge::body() const {
  // The radius of 9 is half the height of 18, which makes the ends round. The clip has to follow
  // the background, or the purple would keep square corners.
  return ViewNode::ZStack({ViewNode::Text(text)
                               .padding({3, 5, 3, 5})
                               .font(roundedSystemFont(11, platform::ui::FontWeight::semibold))
                               .foregroundColor({"white", platform::ui::Color::whiteColor()})})
      .frame(std::nullopt, 18.0, Alignment::center())
      .background(ViewNode::Color(widgetColor(kWidgetPurple)))
      .clipShape(9, RoundedCornerStyle::continuous);
}

ViewNode CommonMistakeView::body() const {
  const FrameSpec fill = FrameSpec::maximum(infinity, infinity, Alignment::leading());
  // The two spacers share the spare height, which keeps the lines in the middle of the area and
  // the badge below it.
  return ViewNode::VStack(
             {ViewNode::Spacer(),
              compose(CommonMistakeText{commonMistake.correct, widgetColor(kWidgetGreen), false}),
              compose(CommonMistakeText{commonMistake.wrong, widgetColor(kWidgetRed), true}),
              ViewNode::Spacer()},
             HorizontalAlignment::leading, 0)
      .frame(fill);
}

ViewNode CommonMistakesWidgetView::body() const {
  const FrameSpec fill = FrameSpec::maximum(infinity, infinity, Alignment::leading());
  const FrameSpec fullWidth = FrameSpec::maximum(infinity, std::nullopt, Alignment::leading());
  const ViewNode content = ViewNode::VStack({compose(CommonMistakeView{commonMistake}),
                                             compose(TypeBadge{badgeText(family)})},
                                            HorizontalAlignment::leading, 6)
                               .frame(fill);
  return ViewNode::ZStack(
      {ViewNode::Color(widgetColor(kWidgetBackground)),
       ViewNode::VStack({compose(WidgetLogoImage{}), content}, HorizontalAlignment::leading)
           .frame(fullWidth)
           .padding({10, 14, 14, 14})});
}

ViewNode CommonMistakesWidgetEntryView::body() const {
  return compose(CommonMistakesWidgetView{
      platform::widgets::EnvironmentValues::current().widgetFamily, entry.commonMistake});
}

}  // namespace widget
