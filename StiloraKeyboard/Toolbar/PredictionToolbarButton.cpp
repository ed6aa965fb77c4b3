/*
 * Builds two kinds of toolbar button, fills them with text and turns touches into highlights and
 * taps. The nib builders at the end create the views, wire the outlets and make the recognisers,
 * and awakeFromNib then relies on that wiring. Setters write the labels and, on the prediction
 * button, two constraint constants that layoutSubviews reads to compute the frames. Gestures pass
 * through updateHighlight to a shared rule, which shows or hides the highlight view and reports
 * the change. Taps reach the delegate directly, while highlight reports are handed to the main
 * queue.
 */
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"

#include "FoundationKit/Utilities/Collections.h"
#include "KeyboardKit/Text/TextClassification.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Toolbar/EdgeFades.h"
#include "StiloraKeyboard/Toolbar/NumberText.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/CharClass.h"
#include "platform/text/Utf8.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::text::CharSet;
using platform::ui::Color;
using platform::ui::Font;
using platform::ui::FontDesign;
using platform::ui::FontWeight;
using platform::ui::GestureRecognizer;
using platform::ui::GestureRecognizerState;
using platform::ui::Rect;

namespace {

constexpr double kSideInset = 6;

// Works on the items of the split text instead of single characters: blank items are dropped from
// both ends and the rest is joined again, so spaces between words survive. If all items are blank,
// first meets last and the result is empty.
std::string trimmingWhitespaces(const std::string& text) {
  std::vector<std::string> items =
      keyboardkit::componentsIncludingSeparators(text, CharSet::whitespaces());
  auto blank = [](const std::string& item) { return CharSet::whitespaces().contains(item); };
  size_t first = 0, last = items.size();
  while (first < last && blank(items[first])) ++first;
  while (last > first && blank(items[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) out += items[i];
  return out;
}

void onMain(std::function<void()> call) {
  platform::dispatch::RunLoop::main().onMainQueue(std::move(call));
}

// The press that highlights a button: it begins at touch-down.
template <typename Button>
std::shared_ptr<platform::ui::LongPressGestureRecognizer> highlightPress(
    const std::shared_ptr<Button>& button) {
  // The button owns this recogniser through highlightGesture, so a strong capture in the handler
  // would form a cycle and keep both alive.
  std::weak_ptr<Button> weak = button;
  auto press = std::make_shared<platform::ui::LongPressGestureRecognizer>();
  press->minimumPressDuration = 0;
  press->addTarget(button, [weak](GestureRecognizer& g) {
    if (auto b = weak.lock()) b->highlightGestureChanged(g);
  });
  return press;
}

// The highlight rule both buttons share: a highlight forced by the
// predictions bar wins (and is reported only when on and someone listens);
// otherwise the highlight follows `h`, none meaning off.
void applyHighlight(const std::optional<bool>& forced, std::optional<bool> h,
                    platform::ui::View& highlightView, bool hasDelegate,
                    const std::function<void(bool)>& tell) {
  // A forced value of false hides the view and reports nothing even while h is true, so a finger
  // cannot light a button that the bar holds off.
  if (forced) {
    highlightView.setHidden(!*forced);
    if (*forced && hasDelegate) tell(true);
  } else if (!h) {
    highlightView.setHidden(true);
    tell(false);
  } else {
    highlightView.setHidden(!*h);
    tell(*h);
  }
}

}  // namespace

std::string undoText(const std::string& previous, const std::string& replacement) {
  const auto p = keyboardkit::componentsIncludingSeparators(previous, CharSet::whitespaces());
  const auto n = keyboardkit::componentsIncludingSeparators(replacement, CharSet::whitespaces());
  // The extra step compares one position past the end of the shorter list, where one side has no
  // item. For "a" against "a b" the difference is found at index 1, and the tail is empty because
  // the previous text has nothing left there.
  const size_t limit = std::min(p.size(), n.size()) + 1;
  for (size_t i = 0; i < limit; ++i) {
    const auto index = static_cast<std::ptrdiff_t>(i);
    if (foundationkit::objectOrNil(p, index) == foundationkit::objectOrNil(n, index)) continue;
    std::string tail;
    for (size_t j = i; j < p.size(); ++j) tail += p[j];
    return tail;
  }
  return previous;
}

// Prediction button ----------------------------------------------------------

PredictionToolbarButton::PredictionToolbarButton()
    : gradientRight(std::make_shared<sharedappkit::GradientView>(
          Color::clear(), Color::black(), sharedappkit::GradientView::Orientation::horizontal())),
      gradientLeft(std::make_shared<sharedappkit::GradientView>(
          Color::black(), Color::clear(), sharedappkit::GradientView::Orientation::horizontal())),
      gradientMiddle(std::make_shared<platform::ui::View>()) {}

// Runs on outlets the nib builder has already set; a missing required one ends the process here
// instead of at a later touch or update.
void PredictionToolbarButton::awakeFromNib() {
  View::awakeFromNib();
  setBackgroundColor(Color::white(0.5, 0.001));
  auto highlight = requiredOutlet(highlightView, "PredictionToolbarButton", "highlightView");
  highlight->layer()->setCornerRadius(6);
  highlight->setBackgroundColor(ColorAsset::named("PredictionHighlightColor").color());
  gradientLeft->setOrientation(sharedappkit::GradientView::Orientation::horizontal());
  gradientRight->setOrientation(sharedappkit::GradientView::Orientation::horizontal());
  auto title = requiredOutlet(titleLabel, "PredictionToolbarButton", "titleLabel");
  title->setFont(roundedSystemFont(17, FontWeight::regular));
  title->setText(std::nullopt);
  requiredOutlet(debugLabel, "PredictionToolbarButton", "debugLabel")->setHidden(!debugMode);
  // This aliasing constructor shares ownership with the view's own pointer but points at this
  // object, so no cast is needed. The delegates below are made from it in the same way, each
  // pointing at the matching interface.
  auto self = std::shared_ptr<PredictionToolbarButton>(sharedView(), this);
  auto scroller = requiredOutlet(scrollView, "PredictionToolbarButton", "scrollView");
  auto pan =
      requiredOutlet(panGestureRecognizer, "PredictionToolbarButton", "panGestureRecognizer");
  // The gesture is held by a strong pointer, not a weak outlet, so an empty weak pointer is passed
  // to get the same message and abort.
  if (!highlightGesture)
    requiredOutlet(std::weak_ptr<GestureRecognizer>(), "PredictionToolbarButton",
                   "highlightGesture");
  highlightGesture->delegate = std::shared_ptr<platform::ui::GestureRecognizerDelegate>(self, this);
  pan->delegate = std::shared_ptr<platform::ui::GestureRecognizerDelegate>(self, this);
  scroller->delegate = std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this);
  scroller->bounces = false;
  scroller->alwaysBounceHorizontal = false;
  // The nib builder creates the press recogniser but attaches it to no view. This call does so,
  // and without it a touch-down would not highlight the button.
  scroller->addGestureRecognizer(highlightGesture);
  scroller->addGestureRecognizer(pan);
}

// The nib's geometry: the content fills the button; the undo icon and the
// title row share the middle band, the struck-through text sits above it and
// the debug text below.
void PredictionToolbarButton::layoutSubviews() {
  View::layoutSubviews();
  const Rect b = bounds();
  if (auto content = contentView.lock()) content->setFrame(Rect(0, 0, b.size.width, b.size.height));
  if (auto highlight = highlightView.lock())
    highlight->setFrame(
        Rect(2, 4, std::max(0.0, b.size.width - 4), std::max(0.0, b.size.height - 8)));
  // The constraints serve as stored numbers here, and one that is missing counts as zero. For a
  // button 100 wide with the undo icon shown (11 and 5), the title row starts at 22 and is 72
  // wide; with both at zero it starts at 6 and is 88 wide.
  const double undoWidth =
      undoWidthConstraint.expired() ? 0 : undoWidthConstraint.lock()->constant();
  const double undoGap =
      undoTrailingConstraint.expired() ? 0 : undoTrailingConstraint.lock()->constant();
  const double rowHeight = 24;
  // In a button 44 high the row starts at 10, leaving 10 points above and 10 below. The clamps
  // keep positions and sizes from going negative when the button is smaller than its contents, as
  // can happen before it gets its final frame.
  const double rowY = std::max(0.0, (b.size.height - rowHeight) / 2);
  if (auto icon = undoIcon.lock()) icon->setFrame(Rect(kSideInset, rowY + 6, undoWidth, 12));
  const double rowX = kSideInset + undoWidth + undoGap;
  const double rowWidth = std::max(0.0, b.size.width - rowX - kSideInset);
  if (auto previous = previousStringLabel.lock())
    previous->setFrame(Rect(kSideInset, 0, std::max(0.0, b.size.width - 2 * kSideInset), rowY));
  if (auto debug = debugLabel.lock())
    debug->setFrame(Rect(kSideInset, rowY + rowHeight, std::max(0.0, b.size.width - 2 * kSideInset),
                         std::max(0.0, b.size.height - rowY - rowHeight)));
  auto container = scrollViewContainer.lock();
  auto scroller = scrollView.lock();
  auto title = titleLabel.lock();
  if (container && scroller && title) {
    container->setFrame(Rect(rowX, rowY, rowWidth, rowHeight));
    scroller->setFrame(Rect(0, 0, rowWidth, rowHeight));
    // A title that fits is centred; a longer one scrolls from its start.
    const double titleWidth = title->intrinsicContentSize().width;
    // With a row of 88, a title 40 wide gets content of 88 and starts at 24. A title 120 wide gets
    // content of 120, starts at 0 and can scroll by 32.
    const double contentWidth = std::max(rowWidth, titleWidth);
    title->setFrame(Rect((contentWidth - titleWidth) / 2, 0, titleWidth, rowHeight));
    scroller->setContentSize({contentWidth, rowHeight});
  }
  // This comes last because the fades are worked out from the scroll view and container, whose
  // frames and content size were set just above.
  updateGradients();
}

// Gives the undo icon's space back to the title by zeroing both constants. Its callers have just
// changed the title, and they rely on the layout request at the end to measure and place the new
// text.
void PredictionToolbarButton::hideUndo() {
  requiredOutlet(undoWidthConstraint, "PredictionToolbarButton", "undoWidthConstraint")
      ->setConstant(0);
  requiredOutlet(undoTrailingConstraint, "PredictionToolbarButton", "undoTrailingConstraint")
      ->setConstant(0);
  requiredOutlet(undoIcon, "PredictionToolbarButton", "undoIcon")->setHidden(true);
  setNeedsLayout();
}

// Shows a suggestion, or clears the button when there is none. The two branches must both set the
// text and the visibility of the upper label, because the same button is filled again and again
// and would otherwise keep the look of the last suggestion.
void PredictionToolbarButton::setPrediction(const std::optional<TextReplacement>& r) {
  auto previous =
      requiredOutlet(previousStringLabel, "PredictionToolbarButton", "previousStringLabel");
  auto title = requiredOutlet(titleLabel, "PredictionToolbarButton", "titleLabel");
  const bool server = r && r->type && r->type->serverCorrectionValue() != nullptr;
  // A server correction shows the replaced text struck through above the new one. Its new text is
  // shown as it came, while an ordinary suggestion is trimmed first.
  if (server) {
    const Color red = ColorAsset::named("CorrectionRed").color();
    platform::ui::TextAttributes struck;
    struck.foregroundColor = red;
    struck.strikethroughStyle = 1;
    struck.strikethroughColor = red;
    struck.font = roundedSystemFont(11, FontWeight::medium);
    previous->setAttributedText(platform::ui::AttributedString(r->previousString, struck));
    title->setText(r->newString);
    previous->setHidden(false);
  } else {
    previous->setText(std::string());
    title->setText(r ? std::string(platform::text::trimmingWhitespaceAndNewlines(r->newString))
                     : std::string());
    previous->setHidden(true);
  }
  const std::string code = r && r->type ? r->type->debugCode() : std::string();
  // A missing score is shown as -1, so with no replacement at all the debug text is ":-1.0".
  const float score = r && r->score ? *r->score : -1.0f;
  requiredOutlet(debugLabel, "PredictionToolbarButton", "debugLabel")
      ->setText(code + ":" + shortestNumberText(score));
  hideUndo();
}

void PredictionToolbarButton::setUndo(const std::optional<TextReplacement>& r) {
  auto title = requiredOutlet(titleLabel, "PredictionToolbarButton", "titleLabel");
  auto debug = requiredOutlet(debugLabel, "PredictionToolbarButton", "debugLabel");
  if (r) {
    title->setText("\"" + trimmingWhitespaces(undoText(r->previousString, r->newString)) + "\"");
    debug->setText(shortestNumberText(r->score.value_or(0.0f)));
  } else {
    title->setText(std::string());
    debug->setText(std::string("-1"));
  }
  // These two constants move the title row right by 11 + 5 = 16 points at the next layout.
  // hideUndo is the counterpart that sets them back to zero.
  requiredOutlet(undoWidthConstraint, "PredictionToolbarButton", "undoWidthConstraint")
      ->setConstant(11);
  requiredOutlet(undoTrailingConstraint, "PredictionToolbarButton", "undoTrailingConstraint")
      ->setConstant(5);
  requiredOutlet(undoIcon, "PredictionToolbarButton", "undoIcon")->setHidden(false);
  setNeedsLayout();
}

// Shows the given text between quotation marks without the undo icon. With no value the title is
// just the two marks, not an empty label.
void PredictionToolbarButton::setQuotedTitle(const std::optional<std::string>& quoted) {
  requiredOutlet(titleLabel, "PredictionToolbarButton", "titleLabel")
      ->setText("\"" + quoted.value_or(std::string()) + "\"");
  requiredOutlet(debugLabel, "PredictionToolbarButton", "debugLabel")->setText(std::string());
  hideUndo();
}

void PredictionToolbarButton::tellHighlight(bool on) {
  // The delegate is captured weakly, so a report that finds it gone does nothing. The button is
  // captured strongly, because the call passes a raw pointer to it that must stay valid until the
  // queued work has run. A null pointer tells the delegate that the highlight went off.
  std::weak_ptr<PredictionToolbarButtonDelegate> target = delegate;
  auto self = std::static_pointer_cast<PredictionToolbarButton>(sharedView());
  onMain([target, self, on] {
    if (auto d = target.lock())
      d->predictionToolbarButtonHighlightChanged(on ? self.get() : nullptr);
  });
}

// The forced value in highlighted takes precedence over h, so the gesture handlers can call this
// without checking it. The fades are refreshed afterwards whichever value won.
void PredictionToolbarButton::updateHighlight(std::optional<bool> h) {
  applyHighlight(highlighted, h,
                 *requiredOutlet(highlightView, "PredictionToolbarButton", "highlightView"),
                 !delegate.expired(), [this](bool on) { tellHighlight(on); });
  updateGradients();
}

void PredictionToolbarButton::panGesture(GestureRecognizer& recognizer) {
  switch (recognizer.state()) {
    case GestureRecognizerState::began:
      updateHighlight(true);
      if (highlightGesture) {
        // Turning a recogniser off and on again cancels the touch it is tracking. From here the
        // pan alone follows the finger; otherwise the press would also end when the finger lifts,
        // and one touch would send two taps.
        highlightGesture->setEnabled(false);
        highlightGesture->setEnabled(true);
      }
      break;
    case GestureRecognizerState::changed: {
      const auto location = recognizer.location(this);
      if (!bounds().contains(location)) {
        // A finger that leaves the button cancels the pan in the same way. The cancelled branch
        // then clears the highlight, and no tap is sent.
        recognizer.setEnabled(false);
        recognizer.setEnabled(true);
      }
      break;
    }
    case GestureRecognizerState::ended:
      // Leaving the bounds cancels the pan, so reaching this state counts as a tap even after the
      // finger has moved. The delegate is called before the highlight is cleared.
      if (auto d = delegate.lock()) d->predictionToolbarButtonTapped(*this);
      updateHighlight(false);
      break;
    case GestureRecognizerState::cancelled:
    case GestureRecognizerState::failed:
      updateHighlight(false);
      break;
    default:
      break;
  }
}

// Handles a touch that stays still enough for the pan not to begin. Once the pan does begin it
// cancels this press, and the cancelled state falls to the default branch, which leaves the
// highlight that the pan has just switched on.
void PredictionToolbarButton::highlightGestureChanged(GestureRecognizer& recognizer) {
  switch (recognizer.state()) {
    case GestureRecognizerState::began:
      updateHighlight(true);
      break;
    case GestureRecognizerState::ended:
      if (auto d = delegate.lock()) d->predictionToolbarButtonTapped(*this);
      updateHighlight(false);
      break;
    default:
      break;
  }
}

bool PredictionToolbarButton::shouldRecognizeSimultaneously(GestureRecognizer&,
                                                            GestureRecognizer& other) {
  // Lets the button's recognisers work alongside those attached to a scroll view, so pressing a
  // button does not block scrolling. A recogniser without a view gives a null pointer, which the
  // cast turns into false.
  return dynamic_cast<platform::ui::ScrollView*>(other.view()) != nullptr;
}

void PredictionToolbarButton::setupScrollViewMask() {
  scrollViewMask = makeEdgeFadeMask(gradientLeft, gradientRight, gradientMiddle);
  requiredOutlet(scrollViewContainer, "PredictionToolbarButton", "scrollViewContainer")
      ->setMask(scrollViewMask);
}

void PredictionToolbarButton::updateGradients() {
  // The mask is built on first use, from either a layout pass or a highlight change. Later calls
  // keep the same gradient views and just arrange them anew.
  if (!scrollViewMask) setupScrollViewMask();
  applyGradientState(edgeFadeState(
      *requiredOutlet(scrollView, "PredictionToolbarButton", "scrollView"),
      *requiredOutlet(scrollViewContainer, "PredictionToolbarButton", "scrollViewContainer")));
}

// Keeps the state and arranges the three mask views within the container's current size, so it has
// to run again when that size changes, as layoutSubviews sees to.
void PredictionToolbarButton::applyGradientState(GradientState state) {
  gradientState = state;
  layoutEdgeFades(
      state,
      requiredOutlet(scrollViewContainer, "PredictionToolbarButton", "scrollViewContainer")
          ->bounds()
          .size,
      *gradientLeft, *gradientMiddle, *gradientRight);
}

// Emoji button ---------------------------------------------------------------

void EmojiToolbarButton::awakeFromNib() {
  View::awakeFromNib();
  auto highlight = requiredOutlet(highlightView, "EmojiToolbarButton", "highlightView");
  highlight->layer()->setCornerRadius(6);
  highlight->setBackgroundColor(ColorAsset::named("PredictionHighlightColor").color());
  auto title = requiredOutlet(titleLabel, "EmojiToolbarButton", "titleLabel");
  title->setFont(roundedSystemFont(17, FontWeight::regular));
  title->setText(std::nullopt);
  // This title sits in a plain container with no scroll view, so text that is too wide is shrunk
  // where the prediction button would let it scroll.
  title->adjustsFontSizeToFitWidth = true;
  requiredOutlet(debugLabel, "EmojiToolbarButton", "debugLabel")->setHidden(!debugMode);
}

// Without a prediction the title has no text and the score reads "-1.0". A prediction that lacks a
// score shows the same "-1.0" beside its emoji.
void EmojiToolbarButton::setEmojiPrediction(const std::optional<TextReplacement>& r) {
  requiredOutlet(titleLabel, "EmojiToolbarButton", "titleLabel")
      ->setText(r ? std::optional<std::string>(r->newString) : std::nullopt);
  const float score = r && r->score ? *r->score : -1.0f;
  requiredOutlet(debugLabel, "EmojiToolbarButton", "debugLabel")
      ->setText(shortestNumberText(score));
  setNeedsLayout();
}

void EmojiToolbarButton::tellHighlight(bool on) {
  std::weak_ptr<EmojiToolbarButtonDelegate> target = delegate;
  // As with the prediction button, the strong pointer keeps the button alive until the queued
  // report has passed its raw pointer on.
  auto self = std::static_pointer_cast<EmojiToolbarButton>(sharedView());
  onMain([target, self, on] {
    if (auto d = target.lock()) d->emojiToolbarButtonHighlightChanged(on ? self.get() : nullptr);
  });
}

void EmojiToolbarButton::updateHighlight(std::optional<bool> h) {
  applyHighlight(highlighted, h,
                 *requiredOutlet(highlightView, "EmojiToolbarButton", "highlightView"),
                 !delegate.expired(), [this](bool on) { tellHighlight(on); });
}

// This press drives the highlight and sends no tap, since a separate tap recogniser does that.
// Cancelling therefore has to clear the highlight here, where the prediction button leaves it to
// its pan.
void EmojiToolbarButton::highlightGestureChanged(GestureRecognizer& recognizer) {
  switch (recognizer.state()) {
    case GestureRecognizerState::ended:
    case GestureRecognizerState::cancelled:
      updateHighlight(false);
      break;
    case GestureRecognizerState::began:
      updateHighlight(true);
      break;
    default:
      break;
  }
}

void EmojiToolbarButton::didTapButton(GestureRecognizer&) {
  if (auto d = delegate.lock()) d->emojiToolbarButtonTapped(*this);
}

// Nibs ------------------------------------------------------------------------

void registerToolbarButtonNibs() {
  using platform::ui::NibLoadContext;
  using platform::ui::Responder;
  // The builder must set all the outlets before it returns, because awakeFromNib stops the process
  // on a missing one. Most frames are left unset, as layoutSubviews computes them from the
  // button's bounds.
  platform::ui::Nib::registerNib("PredictionToolbarButton", [](NibLoadContext& nib) {
    auto button = nib.make<PredictionToolbarButton>();
    button->setFrame(Rect(0, 0, 100, 44));
    auto content = nib.make<platform::ui::View>();
    auto highlight = nib.make<platform::ui::View>();
    highlight->setHidden(true);  // until a finger or the bar highlights the button
    auto previous = nib.make<platform::ui::Label>();
    previous->setTextAlignment(platform::ui::TextAlignment::center);
    auto undo = nib.make<platform::ui::View>();
    auto container = nib.make<platform::ui::View>();
    auto scroller = nib.make<platform::ui::ScrollView>();
    scroller->showsHorizontalScrollIndicator = false;
    auto title = nib.make<platform::ui::Label>();
    auto debug = nib.make<platform::ui::Label>();
    debug->setFont(Font::systemFont(8));
    debug->setTextAlignment(platform::ui::TextAlignment::center);
    button->addSubview(content);
    // The highlight goes in first so that it is drawn behind the labels and the icon.
    content->addSubview(highlight);
    content->addSubview(previous);
    content->addSubview(undo);
    content->addSubview(container);
    container->addSubview(scroller);
    scroller->addSubview(title);
    content->addSubview(debug);
    auto width = platform::ui::LayoutConstraint::make(undo, platform::ui::LayoutAttribute::width,
                                                      platform::ui::LayoutRelation::equal);
    auto gap = platform::ui::LayoutConstraint::make(
        container, platform::ui::LayoutAttribute::leading, platform::ui::LayoutRelation::equal,
        undo, platform::ui::LayoutAttribute::trailing);
    // The button's constraint outlets are weak, so this list is what keeps the two constraints
    // alive. If they expired, hideUndo and setUndo would abort on the missing outlet.
    button->nibConstraints = {width, gap};
    // The nib attaches the pan to the scroll view, which keeps it; set-up
    // adds it there again.
    auto pan = std::make_shared<platform::ui::PanGestureRecognizer>();
    scroller->addGestureRecognizer(pan);
    std::weak_ptr<PredictionToolbarButton> weak = button;
    pan->addTarget(button, [weak](GestureRecognizer& g) {
      if (auto b = weak.lock()) b->panGesture(g);
    });
    // The press is just created and stored here; awakeFromNib attaches it to the scroll view.
    auto press = highlightPress(button);
    button->contentView = content;
    button->highlightView = highlight;
    button->previousStringLabel = previous;
    button->titleLabel = title;
    button->scrollView = scroller;
    button->undoIcon = undo;
    button->undoWidthConstraint = width;
    button->undoTrailingConstraint = gap;
    button->scrollViewContainer = container;
    button->debugLabel = debug;
    button->panGestureRecognizer = pan;
    button->highlightGesture = press;
    return std::vector<std::shared_ptr<Responder>>{button};
  });
  platform::ui::Nib::registerNib("EmojiToolbarButton", [](NibLoadContext& nib) {
    auto button = nib.make<EmojiToolbarButton>();
    button->setFrame(Rect(0, 0, 44, 44));
    auto content = nib.make<platform::ui::View>();
    content->setFrame(Rect(0, 0, 44, 44));
    // This button's parts follow its size through resizing masks, starting from a 44 by 44 layout.
    // The highlight keeps margins of 2 at the sides and 4 above and below, so in a button 60 wide
    // it becomes 56 wide.
    content->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                                platform::ui::AutoresizingMask::flexibleHeight;
    auto highlight = nib.make<platform::ui::View>();
    highlight->setHidden(true);  // until a finger or the bar highlights the button
    highlight->setFrame(Rect(2, 4, 40, 36));
    highlight->autoresizingMask = content->autoresizingMask;
    auto container = nib.make<platform::ui::View>();
    container->setFrame(Rect(4, 6, 36, 26));
    container->autoresizingMask = content->autoresizingMask;
    auto title = nib.make<platform::ui::Label>();
    title->setFrame(Rect(0, 0, 36, 26));
    title->setTextAlignment(platform::ui::TextAlignment::center);
    title->autoresizingMask = content->autoresizingMask;
    auto debug = nib.make<platform::ui::Label>();
    debug->setFrame(Rect(0, 32, 44, 10));
    debug->setFont(Font::systemFont(8));
    // The flexible top margin keeps the debug text 2 points above the bottom edge: in a button 60
    // high it moves from 32 down to 48.
    debug->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                              platform::ui::AutoresizingMask::flexibleTopMargin;
    button->addSubview(content);
    content->addSubview(highlight);
    content->addSubview(container);
    container->addSubview(title);
    content->addSubview(debug);
    std::weak_ptr<EmojiToolbarButton> weak = button;
    auto tap = std::make_shared<platform::ui::TapGestureRecognizer>();
    tap->addTarget(button, [weak](GestureRecognizer& g) {
      if (auto b = weak.lock()) b->didTapButton(g);
    });
    auto press = highlightPress(button);
    button->contentView = content;
    button->highlightView = highlight;
    button->titleLabel = title;
    button->scrollViewContainer = container;
    button->debugLabel = debug;
    button->tapGesture = tap;
    button->highlightGesture = press;
    tap->delegate = std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(button);
    press->delegate = std::static_pointer_cast<platform::ui::GestureRecognizerDelegate>(button);
    // Both recognisers go on the button itself, so the whole button responds to touches. They are
    // complete at this point, and awakeFromNib has no gesture work left to do.
    button->addGestureRecognizer(tap);
    button->addGestureRecognizer(press);
    return std::vector<std::shared_ptr<Responder>>{button};
  });
}

}  // namespace stilora
