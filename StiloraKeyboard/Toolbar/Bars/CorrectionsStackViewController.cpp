/*
 * Shows the current errors and warnings as a horizontally paged row of chips that ends in the
 * feature panel, and swaps that row for a translate bar on request. The `errors` and `warnings`
 * lists are the source: updatePaging() remembers the page and queues reloadCorrectionButtons(),
 * which rebuilds the row from them. Scroll callbacks feed `lastScrollviewOffset`, the panel's
 * reveal, the next button and the toolbar's main button, while chip and panel actions go to the
 * delegate. pageLayout() sets `elementsPerPage`, which the paging code reads afterwards. The
 * storyboard must be registered before a bar is made, and loadView() must have run before outlets
 * are used.
 */
#include "StiloraKeyboard/Toolbar/Bars/CorrectionsStackViewController.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "FoundationKit/Utilities/Collections.h"
#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyState.h"
#include "StiloraKeyboard/Panels/LoadingState.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Context.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

namespace stilora {

using platform::ui::Color;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;
namespace AnimationOptions = platform::ui::AnimationOptions;

namespace {

constexpr const char* kClass = "CorrectionsStackViewController";
// A bar at least this wide shows two chips per page, at least the second
// three.
constexpr double kTwoPerPageWidth = 588;
constexpr double kThreePerPageWidth = 920;

// For pages 321 points wide and an offset of 500 the quotient is about 1.56: towardZero gives page
// 1, the one whose start has been passed, and nearest gives page 2, the one that fills more of the
// view.
enum class Rounding { towardZero, nearest };

// The page that `offset` shows when pages are `width` wide. Before the
// first layout the width is 0: a width that is not positive, or a quotient
// that is not finite, gives no page, so that nothing is remembered and no
// panel is closed on a meaningless quotient.
std::optional<int64_t> pageIndex(double offset, double width, Rounding rounding) {
  // Written as a negation so that a width that is not a number is turned away too; `width <= 0`
  // would let it through.
  if (!(width > 0)) return std::nullopt;
  const double quotient = offset / width;
  if (!std::isfinite(quotient)) return std::nullopt;
  const double page = rounding == Rounding::nearest ? std::round(quotient) : std::trunc(quotient);
  // Far beyond any row; keeps the conversion defined.
  constexpr double kLimit = 1e15;
  return static_cast<int64_t>(std::clamp(page, -kLimit, kLimit));
}

// The bar's root view: the chip row scrolls under the settings button's
// column, the translate bar takes the row's place, and the next button sits
// just before the settings button. The row's width follows
// `stackViewWidthConstraint`, a record whose constant the bar writes.
class CorrectionsBarView : public View {
 public:
  using View::View;
  std::string className() const override { return "CorrectionsBarView"; }

  // These are weak because the view tree owns the subviews. The width constraint is no subview, so
  // the controller keeps it alive in `rowConstraints_`.
  std::weak_ptr<platform::ui::ScrollView> scrollview;
  std::weak_ptr<HorizontalStackView> stackView;
  std::weak_ptr<platform::ui::LayoutConstraint> stackViewWidthConstraint;
  std::weak_ptr<View> settingsButtonContainer;
  std::weak_ptr<View> translateViewContainer;
  std::weak_ptr<View> nextItemButton;
  std::weak_ptr<View> containerBoundaryImageView;

  // Places everything from the bounds. With a bar 375 wide and a settings column of 54, the row
  // gets 321 points, the next button starts at 291 and the boundary image at 317. The clamps to 0
  // keep positions and widths from going negative in a bar narrower than its settings column.
  void layoutSubviews() override {
    View::layoutSubviews();
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const double settings = CorrectionsStackViewController::kSettingsButtonWidth;
    const double row = std::max(0.0, w - settings);
    if (auto v = settingsButtonContainer.lock()) v->setFrame(Rect(row, 0, settings, h));
    if (auto v = translateViewContainer.lock()) v->setFrame(Rect(0, 0, row, h));
    if (auto v = nextItemButton.lock()) v->setFrame(Rect(std::max(0.0, row - 30), 12, 30, 30));
    if (auto v = containerBoundaryImageView.lock())
      v->setFrame(Rect(std::max(0.0, row - 4), 0, 4, h));
    auto scroller = scrollview.lock();
    if (!scroller) return;
    scroller->setFrame(Rect(0, 0, row, h));
    // The stack can be far wider than the scroller, as it holds the pages side by side. Without a
    // constraint it falls back to the visible row's width.
    if (auto stack = stackView.lock()) {
      auto width = stackViewWidthConstraint.lock();
      stack->setFrame(Rect(0, 0, width ? std::max(0.0, width->constant()) : row, h));
    }
  }
};

// Compares the main screen and not the bar, which is wide and low in either orientation. A square
// screen does not count as landscape.
bool landscapeMainScreen() {
  const Rect screen = platform::ui::Screen::main().bounds();
  return screen.size.width > screen.size.height;
}

}  // namespace

// The placeholder chip is loaded right here, so the chip's nib must be registered before a
// controller is constructed. That single instance serves each loading state.
CorrectionsStackViewController::CorrectionsStackViewController()
    : gradientLeft(std::make_shared<sharedappkit::GradientView>(
          Color::black(), Color::clear(), sharedappkit::GradientView::Orientation::vertical())),
      gradientMiddle(std::make_shared<View>()),
      loadingStateButton(sharedappkit::XibLoadable<CorrectionToolbarButton>::loadFromXib()) {}

// A token of 0 means that viewDidLoad() has not registered that observer, so there is nothing to
// remove.
CorrectionsStackViewController::~CorrectionsStackViewController() {
  const auto center = platform::dispatch::NotificationCenter::defaultCenter();
  if (activateToken_ != 0) center->removeObserver(activateToken_);
  if (deactivateToken_ != 0) center->removeObserver(deactivateToken_);
}

// Gives an owning pointer to this object in its own type. Animation blocks capture it directly and
// so keep the bar alive until they finish; queued work and observers turn it into a weak one
// first.
std::shared_ptr<CorrectionsStackViewController> CorrectionsStackViewController::self() {
  return std::static_pointer_cast<CorrectionsStackViewController>(sharedController());
}

// Ordering --------------------------------------------------------------------

namespace {

// Reads the shared settings on each call, so a change takes effect at the next sort. A missing
// value, or one that is not a boolean, counts as off.
bool intelligentOrderingOn() {
  auto value = sharedappkit::Environment::current()->settings().shared().objectForKey(
      foundationkit::SharedSettingsKey::stiloraIntelligentMistakeOrdering);
  return value && value->asBool().value_or(false);
}

}  // namespace

// Sorts and then rebuilds with animation. If sortErrors() finds no cursor the order stays as it
// was, but the row is still rebuilt.
void CorrectionsStackViewController::reorderCorrections() {
  if (!intelligentOrderingOn()) return;
  sortErrors();
  updatePaging(true);
}

// Orders `errors` by distance from the cursor and leaves `warnings` alone. Without a delegate, a
// text proxy or a known cursor position there is nothing to measure from, and the present order is
// kept.
void CorrectionsStackViewController::sortErrors() {
  if (!intelligentOrderingOn()) return;
  auto d = delegate.lock();
  if (!d) return;
  auto proxy = d->scanningTextProxy();
  if (!proxy) return;
  const auto cursor = proxy->knownCursorPosition();
  if (!cursor) return;
  const int64_t c = cursor->rawValue;
  // A cursor inside a range counts its distance to the range's end.
  auto distance = [c](const TextReplacement& r) {
    const int64_t lower = r.previousRange.lowerBound().rawValue;
    const int64_t upper = r.previousRange.upperBound().rawValue;
    // For a range from 4 to 7, a cursor at 1 is 3 away, one at 5 is 2 away and one at 10 is 3
    // away.
    return c < lower ? lower - c : std::abs(upper - c);
  };
  // Stable, so corrections at equal distance keep their order and their chips do not swap places
  // from one sort to the next.
  std::stable_sort(errors.begin(), errors.end(),
                   [&](const TextReplacement& a, const TextReplacement& b) {
                     return distance(a) < distance(b);
                   });
}

// Pages -----------------------------------------------------------------------

CorrectionsStackViewController::PageLayout CorrectionsStackViewController::pageLayout(
    int64_t count) {
  double width = requiredOutlet(scrollview, kClass, "scrollview")->bounds().size.width;
  // Before the first layout: chips of width 0, never negative or unbounded.
  if (!(width > 0) || !std::isfinite(width)) width = 0;
  // Kept in the member because restoredPageOffset(), closeFeaturePanelIfChipVisible() and the
  // boundary checks read it later. For them to see the current width, pageLayout() must run first
  // in a rebuild, as both callers do.
  elementsPerPage = width >= kThreePerPageWidth ? 3 : width >= kTwoPerPageWidth ? 2 : 1;
  // With a row of 600 there are two chips per page, each 300 wide. Three chips leave 300 for the
  // panel, which shares the second page; four chips leave 600, so the panel gets a third page to
  // itself. Either way the widths add up to whole pages.
  PageLayout layout;
  layout.chipWidth = width / static_cast<double>(elementsPerPage);
  // A count that fills its last page leaves a whole page for the panel.
  layout.lastPageWidth =
      layout.chipWidth * static_cast<double>(elementsPerPage - count % elementsPerPage);
  return layout;
}

// Remembers where the user is and then queues the rebuild. The page, the item count and the chips
// per page have to be taken now, since the rebuild replaces the values they come from.
void CorrectionsStackViewController::updatePaging(bool animated) {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  const int64_t page =
      pageIndex(lastScrollviewOffset.x, scroller->bounds().size.width, Rounding::towardZero)
          .value_or(0);
  // A remembered page stays until the toolbar resets it or the bar turns.
  if (lastShownPage == 0 && page != 0) {
    // Counts the arranged views, so the feature panel is included: three chips give 4.
    // restoredPageOffset() counts in the same way.
    lastCount = static_cast<int64_t>(
        requiredOutlet(stackView, kClass, "stackView")->arrangedSubviews.size());
    lastElementsPerPage = elementsPerPage;
    lastShownPage = page;
  }
  // Held weakly, so a rebuild still waiting in the queue does not keep a dismissed bar alive.
  std::weak_ptr<CorrectionsStackViewController> weak = self();
  platform::dispatch::RunLoop::main().onMainQueue([weak, animated] {
    auto bar = weak.lock();
    if (!bar) return;
    if (animated) {
      View::animate(0.2, 0, AnimationOptions::curveEaseOut | AnimationOptions::allowAnimatedContent,
                    [bar] { bar->reloadCorrectionButtons(); });
    } else {
      bar->reloadCorrectionButtons();
    }
  });
}

// Turns the remembered page into an offset for the rebuilt row, whose number of pages and chips
// per page may both have changed. It uses the scroller's present width, so it also holds after a
// rotation.
double CorrectionsStackViewController::restoredPageOffset() {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  auto stack = requiredOutlet(stackView, kClass, "stackView");
  // Either value would be a divisor below. Before a layout has been computed there is no page to
  // return to, so the row goes to its start.
  if (lastElementsPerPage <= 0 || elementsPerPage <= 0) return 0;
  auto pages = [](int64_t count, int64_t perPage) {
    // Three chips and the panel at two per page are (4 + 1) / 2 = 2 pages; four chips and the
    // panel are (5 + 1) / 2 = 3.
    return (count + perPage - 1) / perPage;  // rounded up
  };
  const int64_t lastPages = pages(lastCount, lastElementsPerPage);
  // The subviews as they stand: the stack brings them in line with its
  // arranged views only at its next layout pass.
  const int64_t newPages = pages(static_cast<int64_t>(stack->subviews().size()), elementsPerPage);
  // Three cases. Someone on the last page stays on the last page, wherever it now is. With the
  // same number per page the distance to the end is kept: page 1 of 5 becomes page 0 of 4. With
  // another number the first visible chip is kept: page 2 at one per page starts with chip 2,
  // which at two per page is on page 2 * 1 / 2 = 1.
  int64_t target;
  if (lastShownPage == lastPages - 1) {
    target = newPages - 1;
  } else {
    if (elementsPerPage == lastElementsPerPage)
      target = lastShownPage + (newPages - lastPages);  // the same distance from the end
    else
      target = lastShownPage * lastElementsPerPage / elementsPerPage;  // the same first chip
    // Corrections may have disappeared since the page was stored, so the target is held between
    // the first page and the new last one.
    target = std::max<int64_t>(std::min(target, newPages - 1), 0);
  }
  return static_cast<double>(target) * scroller->bounds().size.width;
}

// Rebuilding ------------------------------------------------------------------

namespace {

// Equality for reusing chips: both strings and both ends of the range must agree. The same word
// misspelt at two places therefore gives two different corrections.
bool sameCorrection(const TextReplacement& a, const TextReplacement& b) {
  return a.previousString == b.previousString && a.newString == b.newString &&
         a.previousRange.lowerBound().distance(b.previousRange.lowerBound()) == 0 &&
         a.previousRange.upperBound().distance(b.previousRange.upperBound()) == 0;
}

}  // namespace

// Rebuilds the row from `errors` and `warnings` in a fixed order: measure, collect old chips,
// arrange new ones, set the width, then the offset. The reveal, the trailing space and the panel
// check come last because they read the content size and offset that the earlier steps write.
void CorrectionsStackViewController::reloadCorrectionButtons() {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  auto stack = requiredOutlet(stackView, kClass, "stackView");
  // Undoes the block set by activateLoadingState().
  scroller->setUserInteractionEnabled(true);
  const int64_t n = static_cast<int64_t>(errors.size() + warnings.size());
  const PageLayout layout = pageLayout(n);

  // The old chips must be taken out before the arranged views are cleared, as these pointers then
  // keep them alive for reuse. The feature panel's view is not a chip and fails the cast.
  std::vector<std::shared_ptr<CorrectionToolbarButton>> reusable;
  for (const auto& view : stack->arrangedSubviews)
    if (auto chip = std::dynamic_pointer_cast<CorrectionToolbarButton>(view))
      reusable.push_back(std::move(chip));
  stack->arrangedSubviews.clear();
  stack->preferedWidths.clear();
  stack->setNeedsLayout();

  // A chip is matched on strings and range only, so a correction whose type
  // or score changed keeps its chip; each old chip serves once.
  auto chipFor = [&](const TextReplacement& replacement) {
    for (auto it = reusable.begin(); it != reusable.end(); ++it) {
      // A chip that carries no correction is passed over, so an unconfigured one is not handed out
      // as a match.
      const auto& shown = (*it)->textReplacement();
      if (shown && sameCorrection(*shown, replacement)) {
        // Copied before the erase, which destroys the vector's own pointer and invalidates the
        // iterator.
        auto chip = *it;
        reusable.erase(it);
        return chip;
      }
    }
    return sharedappkit::XibLoadable<CorrectionToolbarButton>::loadFromXib();
  };
  auto append = [&](const std::shared_ptr<CorrectionToolbarButton>& chip,
                    const TextReplacement& replacement) {
    // Runs for reused chips too, which refreshes a changed type or score and brings back a pill
    // that had slid away.
    chip->configure(replacement);
    chip->delegate = std::static_pointer_cast<CorrectionToolbarButtonDelegate>(self());
    stack->arrangedSubviews.push_back(chip);
    stack->preferedWidths[chip] = layout.chipWidth;
    stack->setNeedsLayout();
  };
  // Errors come first, in the order sortErrors() left them, and warnings follow.
  for (const auto& error : errors) append(chipFor(error), error);
  for (const auto& warning : warnings) {
    auto chip = chipFor(warning);
    // The look is applied before append() configures the chip, because the text is coloured
    // according to the look.
    chip->correctionToolbarButtonType = CorrectionToolarButtonType::warning;
    chip->applyButtonType();
    append(chip, warning);
  }
  // The feature panel's view is the last item even when there are no corrections, and fills up
  // whatever the chips leave of their last page.
  stack->arrangedSubviews.push_back(lastPageView);
  stack->preferedWidths[lastPageView] = layout.lastPageWidth;
  // With a row of 321, one chip per page and two chips, this is 321 + 321 * 2 = 963, three full
  // pages.
  setContentWidth(layout.lastPageWidth + layout.chipWidth * static_cast<double>(n));

  // A remembered page is restored without animation, so the rebuilt row appears where the user
  // left it. Otherwise the row glides back to its start.
  if (lastShownPage != 0)
    scroller->setContentOffset(Point(restoredPageOffset(), 0), false);
  else
    scroller->setContentOffset(Point(0, 0), true);
  updateMoreFeaturesReveal();
  updateTrailingSpace();
  closeFeaturePanelIfChipVisible();
  // The boundary image is meant for screens with a notch in landscape, and only when the chips
  // fill at least one page. A bar outside a window cannot ask about a notch and goes without it.
  platform::ui::Window* window = view()->window();
  containerBoundaryIsShown = window != nullptr && keyboardkit::hasNotch(*window) &&
                             landscapeMainScreen() && n >= elementsPerPage;
  animateBoundaryImage();
}

void CorrectionsStackViewController::animateBoundaryImage() {
  auto bar = self();
  View::animate(0.5, 0, AnimationOptions::curveEaseOut, [bar] { bar->updateBoundaryImage(); });
}

// Runs inside the animation block above, so the alpha fades to the value set by the flag.
void CorrectionsStackViewController::updateBoundaryImage() {
  requiredOutlet(containerBoundaryImageView, kClass, "containerBoundaryImageView")
      ->setAlpha(containerBoundaryIsShown ? 1 : 0);
}

// Replaces the row by one placeholder chip and the feature panel. Unlike a rebuild it does not
// save the old chips for reuse, so the rebuild that follows loads new ones.
void CorrectionsStackViewController::activateLoadingState() {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  auto stack = requiredOutlet(stackView, kClass, "stackView");
  // Scrolling and taps stay off until reloadCorrectionButtons() turns them on again.
  scroller->setUserInteractionEnabled(false);
  // Laid out as for one correction: a row of 600 gives 300 to the placeholder and 300 to the panel
  // on one page, while a row of 321 gives two pages of 321.
  const PageLayout layout = pageLayout(1);
  stack->arrangedSubviews.clear();
  stack->preferedWidths.clear();
  loadingStateButton->correctionToolbarButtonType = CorrectionToolarButtonType::loadingDummy;
  loadingStateButton->applyButtonType();
  stack->arrangedSubviews.push_back(loadingStateButton);
  stack->preferedWidths[loadingStateButton] = layout.chipWidth;
  stack->arrangedSubviews.push_back(lastPageView);
  stack->preferedWidths[lastPageView] = layout.lastPageWidth;
  stack->setNeedsLayout();
  setContentWidth(layout.chipWidth + layout.lastPageWidth);
  updateMoreFeaturesReveal();
  updateTrailingSpace();
  closeFeaturePanelIfChipVisible();
  platform::ui::Window* window = view()->window();
  // The same condition as in a rebuild with one chip: one chip fills a page only when there is one
  // per page.
  containerBoundaryIsShown = window != nullptr && keyboardkit::hasNotch(*window) &&
                             landscapeMainScreen() && elementsPerPage < 2;
  animateBoundaryImage();
}

// Goes through updatePaging(), so the placeholder is replaced when the main queue gets to it and
// not within this call.
void CorrectionsStackViewController::deactivateLoadingState() { updatePaging(false); }

// Writes the width twice, since the stack takes it from the constraint and the scroller from its
// content size, and the two must agree. The layout is forced at once because the callers go on to
// set and read the offset. The content is as high as the scroller, which leaves nothing to scroll
// vertically.
void CorrectionsStackViewController::setContentWidth(double width) {
  requiredOutlet(stackViewWidthConstraint, kClass, "stackViewWidthConstraint")->setConstant(width);
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  scroller->setContentSize({width, scroller->bounds().size.height});
  view()->setNeedsLayout();
  view()->layoutIfNeeded();
}

void CorrectionsStackViewController::updateTrailingSpace() {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  const double w = requiredOutlet(settingsButtonContainer, kClass, "settingsButtonContainer")
                       ->frame()
                       .size.width;
  const double offset = scroller->contentOffset().x;
  // Falls by one point for each point scrolled. With a settings column of 54, content of 963 and a
  // row of 321 it is 54 + 580 = 634 at offset 0, 54 at offset 580 and -8 at the last page's offset
  // of 642.
  const double trailing =
      w - (offset - (scroller->contentSize().width - scroller->bounds().size.width - (w + 8)));
  requiredOutlet(stackViewTrailingConstraint, kClass, "stackViewTrailingConstraint")
      ->setConstant(trailing);
  // In that example the next button disappears once the offset passes 580, which is 62 points (the
  // column plus 8) before the last page is reached.
  requiredOutlet(nextItemButton, kClass, "nextItemButton")->setHidden(w > trailing);
  view()->setNeedsLayout();
  view()->layoutIfNeeded();
}

// Works out how far the feature panel has come into view and hands it over as a share from 0 to 1.
// It depends on the content size and offset, so it runs after each change to them as well as while
// scrolling.
void CorrectionsStackViewController::updateMoreFeaturesReveal() {
  if (!moreFeatureView) return;
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  const double m = moreFeatureView->margin;
  const double f = scroller->frame().size.width;
  // Before the first layout (or with a margin that cancels the width) the
  // reveal has no scale to measure by.
  if (m + f <= 0) return;
  const double c = scroller->contentSize().width;
  const double o = scroller->contentOffset().x;
  // The content fits into the view, so the panel is on screen without scrolling and is fully
  // revealed.
  if (c <= f) {
    moreFeatureView->setMarginPercentage(1);
    return;
  }
  // The start of the row, including a bounce beyond it, where the offset is negative.
  if (o <= 0) {
    moreFeatureView->setMarginPercentage(0);
    return;
  }
  // The reveal starts one page and one margin before the last page. With a row of 321, a margin of
  // 19 and content of 963 that is 963 - 642 - 19 = 302; at the last page's offset of 642 the share
  // is (642 - 302) / 340 = 1. Short content would make the start negative, so it is held at 0.
  const double threshold = std::max(c - 2 * f - m, 0.0);
  if (threshold >= o) {
    moreFeatureView->setMarginPercentage(0);
    return;
  }
  const double p = std::min((o - threshold) / (m + f), 1.0);
  moreFeatureView->setMarginPercentage(p);
  // The boundary fades out as the panel moves in. When the image is not due, its alpha is left
  // alone so that scrolling cannot make it appear.
  if (containerBoundaryIsShown)
    requiredOutlet(containerBoundaryImageView, kClass, "containerBoundaryImageView")
        ->setAlpha(1 - p);
}

void CorrectionsStackViewController::closeFeaturePanelIfChipVisible() {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  const auto page =
      pageIndex(scroller->contentOffset().x, scroller->bounds().size.width, Rounding::nearest);
  if (!page) return;
  // The first item on the page. With three chips at two per page, page 1 starts at item 2, a chip,
  // and the open panel is closed. With four chips, page 2 starts at item 4, the feature panel, and
  // it stays open. A bounce before the start can give a negative index and is ignored.
  const int64_t index = *page * elementsPerPage;
  const auto count = static_cast<int64_t>(errors.size() + warnings.size());
  if (index < 0 || index >= count) return;
  if (auto d = delegate.lock()) d->closeFeaturePanel();
}

// Mask ------------------------------------------------------------------------

void CorrectionsStackViewController::setupScrollMask() {
  // In a mask, opaque parts show what lies beneath and clear parts hide it. The gradient therefore
  // fades the bar's edge and the solid black view keeps the rest visible. The frames set here are
  // starting values that layoutScrollMask() replaces.
  scrollViewMask = std::make_shared<View>();
  scrollViewMask->addSubview(gradientLeft);
  scrollViewMask->addSubview(gradientMiddle);
  gradientMiddle->setBackgroundColor(Color::black());
  auto root = view();
  root->setMask(scrollViewMask);
  const Rect b = root->bounds();
  gradientLeft->setFrame(Rect(0, 0, 0, b.size.height));
  gradientMiddle->setFrame(Rect(0, 0, b.size.width - 12, b.size.height));
}

// Runs after each layout, because the two parts have fixed frames and would keep their old size
// when the bar changes width. The fade takes the first 24 points and the solid part everything
// after them. The mask is made here if it does not exist yet.
void CorrectionsStackViewController::layoutScrollMask() {
  if (!scrollViewMask) setupScrollMask();
  const Rect b = view()->bounds();
  gradientLeft->setFrame(Rect(0, 0, 24, b.size.height));
  gradientMiddle->setFrame(Rect(24, 0, b.size.width - 24, b.size.height));
}

// Scrolling -------------------------------------------------------------------

void CorrectionsStackViewController::scrollViewDidScroll(platform::ui::ScrollView& scroller) {
  updateMoreFeaturesReveal();
  auto toolbar = toolbarView.lock();
  const Point offset = scroller.contentOffset();
  // Tells a finger's drag from deceleration and from offsets set in code, neither of which may
  // move the toolbar's main button.
  const bool touching = scroller.panGestureRecognizer()->numberOfTouches() > 0;
  bool expanded = false;
  if (toolbar) {
    auto constraint =
        requiredOutlet(toolbar->stiloraButtonTrailingConstraint, "StiloraToolbarViewController",
                       "stiloraButtonTrailingConstraint");
    auto predictions = requiredOutlet(toolbar->predictionsContainerView,
                                      "StiloraToolbarViewController", "predictionsContainerView");
    // Expanded means that the button's constraint has reached the full width of the predictions
    // area exactly; anything short of that counts as still on its way.
    expanded = constraint->constant() == predictions->bounds().size.width;
  }
  // Two drags are passed on to the toolbar. A pull onward by 12 from the start reports -12 while
  // the button is not fully expanded, and a pull back by 12 reports +12. Once the button is
  // expanded, an onward drag matches neither branch and scrolls the chips as usual.
  if (toolbar && !expanded && offset.x > 0 && touching) {
    // The row is pulled while the main button is on its way: the pull moves
    // the button, and the row stays at its start.
    toolbar->adjustExpansion(-(lastScrollviewOffset.x + offset.x));
    // Back at 0, the next callback measures the finger's new movement alone, so the reported steps
    // do not add up twice.
    scroller.setContentOffset(Point(0, 0));
  } else if (offset.x <= 0 && touching) {
    if (toolbar) toolbar->adjustExpansion(lastScrollviewOffset.x - offset.x);
    scroller.setContentOffset(Point(0, 0));
  }
  // Read again after the possible reset above, so the stored value is where the row really stands.
  // updatePaging() later derives the page from it.
  lastScrollviewOffset = scroller.contentOffset();
  updateTrailingSpace();
}

// A drag that ends at or before the start settles the main button, with the last bit of movement
// and the finger's horizontal speed. Letting go further along the row leaves the toolbar alone.
void CorrectionsStackViewController::scrollViewDidEndDragging(platform::ui::ScrollView& scroller,
                                                              bool willDecelerate) {
  const Point offset = scroller.contentOffset();
  if (offset.x <= 0) {
    if (auto toolbar = toolbarView.lock())
      toolbar->finishExpansion(lastScrollviewOffset.x - offset.x,
                               scroller.panGestureRecognizer()->velocity(view().get()).x);
    scroller.setContentOffset(Point(0, 0));
  }
  lastScrollviewOffset = scroller.contentOffset();
  // While the row still glides, the page it will stop on is not settled;
  // scrollViewDidEndDecelerating() makes the check in that case.
  if (!willDecelerate) closeFeaturePanelIfChipVisible();
}

void CorrectionsStackViewController::scrollViewDidEndDecelerating(
    platform::ui::ScrollView& scroller) {
  lastScrollviewOffset = scroller.contentOffset();
  closeFeaturePanelIfChipVisible();
}

// Moves on by one whole page, however many chips it holds: from offset 321 with a row of 321 it
// asks for the stretch from 642 to 963.
void CorrectionsStackViewController::didPressNextButton() {
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  const Rect b = scroller->bounds();
  scroller->scrollRectToVisible(
      Rect(scroller->contentOffset().x + b.size.width, 0, b.size.width, b.size.height), true);
}

// Chips, panels and the settings button ----------------------------------------

void CorrectionsStackViewController::trackEvent(const std::string& name) {
  sharedappkit::Environment::current()->trackEvent(
      sharedappkit::userevent::RecordCustomEvent{name, std::nullopt});
}

// Hands the replacement to the text proxy as a step to be carried out in order, and leaves
// `errors` untouched, so the chip goes away with a later rebuild. Without a delegate nothing is
// done or tracked; without a proxy the event is still tracked.
void CorrectionsStackViewController::didApplyCorrection(const TextReplacement& replacement) {
  auto d = delegate.lock();
  if (!d) return;
  if (auto proxy = d->scanningTextProxy())
    proxy->appendStatesInOrder({applyReplacementStep(replacement)});
  trackEvent("correction_apply");
}

void CorrectionsStackViewController::didDiscardCorrection(const TextReplacement& replacement) {
  auto d = delegate.lock();
  if (!d) return;
  d->discardCorrection(replacement);
  trackEvent("correction_discard");
}

// Passes the chip along with the correction, so the receiver can act on the very chip that was
// tapped.
void CorrectionsStackViewController::didAddCorrectionToDictionary(
    const TextReplacement& replacement, CorrectionToolbarButton& button) {
  if (auto d = delegate.lock()) d->addCorrectionToDictionary(replacement, button);
}

// Opens the chosen feature through the delegate. Translate first starts its own transition, as its
// bar replaces the chip row. The panel marks the feature as selected even when there is no
// delegate.
void CorrectionsStackViewController::moreFeaturesViewController(MoreFeaturesViewController& panel,
                                                                MoreFeature feature) {
  if (auto d = delegate.lock()) {
    if (feature == MoreFeature::translate) {
      // Off until finishOpeningTranslateView(), so that a tap cannot start the closing transition
      // while the opening one is running.
      if (settingsButton) settingsButton->view()->setUserInteractionEnabled(false);
      auto container = requiredOutlet(translateViewContainer, kClass, "translateViewContainer");
      // Made present but transparent, since a keyframe fades it in by alpha and a hidden view
      // would not show that.
      container->setHidden(false);
      container->setAlpha(0);
      auto bar = self();
      View::animateKeyframes(
          kTranslateKeyframesDuration, 0, AnimationOptions::none,
          [bar] { bar->openTranslateViewKeyframes(); },
          [bar](bool finished) { bar->finishOpeningTranslateView(finished); });
      // The settings button closes the translate bar while it is open, so its icon changes
      // together with the transition. The local copy keeps the button alive for both blocks.
      if (auto button = settingsButton) {
        View::animate(
            0.1, [button] { button->showDiscardIcon(); },
            [button](bool) { button->restoreScale(); });
      }
    }
    switch (feature) {
      case MoreFeature::synonyms:
        d->showSynonymsDetail();
        break;
      case MoreFeature::translate:
        d->showTranslateDetail();
        break;
      case MoreFeature::mood:
        d->showMoodDetail();
        break;
    }
  }
  panel.setSelectedFeature(feature);
}

// One button with two roles, told apart by whether the translate container is hidden: hidden opens
// the app's settings, visible closes the translate bar. Changing that flag elsewhere would
// therefore change what a tap does.
void CorrectionsStackViewController::settingsButtonTapped() {
  auto container = requiredOutlet(translateViewContainer, kClass, "translateViewContainer");
  if (container->isHidden()) {
    if (auto d = delegate.lock()) d->openContainingAppSettings();
    return;
  }
  if (settingsButton) settingsButton->view()->setUserInteractionEnabled(false);
  auto bar = self();
  View::animateKeyframes(
      kTranslateKeyframesDuration, 0, AnimationOptions::none,
      [bar] { bar->translateViewKeyframes(); },
      [bar](bool finished) { bar->hideTranslateView(finished); });
  // The panel loses its selection as soon as closing starts, without waiting for the end of the
  // animation.
  if (moreFeatureView) moreFeatureView->setSelectedFeature(std::nullopt);
}

// Translate bar ---------------------------------------------------------------

void CorrectionsStackViewController::openTranslateViewKeyframes() {
  // Meant to be called from an animateKeyframes block. Four steps of equal length follow one
  // another: the tab's auxiliary view appears, it expands, the translate bar fades in over the
  // row, and the bar's controls show up. The blocks hold their own pointers and skip a step whose
  // panel or controller is absent.
  std::shared_ptr<FeatureButtonView> tab =
      moreFeatureView ? moreFeatureView->translateFeatureButtonView : nullptr;
  auto container = requiredOutlet(translateViewContainer, kClass, "translateViewContainer");
  auto translate = translateViewController;
  View::addKeyframe(0.0, 0.2, [tab] {
    if (tab)
      requiredOutlet(tab->animationAuxiliaryView, "FeatureButtonView", "animationAuxiliaryView")
          ->setAlpha(1);
  });
  View::addKeyframe(0.2, 0.2, [tab] {
    if (tab) tab->expandAuxiliaryView();
  });
  View::addKeyframe(0.4, 0.2, [container] { container->setAlpha(1); });
  View::addKeyframe(0.6, 0.2, [translate] {
    if (translate) translate->showTranslationControls();
  });
}

// Completes the change once the keyframes have run to their end; an interrupted run leaves
// everything below undone.
void CorrectionsStackViewController::finishOpeningTranslateView(bool finished) {
  if (!finished) return;
  // Hidden only now that the translate bar covers it, so the row does not vanish early.
  // translateViewKeyframes() shows it again.
  requiredOutlet(scrollview, kClass, "scrollview")->setHidden(true);
  if (auto d = delegate.lock()) d->reloadKeyLayout();
  if (settingsButton) settingsButton->view()->setUserInteractionEnabled(true);
  if (!translateViewController) return;
  translateViewController->setTranslationInputEnabled(true);
  // Puts the field into writing mode and empties the label, so a translation from an earlier use
  // does not reappear.
  if (auto field = translateViewController->translateTextFieldViewController) {
    field->setState(TranslateTextFieldState::writing);
    if (auto label = field->translatedLabel.lock()) label->setText(std::string());
  }
}

// The opening steps in reverse: controls away, bar faded out, tab collapsed, its auxiliary view
// hidden.
void CorrectionsStackViewController::translateViewKeyframes() {
  std::shared_ptr<FeatureButtonView> tab =
      moreFeatureView ? moreFeatureView->translateFeatureButtonView : nullptr;
  auto container = requiredOutlet(translateViewContainer, kClass, "translateViewContainer");
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  auto translate = translateViewController;
  View::addKeyframe(0.0, 0.2, [translate] {
    if (translate) translate->hideTranslationControls();
  });
  // The chip row must be visible again in the step in which the bar fades, or the fade would
  // uncover an empty space.
  View::addKeyframe(0.2, 0.2, [container, scroller] {
    container->setAlpha(0);
    scroller->setHidden(false);
  });
  View::addKeyframe(0.4, 0.2, [tab] {
    if (tab) tab->collapseAuxiliaryView();
  });
  View::addKeyframe(0.6, 0.2, [tab] {
    if (tab)
      requiredOutlet(tab->animationAuxiliaryView, "FeatureButtonView", "animationAuxiliaryView")
          ->setAlpha(0);
  });
}

// Ends the translate mode after a finished closing animation. Hiding the container is what makes
// the settings button open the settings again.
void CorrectionsStackViewController::hideTranslateView(bool finished) {
  if (!finished) return;
  if (settingsButton) settingsButton->view()->setUserInteractionEnabled(true);
  if (auto d = delegate.lock()) d->dismissTranslationKeyboard();
  if (translateViewController) translateViewController->endTranslationInput();
  requiredOutlet(translateViewContainer, kClass, "translateViewContainer")->setHidden(true);
}

// Life cycle ------------------------------------------------------------------

void CorrectionsStackViewController::prepare(const platform::ui::StoryboardSegue& segue,
                                             platform::ui::Responder*) {
  // Scenes are told apart by the type of their controller and not by a segue name. Each one is
  // stored in its member and gets this bar as its delegate; an unknown type is ignored.
  if (auto panel = std::dynamic_pointer_cast<MoreFeaturesViewController>(segue.destination)) {
    moreFeatureView = panel;
    panel->delegate = std::static_pointer_cast<MoreFeaturesViewControllerDelegate>(self());
  } else if (auto button =
                 std::dynamic_pointer_cast<SettingsButtonViewController>(segue.destination)) {
    settingsButton = button;
    button->delegate = std::static_pointer_cast<SettingsButtonViewControllerDelegate>(self());
  } else if (auto translate =
                 std::dynamic_pointer_cast<TranslateViewController>(segue.destination)) {
    translateViewController = translate;
    translate->delegate = std::static_pointer_cast<TranslateViewControllerDelegate>(self());
    requiredOutlet(translateViewContainer, kClass, "translateViewContainer")->setHidden(false);
  }
}

// This callback and the two after it pass the translate bar's events straight to the delegate and
// change nothing in this bar.
void CorrectionsStackViewController::translateViewControllerDidTapLanguagePicker(
    TranslateViewController&) {
  if (auto d = delegate.lock()) d->showTranslateLanguagePicker();
}

void CorrectionsStackViewController::translateViewControllerDidChooseLanguage(
    TranslateViewController&, const SupportedLanguageForTranslation& language) {
  if (auto d = delegate.lock()) d->translationLanguageChosen(language);
}

void CorrectionsStackViewController::translateViewControllerApply(TranslateViewController&,
                                                                  const std::string& translation) {
  if (auto d = delegate.lock()) d->closeTranslatePanel(translation);
}

void CorrectionsStackViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  requiredOutlet(nextItemButton, kClass, "nextItemButton")->setBackgroundColor(almostClear());
  requiredOutlet(containerBoundaryImageView, kClass, "containerBoundaryImageView")->setAlpha(0);
  requiredOutlet(translateViewContainer, kClass, "translateViewContainer")->setHidden(true);
  // Done before the first layout, so the bar is masked from the start; later layouts only resize
  // the parts.
  setupScrollMask();
  const auto center = platform::dispatch::NotificationCenter::defaultCenter();
  // The notification centre keeps the handlers below, so they hold the bar weakly and do not
  // prolong its life. Their tokens are what the destructor uses to remove them.
  std::weak_ptr<CorrectionsStackViewController> weak = self();
  activateToken_ = center->addObserver(activateLoadingStateNotification(), nullptr, weak,
                                       [weak](const platform::dispatch::Notification&) {
                                         if (auto bar = weak.lock()) bar->activateLoadingState();
                                       });
  deactivateToken_ = center->addObserver(deactivateLoadingStateNotification(), nullptr, weak,
                                         [weak](const platform::dispatch::Notification&) {
                                           if (auto bar = weak.lock())
                                             bar->deactivateLoadingState();
                                         });
}

void CorrectionsStackViewController::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  layoutScrollMask();
}

// Stores the page while the width and the chips per page are still those from before the turn.
// updatePaging() keeps a page it already has, but here the old one is overwritten, even with 0.
void CorrectionsStackViewController::viewWillTransition(
    platform::ui::Size size,
    const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) {
  ViewController::viewWillTransition(size, coordinator);
  auto scroller = requiredOutlet(scrollview, kClass, "scrollview");
  lastCount =
      static_cast<int64_t>(requiredOutlet(stackView, kClass, "stackView")->arrangedSubviews.size());
  lastElementsPerPage = elementsPerPage;
  lastShownPage =
      pageIndex(lastScrollviewOffset.x, scroller->bounds().size.width, Rounding::towardZero)
          .value_or(0);
  // Without a coordinator there is no end of the turn to wait for: the page stays remembered and
  // no rebuild is started here.
  if (!coordinator) return;
  std::weak_ptr<CorrectionsStackViewController> weak = self();
  // The rebuild is passed as the completion, so it measures the new width. Turning from one to two
  // chips per page with four items, page 1 becomes 1 * 1 / 2 = 0, where chip 1 now stands beside
  // chip 0.
  coordinator->animateAlongsideTransition(nullptr, [weak](platform::ui::TransitionCoordinator&) {
    if (auto bar = weak.lock()) bar->reloadCorrectionButtons();
  });
}

// The storyboard's scene in code, 375 × 54 until the toolbar sizes it: the
// chip row scrolls horizontally by pages (without an indicator; it bounces,
// so that pulling its first page moves the main button) under a mask,
// with the feature panel in the last-page view; the settings button's
// 54-point column at the trailing edge; the translate bar over the row; the
// next button and the boundary image just before the settings column.
void CorrectionsStackViewController::loadView() {
  // The sizes follow from each other: 375 less the settings column of 54 leaves 321 for the row,
  // and the next button at 291 and the boundary at 317 both end there.
  auto root = std::make_shared<CorrectionsBarView>(Rect(0, 0, 375, 54));
  auto scroller = std::make_shared<platform::ui::ScrollView>(Rect(0, 0, 321, 54));
  scroller->showsHorizontalScrollIndicator = false;
  scroller->isPagingEnabled = true;
  auto stack = std::make_shared<HorizontalStackView>(Rect(0, 0, 321, 54));
  // A plain width of 321 with no second item. setContentWidth() writes its constant, and the root
  // view reads it at the next layout.
  auto width = platform::ui::LayoutConstraint::make(
      stack, platform::ui::LayoutAttribute::width, platform::ui::LayoutRelation::equal, nullptr,
      platform::ui::LayoutAttribute::notAnAttribute, 1, 321);
  // updateTrailingSpace() keeps this constant up to date; the root view's own layout does not use
  // it.
  auto trailing = platform::ui::LayoutConstraint::make(
      scroller, platform::ui::LayoutAttribute::trailing, platform::ui::LayoutRelation::equal, stack,
      platform::ui::LayoutAttribute::trailing);
  auto settings = std::make_shared<View>(Rect(321, 0, 54, 54));
  auto translate = std::make_shared<View>(Rect(0, 0, 321, 54));
  auto next = std::make_shared<platform::ui::Button>(platform::ui::Button::ButtonType::custom,
                                                     Rect(291, 12, 30, 30));
  auto boundary = std::make_shared<platform::ui::ImageView>(Rect(317, 0, 4, 54));
  // Not added to a parent here. It enters the row as an arranged view on a rebuild or in the
  // loading state, and the member keeps it alive whenever the row is cleared.
  lastPageView = std::make_shared<View>(Rect(0, 0, 321, 54));
  // Later subviews lie on top: the translate bar covers the chip row, and the next and settings
  // buttons stay above both.
  root->addSubview(scroller);
  scroller->addSubview(stack);
  root->addSubview(translate);
  root->addSubview(boundary);
  root->addSubview(next);
  root->addSubview(settings);
  // The button ends up owned by this controller's view, so a strong pointer in its action would
  // form a cycle and keep both alive for good.
  std::weak_ptr<CorrectionsStackViewController> weak = self();
  next->addTarget(
      sharedController(), "didPressNextButton:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto bar = weak.lock()) bar->didPressNextButton();
      },
      platform::ui::ControlEvents::touchUpInside);
  scroller->delegate = std::static_pointer_cast<platform::ui::ScrollViewDelegate>(self());
  root->scrollview = scroller;
  root->stackView = stack;
  root->stackViewWidthConstraint = width;
  root->settingsButtonContainer = settings;
  root->translateViewContainer = translate;
  root->nextItemButton = next;
  root->containerBoundaryImageView = boundary;
  // Holds the constraints for as long as the bar lives. The root view refers to the width weakly,
  // and no view owns these records.
  rowConstraints_ = {width, trailing};
  scrollview = scroller;
  stackViewWidthConstraint = width;
  stackView = stack;
  settingsButtonContainer = settings;
  stackViewTrailingConstraint = trailing;
  nextItemButton = next;
  containerBoundaryImageView = boundary;
  translateViewContainer = translate;
  // Comes last, when the tree is complete and the outlets are set; from here on the controller
  // keeps the subviews alive through the root view.
  setView(root);
}

// Registers what the bar depends on along with the bar itself: the constructor loads a chip from
// its nib, and the embed segues look up three scenes by name. Call it before the first bar is
// instantiated.
void registerCorrectionsStackStoryboard() {
  registerCorrectionToolbarButtonNib();
  registerFeatureButtonNib();
  registerMoreFeaturesStoryboard();
  registerSettingsButtonStoryboard();
  registerTranslateStoryboard();
  platform::ui::Storyboard::registerStoryboard(
      CorrectionsStackViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        auto bar = std::make_shared<CorrectionsStackViewController>();
        // The segues are stored in the bar, so their closures hold it weakly; a strong pointer
        // would make the bar own itself.
        std::weak_ptr<CorrectionsStackViewController> weak = bar;
        // Returns a function and not a controller, so a scene is instantiated when its segue runs
        // and not while the bar is being put together.
        auto scene = [](const char* name) {
          return [name] {
            return platform::ui::Storyboard::named(name).instantiateInitialViewController();
          };
        };
        // The host view is looked up on demand, because loadView() has not created it yet at this
        // point. If the bar is gone by then the answer is null. The two segues below work in the
        // same way, each with its own container.
        bar->addEmbedSegue({"embedMoreFeatures", scene(MoreFeaturesViewController::storyboardName),
                            [weak]() -> std::shared_ptr<View> {
                              auto b = weak.lock();
                              return b ? b->lastPageView : nullptr;
                            }});
        bar->addEmbedSegue({"embedSettingsButton",
                            scene(SettingsButtonViewController::storyboardName),
                            [weak]() -> std::shared_ptr<View> {
                              auto b = weak.lock();
                              return b ? b->settingsButtonContainer.lock() : nullptr;
                            }});
        bar->addEmbedSegue({"embedTranslate", scene(TranslateViewController::storyboardName),
                            [weak]() -> std::shared_ptr<View> {
                              auto b = weak.lock();
                              return b ? b->translateViewContainer.lock() : nullptr;
                            }});
        return bar;
      });
}

}  // namespace stilora
