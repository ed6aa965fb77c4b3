/*
 * Offers free functions that animate, scroll and recolour platform controls. None returns a handle
 * to its animation, so a caller cannot stop or await one through this interface.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"

namespace sharedappkit {

void applyBasicHighlightScale(const std::shared_ptr<platform::ui::Control>& control, bool animated);
// Runs the overload below with a duration of 0.2 seconds.
void showHighlight(const std::shared_ptr<platform::ui::Button>& button,
                   const platform::ui::Color& color);
void showHighlight(const std::shared_ptr<platform::ui::Button>& button,
                   const platform::ui::Color& color, double animationDuration);
// A null image is accepted and animates to an empty value.
void changeIconAnimated(const std::shared_ptr<platform::ui::Button>& button,
                        platform::ui::ImagePtr image);
// The bold-markup conversion at the label's font size.
void setAttributedText(platform::ui::Label& label, const std::string& text);
void scrollToTop(platform::ui::ScrollView& scrollView, bool animated);
// Includes the bottom inset, and goes to offset 0 when the content is shorter than the view.
void scrollToBottom(platform::ui::ScrollView& scrollView, bool animated);
void scrollToRight(platform::ui::ScrollView& scrollView, bool animated);
std::shared_ptr<platform::ui::TextField> textField(const platform::ui::SearchBar& searchBar);
// The background goes to the text field's first subview, not to the bar, and `caret` becomes the
// field's tint.
void setColors(platform::ui::SearchBar& searchBar, const platform::ui::Color& background,
               const platform::ui::Color& text, const platform::ui::Color& caret);

}  // namespace sharedappkit
