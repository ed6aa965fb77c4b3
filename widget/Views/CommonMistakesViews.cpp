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

namespace {

platform::ui::Font roundedSystemFont(double size, platform::ui::FontWeight weight) {
  platform::ui::Font font = platform::ui::Font::systemFont(size, weight);
  font.design = platform::ui::FontDesign::rounded;
  return font;
}

}  // namespace

std::string badgeText(WidgetFamily family) {
  return family == WidgetFamily::systemSmall ? "Spelling" : "Grammar";
}

ViewNode CommonMistakeText::body() const {
  ViewNode text = ViewNode::Text(this->text);
  // The line is red whatever the text's colour.
  if (strikethrough) text = text.strikethrough(widgetColor(kWidgetRed));
  FrameSpec frame;
  frame.maxHeight = 32;
  frame.alignment = Alignment::leading();
  return text.frame(frame)
      .font(roundedSystemFont(34, platform::ui::FontWeight::bold))
      .foregroundColor(color)
      .minimumScaleFactor(0.1)
      .lineLimit(1);
}

ViewNode TypeBadge::body() const {
  return ViewNode::ZStack({ViewNode::Text(text)
                               .padding({3, 5, 3, 5})
                               .font(roundedSystemFont(11, platform::ui::FontWeight::semibold))
                               .foregroundColor({"white", platform::ui::Color::whiteColor()})})
      .frame(std::nullopt, 18.0, Alignment::center())
      .background(ViewNode::Color(widgetColor(kWidgetPurple)))
      .clipShape(9, RoundedCornerStyle::continuous);
}

ViewNode CommonMistakeView::body() const {
  FrameSpec fill;
  fill.maxWidth = infinity;
  fill.maxHeight = infinity;
  fill.alignment = Alignment::leading();
  return ViewNode::VStack(
             {ViewNode::Spacer(),
              compose(CommonMistakeText{commonMistake.correct, widgetColor(kWidgetGreen), false}),
              compose(CommonMistakeText{commonMistake.wrong, widgetColor(kWidgetRed), true}),
              ViewNode::Spacer()},
             HorizontalAlignment::leading, 0)
      .frame(fill);
}

ViewNode CommonMistakesWidgetView::body() const {
  FrameSpec fill;
  fill.maxWidth = infinity;
  fill.maxHeight = infinity;
  fill.alignment = Alignment::leading();
  FrameSpec fullWidth;
  fullWidth.maxWidth = infinity;
  fullWidth.alignment = Alignment::leading();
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
