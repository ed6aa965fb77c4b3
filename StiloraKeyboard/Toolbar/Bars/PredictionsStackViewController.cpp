/*
 * Shows corrections, the current word, an undo, predictions and emoji as one row of buttons, and
 * passes taps to a delegate and drags to the toolbar. Setters store new data on the main thread
 * and, when it differs, start a timer; when that fires, updateContent fills the buttons and
 * layoutButtons rebuilds the row. Until then taps are ignored, because the buttons still show the
 * old data. Buttons and separators are made once and reused, so a layout only picks which of them
 * stand in the row and how wide.
 */
#include "StiloraKeyboard/Toolbar/Bars/PredictionsStackViewController.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::dispatch::RunLoop;
using platform::dispatch::Timer;
using platform::ui::GestureRecognizer;
using platform::ui::GestureRecognizerState;
using platform::ui::Rect;
using platform::ui::View;

namespace {

// Names the type once for the long initializer list of the constructor.
template <typename T>
std::shared_ptr<T> fromNib() {
  return sharedappkit::XibLoadable<T>::loadFromXib();
}

// The bar's sameness of suggestions: both bounds and both strings.
bool same(const std::optional<TextReplacement>& a, const std::optional<TextReplacement>& b) {
  // Two missing values are the same and a missing one differs from any present one. For the lists
  // below, that makes no list different from an empty list.
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool same(const std::optional<std::vector<TextReplacement>>& a,
          const std::optional<std::vector<TextReplacement>>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// An index past the end gives nothing instead of failing, so the loops over three buttons can ask
// for each slot and clear those without data.
template <typename T>
std::optional<T> element(const std::optional<std::vector<T>>& list, size_t index) {
  if (!list || index >= list->size()) return std::nullopt;
  return (*list)[index];
}

}  // namespace

// The nibs of the buttons and separators have to be registered before this runs;
// registerPredictionsStackStoryboard does that.
PredictionsStackViewController::PredictionsStackViewController()
    : currentWordButton(fromNib<PredictionToolbarButton>()),
      lastAppliedWordButton(fromNib<PredictionToolbarButton>()),
      predictionsCorrection(fromNib<PredictionToolbarButton>()),
      selectedTextCorrection(fromNib<PredictionToolbarButton>()),
      predictButton1(fromNib<PredictionToolbarButton>()),
      predictButton2(fromNib<PredictionToolbarButton>()),
      predictButton3(fromNib<PredictionToolbarButton>()),
      emojiButton1(fromNib<EmojiToolbarButton>()),
      emojiButton2(fromNib<EmojiToolbarButton>()),
      emojiButton3(fromNib<EmojiToolbarButton>()),
      separatorView1(fromNib<ToolbarSeparatorView>()),
      separatorView2(fromNib<ToolbarSeparatorView>()),
      separatorView3(fromNib<ToolbarSeparatorView>()),
      separatorView4(fromNib<ToolbarSeparatorView>()) {}

// The storyboard's scene in code: the row fills the bar, and the bar's pan
// recognizer sends its drags to the toolbar.
void PredictionsStackViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 320, 54));
  auto row = std::make_shared<HorizontalStackView>(Rect(0, 0, 320, 54));
  // The row follows the size of the root through its mask, without constraints of its own.
  row->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                          platform::ui::AutoresizingMask::flexibleHeight;
  root->addSubview(row);
  stackView = row;
  // The controller owns the recognizer, so a strong pointer in the handler would keep the
  // controller alive for good.
  std::weak_ptr<PredictionsStackViewController> weak =
      std::static_pointer_cast<PredictionsStackViewController>(sharedController());
  panGesture = std::make_shared<platform::ui::PanGestureRecognizer>();
  panGesture->addTarget(sharedController(), [weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->handlePanGesture(g);
  });
  root->addGestureRecognizer(panGesture);
  setView(root);
}

// The buttons keep their delegate weakly. Until the view has loaded, a tap on them reaches nobody.
void PredictionsStackViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto self = std::static_pointer_cast<PredictionsStackViewController>(sharedController());
  for (const auto& button :
       {currentWordButton, lastAppliedWordButton, predictionsCorrection, selectedTextCorrection,
        predictButton1, predictButton2, predictButton3})
    button->delegate = std::weak_ptr<PredictionToolbarButtonDelegate>(self);
  for (const auto& button : emojiButtons())
    button->delegate = std::weak_ptr<EmojiToolbarButtonDelegate>(self);
}

void PredictionsStackViewController::viewWillTransition(
    platform::ui::Size size,
    const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) {
  ViewController::viewWillTransition(size, coordinator);
  // Without a coordinator there is no transition to run alongside, and the row is not laid out
  // again here.
  if (!coordinator) return;
  std::weak_ptr<PredictionsStackViewController> weak =
      std::static_pointer_cast<PredictionsStackViewController>(sharedController());
  // Slot widths are worked out from the view's width, so the row is rebuilt within the transition
  // and moves with it. The content stays as it is.
  coordinator->animateAlongsideTransition(nullptr, [weak](platform::ui::TransitionCoordinator&) {
    auto self = weak.lock();
    if (!self) return;
    self->layoutButtons();
    self->view()->layoutIfNeeded();
  });
}

// MARK: Writes

bool PredictionsStackViewController::hopToMain(
    std::function<void(PredictionsStackViewController&)> write) {
  // False means the caller is on the main thread and goes on with its own write. True means the
  // write has been queued and the caller has to return; the queued call enters the same setter
  // again and passes this check.
  if (RunLoop::isMainThread()) return false;
  std::weak_ptr<PredictionsStackViewController> weak =
      std::static_pointer_cast<PredictionsStackViewController>(sharedController());
  // The write is dropped if the controller is gone by the time the main queue gets to it.
  RunLoop::main().onMainQueue([weak, write = std::move(write)] {
    if (auto self = weak.lock()) write(*self);
  });
  return true;
}

void PredictionsStackViewController::setLastAppliedTextReplacement(
    std::optional<TextReplacement> replacement) {
  if (hopToMain([replacement](auto& self) { self.setLastAppliedTextReplacement(replacement); }))
    return;
  // Compared before the move below, which takes the contents out of the argument. The other
  // setters keep the same order.
  const bool changed = !same(lastAppliedTextReplacement_, replacement);
  lastAppliedTextReplacement_ = std::move(replacement);
  if (changed) scheduleContentUpdate(kLastAppliedDelay);
}

void PredictionsStackViewController::setCorrection(std::optional<TextReplacement> correction) {
  if (hopToMain([correction](auto& self) { self.setCorrection(correction); })) return;
  const bool changed = !same(correction_, correction);
  correction_ = std::move(correction);
  // An equal value leaves a running timer alone, so repeated writes of the same correction cannot
  // put off the redraw.
  if (changed) scheduleContentUpdate(defaultContentUpdateDelay);
}

void PredictionsStackViewController::setSuggestedCorrectionForSelectedText(
    std::optional<TextReplacement> suggestion) {
  if (hopToMain(
          [suggestion](auto& self) { self.setSuggestedCorrectionForSelectedText(suggestion); }))
    return;
  const bool changed = !same(suggestedCorrectionForSelectedText_, suggestion);
  suggestedCorrectionForSelectedText_ = std::move(suggestion);
  if (changed) scheduleContentUpdate(defaultContentUpdateDelay);
}

void PredictionsStackViewController::setEmojiPredictions(
    std::optional<std::vector<TextReplacement>> emoji) {
  if (hopToMain([emoji](auto& self) { self.setEmojiPredictions(emoji); })) return;
  const bool changed = !same(emojiPredictions_, emoji);
  emojiPredictions_ = std::move(emoji);
  if (changed) scheduleContentUpdate(defaultContentUpdateDelay);
}

void PredictionsStackViewController::setPredictions(
    std::optional<std::vector<TextReplacement>> predictions, std::optional<double> delay) {
  // The delay travels along, so a write from another thread waits as long after its hop as one
  // made on the main thread.
  if (hopToMain([predictions, delay](auto& self) { self.setPredictions(predictions, delay); }))
    return;
  // The stored list may be shorter than the one last passed in, since updateContent removes
  // entries that repeat the correction. Passing the full list again then counts as a change.
  const bool changed = !same(predictions_, predictions);
  predictions_ = std::move(predictions);
  if (changed) scheduleContentUpdate(delay.value_or(defaultContentUpdateDelay));
}

void PredictionsStackViewController::setHighlightPredictionIndex(std::optional<int> index) {
  if (hopToMain([index](auto& self) { self.setHighlightPredictionIndex(index); })) return;
  highlightPredictionIndex_ = index;
  // Applied at once, without the timer: the highlight changes the look of the buttons, not their
  // content or places.
  applyHighlight();
}

// Each call cancels the timer before it, so a burst of writes ends in one redraw, timed by the
// delay of the last write. For example, writes at 0 and 0.05 s with a delay of 0.1 s redraw once,
// at 0.15 s.
void PredictionsStackViewController::scheduleContentUpdate(double delay) {
  needsContentUpdate_ = true;
  updateTimer_.invalidate();
  std::weak_ptr<PredictionsStackViewController> weak =
      std::static_pointer_cast<PredictionsStackViewController>(sharedController());
  updateTimer_ = Timer::scheduled(RunLoop::main(), delay, false, weak, [weak] {
    auto self = weak.lock();
    if (!self || !self->needsContentUpdate_) return;
    // Cleared before the redraw, so that a write made during it can set the flag again and have
    // its own update.
    self->needsContentUpdate_ = false;
    self->updateContent();
  });
}

// Lasts until the separators are next updated: updateSeparators writes their alpha afresh on a
// layout or a press.
void PredictionsStackViewController::setSecondSeparatorHidden(bool hidden, bool animated) {
  auto separator = separatorView2;
  const double alpha = hidden ? 0 : 1;
  if (animated)
    View::animate(kSecondSeparatorFade, [separator, alpha] { separator->setAlpha(alpha); });
  else
    separator->setAlpha(alpha);
}

// MARK: Redraw

void PredictionsStackViewController::updateContent() {
  // The toolbar is held weakly and may be missing; the row is then updated without it.
  auto toolbar = toolbarView.lock();
  if (toolbar) {
    // Undoes what the timer at the end of this method may have shown, so new content brings the
    // predictions back.
    if (auto info = toolbar->fullAccessInfoContainer.lock()) info->setHidden(true);
    if (auto predictionsView = toolbar->predictionsContainerView.lock())
      predictionsView->setHidden(false);
    // Settles the toolbar's layout first, as layoutButtons below reads the width of this view.
    toolbar->view()->layoutIfNeeded();
  }
  loadViewIfNeeded();

  for (const auto& button : {predictionsCorrection, selectedTextCorrection, predictButton1,
                             predictButton2, predictButton3}) {
    button->debugMode = keyboardDebugMode;
    if (auto label = button->debugLabel.lock()) label->setHidden(!keyboardDebugMode);
  }
  for (const auto& button : emojiButtons()) {
    button->debugMode = keyboardDebugMode;
    if (auto label = button->debugLabel.lock()) label->setHidden(!keyboardDebugMode);
  }

  applyHighlight();

  // Without a replacement the button keeps its old title, which does not show, because
  // layoutButtons then leaves it out of the row.
  if (lastAppliedTextReplacement_) lastAppliedWordButton->setUndo(lastAppliedTextReplacement_);

  // Stays empty when the delegate, its text proxy or the current word is missing, and the button
  // is given that too.
  std::optional<std::string> word;
  if (auto d = delegate.lock())
    if (auto proxy = d->scanningTextProxy())
      if (auto current = proxy->currentWord("")) word = current->word;
  currentWordButton->setQuotedTitle(word);

  if (suggestedCorrectionForSelectedText_)
    selectedTextCorrection->setPrediction(suggestedCorrectionForSelectedText_);

  if (correction_) {
    predictionsCorrection->setPrediction(correction_);
    if (predictions_) {
      // Compares the new text alone. With the correction "the" and the predictions "the", "then"
      // and "them", the buttons show "then", "them" and nothing. The reference stays valid, since
      // only the predictions are changed.
      const std::string& repeated = correction_->newString;
      std::erase_if(*predictions_,
                    [&](const TextReplacement& p) { return p.newString == repeated; });
    }
  }

  const auto predict = predictButtons();
  // Each button is written, also those beyond the end of the list, so no old prediction is left on
  // one.
  for (size_t i = 0; i < predict.size(); ++i) predict[i]->setPrediction(element(predictions_, i));
  const auto emoji = emojiButtons();
  for (size_t i = 0; i < emoji.size(); ++i)
    emoji[i]->setEmojiPrediction(element(emojiPredictions_, i));

  layoutButtons();

  // Each redraw starts the wait anew, so the notice about full access appears once the content has
  // been quiet for the whole delay. With full access the old timer is stopped and none follows.
  fullAccessInfoTimer_.invalidate();
  if (toolbar && !toolbar->hasFullAccess) {
    std::weak_ptr<PredictionsStackViewController> weak =
        std::static_pointer_cast<PredictionsStackViewController>(sharedController());
    fullAccessInfoTimer_ =
        Timer::scheduled(RunLoop::main(), kFullAccessInfoDelay, false, weak, [weak] {
          auto self = weak.lock();
          if (!self) return;
          if (auto t = self->toolbarView.lock()) t->showFullAccessInfo(true);
        });
  }
}

// Slots of width S hold the correction, the current word, the undo, the
// emoji group and the predictions, with 5-point separators between them.
// The row has four separators and three slots: when the correction, the
// current word and the undo take all three, the emoji get no slot rather
// than pushing the row past the bar, and a fifth separator is never asked
// for. Widths never go below 0 on a bar narrower than its separators.
void PredictionsStackViewController::layoutButtons() {
  loadViewIfNeeded();
  auto row = stackView.lock();
  if (!row) return;
  // Handed out from the front, so the separators stand in the row in their own order;
  // updateSeparators depends on that.
  std::deque<std::shared_ptr<ToolbarSeparatorView>> spare = {separatorView1, separatorView2,
                                                             separatorView3, separatorView4};
  // The views and their widths are emptied together and filled together by add, so no width stays
  // behind for a view that has left the row.
  row->arrangedSubviews.clear();
  row->preferedWidths.clear();
  auto add = [&](const std::shared_ptr<View>& v, double width) {
    row->arrangedSubviews.push_back(v);
    row->preferedWidths[v] = width;
    row->setNeedsLayout();
  };
  auto addSeparator = [&] {
    if (spare.empty()) return;
    add(spare.front(), kSeparatorWidth);
    spare.pop_front();
  };
  const double width = view()->bounds().size.width;

  // A suggestion for selected text has the row to itself: at a width of 320 it gets 288 points,
  // and no separator is placed.
  if (suggestedCorrectionForSelectedText_) {
    add(selectedTextCorrection, std::max(0.0, width - 32));
    return;
  }
  // At a width of 320 a slot is (320 − 32 − 10) / 3, about 92.7 points.
  const double slot = std::max(0.0, (width - 32 - 10) / 3);
  // Slots not yet given away. Each button placed below takes one, and the predictions get what is
  // left.
  int free = 3;
  if (correction_ && !firstPredictionRepeatsCorrection()) {
    add(predictionsCorrection, slot);
    addSeparator();
    free = 2;
  }
  if (currentWordButtonVisible) {
    add(currentWordButton, slot);
    addSeparator();
    free -= 1;
  }
  if (lastAppliedTextReplacement_) {
    add(lastAppliedWordButton, slot);
    addSeparator();
    free -= 1;
  }
  // Up to three emoji share a single slot, so five suggestions show three and cost the predictions
  // one place.
  int emoji =
      emojiPredictions_ ? static_cast<int>(std::min<size_t>(emojiPredictions_->size(), 3)) : 0;
  if (free < 1) emoji = 0;
  if (emoji > 0) free -= 1;

  // A separator is added after a prediction only if something follows it. With no correction, word
  // or undo and three emoji, two slots are left: button, separator, button, separator, and then
  // the emoji with two more separators, which uses up the four.
  [&] {
    if (free < 1) return;
    add(predictButton1, slot);
    if (!(free > 1 || emoji > 0)) return;
    addSeparator();
    if (free < 2) return;
    add(predictButton2, slot);
    if (!(free > 2 || emoji > 0)) return;
    addSeparator();
    if (free < 3) return;
    add(predictButton3, slot);
  }();

  // The slot is split evenly, about 30.9 points each for three emoji in a slot of 92.7. The check
  // avoids dividing by 0.
  const double emojiWidth = emoji > 0 ? slot / emoji : 0;
  const auto emojiViews = emojiButtons();
  for (int i = 0; i < emoji; ++i) {
    if (i > 0) addSeparator();
    add(emojiViews[static_cast<size_t>(i)], emojiWidth);
  }
  // The buttons may have changed places, so the hidden separators are worked out again, with no
  // button pressed.
  updateSeparators(nullptr);
}

bool PredictionsStackViewController::firstPredictionRepeatsCorrection() const {
  // After updateContent has removed the repeats this is false. It can be true when the row is laid
  // out while an update is still pending, as on a rotation, and then keeps the same word from
  // standing there twice.
  if (!predictions_ || predictions_->empty() || !correction_) return false;
  const TextReplacement& first = predictions_->front();
  if (first.type != TextReplacementType::localCorrection()) return false;
  // Contexts match when both are missing or both hold the same text; one missing on one side alone
  // is a difference.
  const bool sameContext = (!first.context && !correction_->context) ||
                           (first.context && correction_->context &&
                            first.context->str() == correction_->context->str());
  return sameContext && first.previousString == correction_->previousString &&
         first.newString == correction_->newString;
}

void PredictionsStackViewController::updateSeparators(const View* pressedButton) {
  std::optional<size_t> highlighted, pressed;
  const View* highlightedButton = nullptr;
  // The index comes from outside and is checked before it is used; outside 0 to 2 no button counts
  // as highlighted.
  if (highlightPredictionIndex_ && *highlightPredictionIndex_ >= 0 &&
      *highlightPredictionIndex_ < 3)
    highlightedButton = predictButtons()[static_cast<size_t>(*highlightPredictionIndex_)].get();
  if (auto row = stackView.lock()) {
    size_t position = 0;
    for (const auto& v : row->arrangedSubviews) {
      // Separators are skipped, so a position counts buttons alone: the first button is 0,
      // whatever stands between them.
      if (dynamic_cast<const ToolbarSeparatorView*>(v.get())) continue;
      if (highlightedButton && v.get() == highlightedButton) highlighted = position;
      if (pressedButton && v.get() == pressedButton) pressed = position;
      ++position;
    }
  }
  // Separator k, counted from 1, stands between positions k − 1 and k. A button at position 1
  // therefore hides separators 1 and 2, and the first button hides just separator 1.
  auto touches = [](const std::optional<size_t>& at, size_t k) {
    return at && (*at + 1 == k || *at == k);
  };
  const auto all = separators();
  for (size_t k = 1; k <= all.size(); ++k)
    all[k - 1]->setAlpha(touches(highlighted, k) || touches(pressed, k) ? 0 : 1);
}

void PredictionsStackViewController::applyHighlight() {
  const auto buttons = predictButtons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    // No index is a state of its own: the buttons get no value rather than false. With an index of
    // 1 the second button gets true and the others false; a negative index turns into a huge
    // number and matches none.
    if (!highlightPredictionIndex_)
      buttons[i]->highlighted = std::nullopt;
    else
      buttons[i]->highlighted = static_cast<size_t>(*highlightPredictionIndex_) == i;
    buttons[i]->updateHighlight(std::nullopt);
  }
}

// MARK: Taps and drags

void PredictionsStackViewController::predictionToolbarButtonTapped(
    PredictionToolbarButton& button) {
  // The new data is already stored while the buttons still show the old. A tap now would apply
  // something other than what the user sees.
  if (needsContentUpdate_) return;
  if (auto d = delegate.lock()) {
    if (&button == lastAppliedWordButton.get()) {
      if (lastAppliedTextReplacement_) d->revertPrediction(*lastAppliedTextReplacement_);
    } else if (&button == currentWordButton.get()) {
      d->keepPredictedWord();
    } else if (&button == predictionsCorrection.get()) {
      if (correction_) d->applyPrediction(*correction_);
    } else if (&button == selectedTextCorrection.get()) {
      if (suggestedCorrectionForSelectedText_)
        d->applyPrediction(*suggestedCorrectionForSelectedText_);
    } else {
      // Button i was filled from prediction i, so its place leads back to the data. The prediction
      // is a copy, which stays valid if the delegate changes the list while applying it.
      const auto buttons = predictButtons();
      for (size_t i = 0; i < buttons.size(); ++i)
        if (&button == buttons[i].get())
          if (auto p = element(predictions_, i)) d->applyPrediction(*p);
    }
  }
  // Comes last, because the undo branch still needs the value. It runs for each accepted tap, with
  // or without a delegate, and takes the undo out of the row at the next redraw.
  setLastAppliedTextReplacement(std::nullopt);
}

void PredictionsStackViewController::emojiToolbarButtonTapped(EmojiToolbarButton& button) {
  // Taps on emoji wait for a pending redraw for the same reason as those on predictions.
  if (needsContentUpdate_) return;
  if (auto d = delegate.lock()) {
    const auto buttons = emojiButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (&button == buttons[i].get())
        if (auto e = element(emojiPredictions_, i)) {
          // The usage is recorded first, then the emoji goes the same way as a word prediction.
          d->recordEmojiUsage(e->newString);
          d->applyPrediction(*e);
        }
  }
  setLastAppliedTextReplacement(std::nullopt);
}

void PredictionsStackViewController::predictionToolbarButtonHighlightChanged(
    PredictionToolbarButton* button) {
  // A null button means that none is pressed, which brings back the separators not hidden by the
  // highlight.
  updateSeparators(button);
}

void PredictionsStackViewController::emojiToolbarButtonHighlightChanged(
    EmojiToolbarButton* button) {
  updateSeparators(button);
}

float PredictionsStackViewController::dragProgress(double translationX, double width) {
  // Written as a negation so that a width that is not a number ends here too, along with 0 and
  // negative widths.
  if (!(width > 0)) return 0;
  // A drag to the left counts as forward: −80 points on a width of 320 give 0.25. A drag to the
  // right comes out negative and is clamped to 0.
  const float progress = static_cast<float>(-translationX) / static_cast<float>(width);
  // Needed before the clamp, which would let a value that is not a number through.
  if (!std::isfinite(progress)) return 0;
  return std::clamp(progress, 0.0f, 1.0f);
}

// Without a toolbar there is nothing to expand, and the drag is ignored.
void PredictionsStackViewController::handlePanGesture(GestureRecognizer& gesture) {
  auto toolbar = toolbarView.lock();
  if (!toolbar) return;
  auto* pan = dynamic_cast<platform::ui::PanGestureRecognizer*>(&gesture);
  if (!pan) return;
  const View* own = view().get();
  const double tx = pan->translation(own).x;
  switch (gesture.state()) {
    case GestureRecognizerState::began:
    case GestureRecognizerState::changed:
      toolbar->updateExpansion(dragProgress(tx, own->bounds().size.width));
      break;
    case GestureRecognizerState::ended:
      // The end passes the distance in points instead of a share of the width. Its sign is turned
      // so that left is positive, while the velocity keeps its own sign.
      toolbar->finishExpansion(-tx, pan->velocity(own).x);
      break;
    // An interrupted drag is called off, so the toolbar is not left halfway with no further event
    // to come.
    case GestureRecognizerState::cancelled:
    case GestureRecognizerState::failed:
      toolbar->cancelExpansion();
      break;
    default:
      break;
  }
}

void registerPredictionsStackStoryboard() {
  // The nibs are registered along with the scene, because the controller loads its buttons and
  // separators from them as soon as the storyboard makes it.
  registerToolbarButtonNibs();
  registerToolbarSeparatorNib();
  platform::ui::Storyboard::registerStoryboard(
      PredictionsStackViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<PredictionsStackViewController>();
      });
}

}  // namespace stilora
