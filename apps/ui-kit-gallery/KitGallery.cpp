/*
 * Builds a single window with samples of the shared kit's buttons, gradients, label, separators
 * and a colour swatch, added straight to the window without a view controller. Frames come from
 * KitLayout, which the tests read too, so moving a view there moves its probes with it. Each view
 * is configured and added in turn, and one layout pass at the end settles the tree before the
 * caller draws it.
 */
#include "apps/ui-kit-gallery/KitGallery.h"

#include "SharedAppKit/SharedUI/GradientButtons.h"
#include "SharedAppKit/SharedUI/GradientLabels.h"
#include "SharedAppKit/SharedUI/GradientView.h"
#include "SharedAppKit/SharedUI/Palette.h"
#include "SharedAppKit/SharedUI/SeperatorView.h"
#include "SharedAppKit/SharedUI/TouchFeedbackViews.h"
#include "SharedAppKit/SharedUI/VideoAndLargeButton.h"

namespace kitgallery {

using namespace platform::ui;
using namespace sharedappkit;

std::shared_ptr<Window> makeKitWindow() {
  auto window = std::make_shared<Window>();
  window->setBackgroundColor(Color::systemBackground());

  auto progress = std::make_shared<ProgressButton>(KitLayout::progress);
  progress->setTintColor(colorOf(TessalyColor::blue));
  progress->setProgress(0.25);
  window->addSubview(progress);

  const ActionButton::Style styles[] = {ActionButton::Style::blue,   ActionButton::Style::green,
                                        ActionButton::Style::pink,   ActionButton::Style::orange,
                                        ActionButton::Style::purple, ActionButton::Style::blue};
  // The bound must match the six entries of styles. Each button sits 56 points below the last, so
  // the sixth starts at 136 + 5 * 56 = 416 and ends at 464, clear of the large button at 480.
  for (int i = 0; i < 6; ++i) {
    auto button = std::make_shared<ActionButton>(
        KitLayout::firstAction.offsetBy(0, i * KitLayout::actionStep));
    button->setStyle(styles[i]);
    // The first keeps its gradient free of text, so its centre can be probed.
    if (i > 0) button->setTitle(i == 5 ? "Disabled" : "Continue", ControlState::normal);
    if (i == 5) button->setEnabled(false);
    window->addSubview(button);
  }

  auto vertical = std::make_shared<GradientView>(Color::red(), Color::blue(),
                                                 GradientView::Orientation::vertical());
  vertical->setFrame(KitLayout::vertical);
  window->addSubview(vertical);
  auto exponential = std::make_shared<GradientView>(KitLayout::exponential);
  exponential->setOrientation(GradientView::Orientation::verticalExponential(Color::black()));
  window->addSubview(exponential);

  auto label = std::make_shared<TessalyGradientLabel>(KitLayout::tessalyLabel);
  window->addSubview(label);
  // No nib loads this label, so the hook is called by hand, ahead of the font, text and style.
  label->awakeFromNib();
  label->setFont(Font::systemFont(28, FontWeight::bold));
  label->setText("Premium");
  label->setStyle(TessalyGradientLabel::Style::blue);

  int index = 0;
  for (auto position : {SeperatorView::Position::top, SeperatorView::Position::left,
                        SeperatorView::Position::bottom, SeperatorView::Position::right}) {
    auto separator = SeperatorView::defaultSeperator(position, Color::red());
    // The separator is placed by its frame here, so the flag has to be on for that frame to count
    // in layout. The tops come out at 428, 452, 476 and 500.
    separator->translatesAutoresizingMaskIntoConstraints = true;
    separator->setFrame(KitLayout::firstSeparator.offsetBy(0, index++ * KitLayout::separatorStep));
    window->addSubview(separator);
  }

  auto large = std::make_shared<LargeRoundedButton>(KitLayout::largeButton);
  large->buttonText = "Scan";
  large->borderColor = Color::gray();
  large->lineWidth = 2;
  large->roundedRight = false;
  window->addSubview(large);
  large->setUpSubviews();

  auto swatch = std::make_shared<View>(KitLayout::swatch);
  // A dynamic colour: the test expects about {0.1, 0.6, 1} in light and black in dark, which shows
  // that the appearance reaches the drawing.
  swatch->setBackgroundColor(colorOf(UIAvailableColors::quorvexBlueFill));
  window->addSubview(swatch);

  window->layoutIfNeeded();
  return window;
}

}  // namespace kitgallery
