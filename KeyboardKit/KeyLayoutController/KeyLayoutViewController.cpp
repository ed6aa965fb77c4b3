/*
 * Turns the touches that a key view reports into keyboard events for a delegate, and keeps the
 * shift condition, the layout on show, the popups and the key repeat. A tap arrives at keyTapped
 * and goes to one handler per kind of key; a long press arrives at keyLongPressChanged and starts
 * backspace repetition, cursor movement or the options popup, and the last two then follow
 * trackedTouchMoved and trackedTouchEnded. Changes of layout or condition go through relayoutView,
 * which does its view work on the main queue. That work needs the controller to be owned by a
 * shared_ptr.
 */
#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"

#include <cmath>
#include <vector>

#include "FoundationKit/Dispatch/DispatchQueue.h"
#include "KeyboardKit/KeyLayouts/CharKeyLayout.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/Keys/ConfigureKey.h"
#include "SharedAppKit/Extensions/ViewExtensions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"

namespace keyboardkit {

using namespace platform::ui;
using foundationkit::DispatchQueue;

namespace {

std::shared_ptr<KeyHighlightView> loadHighlightView() {
  registerKeyPopupNibs();
  return KeyHighlightView::loadFromXib(keyboardResources());
}

std::shared_ptr<KeyOptionsView> loadOptionsView() {
  registerKeyPopupNibs();
  return KeyOptionsView::loadFromXib(keyboardResources());
}

// Rounds halves away from zero, as the step rules want.
int64_t roundAway(double value) { return static_cast<int64_t>(std::round(value)); }

// Not fully transparent: a clear background would let touches fall through.
Color hitTestableBackground() { return Color::white(0.5, 0.001); }

}  // namespace

KeyLayoutViewController::KeyLayoutViewController()
    : keyLayoutView_(std::make_shared<KeyLayoutView>()),
      keyHighlightView_(loadHighlightView()),
      keyOptionsView_(loadOptionsView()),
      fakeSwitchButton_(std::make_shared<Button>(Button::ButtonType::custom)) {}

KeyLayoutViewController::~KeyLayoutViewController() = default;

// Layouts and condition ------------------------------------------------------

void KeyLayoutViewController::setKeyLayout(std::shared_ptr<KeyLayout> layout) {
  keyLayout_ = std::move(layout);
  relayoutView(true);
}

void KeyLayoutViewController::setNumbersLayout(std::shared_ptr<KeyLayout> layout) {
  numbersLayout_ = std::move(layout);
  relayoutView(true);
}

void KeyLayoutViewController::setSymbolsLayout(std::shared_ptr<KeyLayout> layout) {
  symbolsLayout_ = std::move(layout);
  relayoutView(true);
}

void KeyLayoutViewController::setShiftCondition(ShiftCondition condition) {
  shiftCondition_ = condition;
  relayoutView(true);
}

void KeyLayoutViewController::setKeyboardDisabled(bool disabled) {
  // Repeating the current value must not start the animation again or configure the keys anew.
  if (keyboardDisabled_ == disabled) return;
  keyboardDisabled_ = disabled;
  updateDisabledState();
}

const std::map<std::string, double>& KeyLayoutViewController::tapAreaAdjustments() const {
  return keyLayoutView_->tapAreaAdjustments;
}

void KeyLayoutViewController::setTapAreaAdjustments(std::map<std::string, double> adjustments) {
  keyLayoutView_->tapAreaAdjustments = std::move(adjustments);
  if (keyLayoutView_->visualizeKeyAdjustments) keyLayoutView_->setNeedsLayout();
}

bool KeyLayoutViewController::visualizeKeyAdjustments() const {
  return keyLayoutView_->visualizeKeyAdjustments;
}

void KeyLayoutViewController::setVisualizeKeyAdjustments(bool visualize) {
  keyLayoutView_->visualizeKeyAdjustments = visualize;
  keyLayoutView_->setNeedsLayout();
}

std::optional<bool> KeyLayoutViewController::returnKeyTypeEnabled() const {
  auto key = installedKey("return");
  if (!key) return std::nullopt;
  return key->keyEnabled;
}

void KeyLayoutViewController::setReturnKeyTypeEnabled(std::optional<bool> enabled) {
  auto key = installedKey("return");
  // The value lives on the key itself, so with no return key installed there is nothing to store
  // it in and the call has no effect.
  if (!key) return;
  // An absent value means enabled. returnKeyTypeEnabled then reads back true, since it is absent
  // only while no return key is installed.
  key->keyEnabled = enabled.value_or(true);
  key->updateAppearance();
}

std::shared_ptr<KeyLayout> KeyLayoutViewController::currentLayout() const {
  // Without a symbols or numbers layout the letters stay on show, though shiftCondition_ still
  // says symbols or numbers.
  if (shiftCondition_ == ShiftCondition::symbols && symbolsLayout_) return symbolsLayout_;
  if (shiftCondition_ == ShiftCondition::numbers && numbersLayout_) return numbersLayout_;
  return keyLayout_;
}

void KeyLayoutViewController::relayoutView(bool configureKeys) {
  if (currentLayout()) {
    // All three layouts get the condition, not just the one on show, so that none is out of date
    // when it is switched in. A layout that is null or not a CharKeyLayout fails the cast and is
    // skipped.
    for (const auto* layout : {&keyLayout_, &symbolsLayout_, &numbersLayout_})
      if (auto chars = std::dynamic_pointer_cast<CharKeyLayout>(*layout))
        chars->setShiftCondition(shiftCondition_);
  }
  // The block holds only a weak reference, so a queued relayout does not keep a closed keyboard
  // alive. For a controller not owned by a shared_ptr the reference is empty and the block does
  // nothing.
  std::weak_ptr<KeyLayoutViewController> weak =
      std::static_pointer_cast<KeyLayoutViewController>(weak_from_this().lock());
  DispatchQueue::onMainQueue([weak, configureKeys] {
    auto self = weak.lock();
    if (!self) return;
    const auto& keys = self->keyLayoutView_;
    if (configureKeys) {
      keys->needsKeysConfiguration = true;
      keys->setNeedsLayout();
    }
    // Both cached values are dropped before the layout pass, so that rectangles of the former
    // layout are not reused. The switch button comes last, as it copies its frame from keyRects.
    keys->layoutSize.reset();
    keys->keyRects.reset();
    keys->setNeedsLayout();
    keys->layoutIfNeeded();
    self->positionSwitchButton();
  });
}

void KeyLayoutViewController::updateDisabledState() {
  View::animate(kDisabledAnimationDuration, 0, AnimationOptions::allowUserInteraction,
                [this] { applyDisabledStateToAllKeys(); });
}

void KeyLayoutViewController::updateLastSpaceTap() {
  lastSpaceTap_ = platform::dispatch::Clock::current().now();
}

void KeyLayoutViewController::applyDisabledStateToAllKeys() {
  for (const auto& [identifier, key] : keyLayoutView_->installedKeys) {
    // Disabling blanks each title, and the enabled branch of applyDisabledState only restores the
    // alpha, so a key that is enabled again also has to be configured again.
    applyDisabledState(*key);
    // The letters layout dresses the keys whatever the condition.
    if (!keyboardDisabled_ && keyLayout_) configure(*keyLayout_, *key);
  }
}

// Lifecycle ------------------------------------------------------------------

void KeyLayoutViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  auto own = view();
  keyLayoutView_->setFrame(own->bounds());
  // The aliasing constructor shares the controller's existing ownership and points at its
  // KeyLayoutViewDelegate base. A fresh shared_ptr made from this would be a second owner and
  // destroy the controller twice.
  keyLayoutView_->delegate = std::shared_ptr<KeyLayoutViewDelegate>(
      weak_from_this().lock(), static_cast<KeyLayoutViewDelegate*>(this));
  keyLayoutView_->layoutSize.reset();
  keyLayoutView_->keyRects.reset();
  std::weak_ptr<KeyLayoutView> keys = keyLayoutView_;
  DispatchQueue::onMainQueue([keys] {
    if (auto view = keys.lock()) {
      view->setNeedsLayout();
      view->layoutIfNeeded();
    }
  });
  own->addSubview(keyLayoutView_);

  std::weak_ptr<void> target = weak_from_this();
  fakeSwitchButton_->addTarget(
      target, "handleSwitchKeyTouchDown",
      [this](Control&, const Event*) { handleSwitchKeyTouchDown(); }, ControlEvents::touchDown);
  fakeSwitchButton_->addTarget(
      target, "handleSwitchKeyTouchUp",
      [this](Control&, const Event*) { handleSwitchKeyTouchUp(); },
      ControlEvents::touchUpInside | ControlEvents::touchUpOutside);
  // Added after keyLayoutView_, so it lies above it and takes the touches on the switch key. Its
  // two handlers pass the pressed look on to the key underneath.
  own->addSubview(fakeSwitchButton_);
  fakeSwitchButton_->setBackgroundColor(hitTestableBackground());
  keyLayoutView_->setBackgroundColor(hitTestableBackground());
}

void KeyLayoutViewController::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  keyLayoutView_->setFrame(view()->bounds());
  positionSwitchButton();
}

void KeyLayoutViewController::didMove(ViewController* parent) {
  ViewController::didMove(parent);
  disableSystemGestureDelays();
}

void KeyLayoutViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  // Run again on appearance because the walk covers only the superviews that exist at the time,
  // and the view may have come into a window since didMove.
  disableSystemGestureDelays();
}

void KeyLayoutViewController::disableSystemGestureDelays() {
  auto own = viewIfLoaded();
  if (!own) return;
  // Collected afresh each time, so that recognizers added since are caught.
  // The walk up ends at the window, whose own recognizers (the system's edge
  // gesture among them) are disabled with the rest.
  std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
  for (View* view = own.get(); view; view = view->superviewRaw())
    recognizers.insert(recognizers.end(), view->gestureRecognizers().begin(),
                       view->gestureRecognizers().end());
  for (const auto& recognizer : recognizers) {
    recognizer->delaysTouchesBegan = false;
    recognizer->delaysTouchesEnded = false;
    recognizer->cancelsTouchesInView = false;
    recognizer->setEnabled(false);
  }
}

void KeyLayoutViewController::positionSwitchButton() {
  // Stays empty when there are no rectangles yet or the layout has no switch key, which leaves the
  // button no area to catch touches.
  Rect frame;
  if (keyLayoutView_->keyRects) {
    if (auto rect = keyLayoutView_->keyRects->find("switch");
        rect != keyLayoutView_->keyRects->end())
      frame = rect->second;
  }
  fakeSwitchButton_->setFrame(frame);
}

// Key-layout view reports ----------------------------------------------------

std::optional<KeyRects> KeyLayoutViewController::keyRectsForSize(Size size) {
  auto layout = currentLayout();
  if (!layout) return std::nullopt;
  auto own = viewIfLoaded();
  return layout->keyRects(size, own ? own->window() : nullptr);
}

void KeyLayoutViewController::keysDidLayout() { positionSwitchButton(); }

void KeyLayoutViewController::configureKey(KeyboardKey& key) {
  if (keyLayout_) configure(*keyLayout_, key);
}

void KeyLayoutViewController::applyDisabledState(KeyboardKey& key) {
  if (keyboardDisabled_) {
    key.setAlpha(0.5);
    key.setTitle(std::string());
    key.setNeedsLayout();
  } else {
    key.setAlpha(1);
  }
}

void KeyLayoutViewController::setKeyHighlighted(KeyLayoutView& view, bool highlighted,
                                                const std::string& identifier) {
  auto found = view.installedKeys.find(identifier);
  std::shared_ptr<KeyboardKey> key = found == view.installedKeys.end() ? nullptr : found->second;
  if (!highlighted) {
    // The bubble stays up for kHighlightHideDelay after the release. The timer is set before the
    // key is checked, so the bubble also goes away when its key is no longer installed.
    std::weak_ptr<KeyHighlightView> bubble = keyHighlightView_;
    keyHighlightViewTimer_ = platform::dispatch::Timer::scheduled(
        platform::dispatch::RunLoop::main(), kHighlightHideDelay, false, bubble, [bubble] {
          if (auto shown = bubble.lock()) shown->setHidden(true);
        });
    if (!key) return;
    key->state = KeyboardKey::State::regular;
    key->updateAppearance();
    return;
  }
  if (!key) {
    keyHighlightViewTimer_.invalidate();
    return;
  }
  key->state = KeyboardKey::State::pressed;
  key->updateAppearance();
  auto layout = currentLayout();
  if (layout && layout->showKeyHighlight(identifier)) {
    installKeyHighlightView();
    keyHighlightView_->presentPreview(key->title(), keyFrameInOwnView(*key),
                                      keyFrameInOwnView(*keyLayoutView_));
    keyHighlightView_->setHidden(false);
    // Stops the hide still pending from the previous key. If B is pressed before the delay after A
    // has run out, the shared bubble already shows B, and A's timer would hide it.
    keyHighlightViewTimer_.invalidate();
  }
  if (hapticFeedback) typeFeedbackGenerator.selectionChanged();
}

void KeyLayoutViewController::keyLongPressChanged(const std::string& identifier, bool began) {
  if (auto receiver = owner()) receiver->playKeyClick();
  if (identifier == "backspace") {
    setBackspaceRepeating(began);
  } else if (identifier == "space") {
    if (began) {
      beginSpaceMovement();
    } else if (spaceMovementActive_) {
      // Only a cancelled touch ends a movement this way: the keys come back
      // and the cursor stays where the last step put it.
      endSpaceMovement();
    }
  } else if (began) {
    showKeyOptions(identifier);
  } else if (optionsVisible()) {
    // A cancelled touch chooses nothing.
    keyOptionsView_->setHidden(true);
  }
}

void KeyLayoutViewController::keyTapped(const std::string& identifier, bool bySwipe) {
  auto key = installedKey(identifier);
  // A disabled or missing key does nothing at all, not even the click. A return key switched off
  // by setReturnKeyTypeEnabled is stopped here.
  if (!key || !key->keyEnabled) return;
  if (auto receiver = owner()) receiver->playKeyClick();
  if (identifier == "backspace") {
    handleBackspace();
  } else if (identifier == "shift") {
    handleShift(bySwipe);
  } else if (identifier == "emoji") {
    handleEmoji();
  } else if (identifier == "return") {
    handleReturn();
  } else if (identifier == "symbols") {
    handleSymbols();
  } else if (identifier == "switch") {
    handleSwitch();
  } else if (identifier == "space") {
    handleSpace();
  } else {
    // An identifier that reaches this branch is itself the text to insert, such as "a" or "5";
    // only "fullstop" needs translating.
    handleCharacter(identifier == "fullstop" ? "." : identifier);
  }
}

void KeyLayoutViewController::trackedTouchMoved(double dx, double dy) {
  if (spaceMovementActive_) applySpaceMovement(dx, dy);
  if (optionsVisible()) {
    keyOptionsView_->highlightOffset = dx;
    keyOptionsView_->updateHighlight();
  }
}

void KeyLayoutViewController::trackedTouchEnded(double dx, double dy) {
  if (spaceMovementActive_) {
    // The last stretch is applied first, so that movement since the previous event still counts
    // before the keys come back.
    applySpaceMovement(dx, dy);
    endSpaceMovement();
  }
  if (optionsVisible()) commitSelectedOption();
}

void KeyLayoutViewController::swipeActionEnded(const std::string& identifier) {
  // Brings the condition back after a swipe. On the shift key, keyTapped has turned numbers into
  // symbols or regular into shift, and the end returns to numbers or regular. On the symbols key,
  // regular has become numbers and returns to regular. In shift or caps the symbols key changes
  // nothing here. The delegate gets no report of this change.
  const ShiftCondition c = shiftCondition_;
  if (identifier == "shift") {
    changeCondition(c == ShiftCondition::symbols ? ShiftCondition::numbers
                                                 : ShiftCondition::regular);
  } else if (identifier == "symbols") {
    if (c == ShiftCondition::regular || c == ShiftCondition::symbols)
      changeCondition(ShiftCondition::numbers);
    else if (c == ShiftCondition::numbers)
      changeCondition(ShiftCondition::regular);
  }
}

bool KeyLayoutViewController::shouldLongPress(const std::string& identifier) {
  if (identifier == "backspace" || identifier == "space") return true;
  // Other keys take a long press only if the layout on show has options for them, which is also
  // what showKeyOptions needs to open the popup.
  auto layout = currentLayout();
  if (!layout) return false;
  auto options = layout->options(identifier);
  return options && !options->empty();
}

void KeyLayoutViewController::showTouches(const TouchSet& touches) {
  // Only new dots depend on displayTouches. moveTouches and hideTouches work from touchViews_, so
  // dots already up still go away after the setting is turned off.
  if (!displayTouches) return;
  auto own = view();
  for (const auto& touch : touches) {
    auto dot = std::make_shared<View>();
    dot->setBackgroundColor(Color::red());
    sharedappkit::roundSmoothCorners(dot, true, allCorners, touchPointSize * 0.5);
    const Point at = touch->location(own.get());
    dot->setFrame(
        {at.x - touchPointSize / 2, at.y - touchPointSize / 2, touchPointSize, touchPointSize});
    own->addSubview(dot);
    // A touch reported twice gets a new dot. The old one must leave the view before the map entry
    // is overwritten, as hideTouches finds dots only through touchViews_.
    if (auto old = touchViews_.find(touch.get()); old != touchViews_.end())
      old->second->removeFromSuperview();
    touchViews_[touch.get()] = dot;
  }
}

void KeyLayoutViewController::moveTouches(const TouchSet& touches) {
  auto own = viewIfLoaded();
  for (const auto& touch : touches) {
    auto dot = touchViews_.find(touch.get());
    if (dot == touchViews_.end() || !own) continue;
    const Point at = touch->location(own.get());
    Rect frame = dot->second->frame();
    dot->second->setFrame(
        {at.x - frame.width() / 2, at.y - frame.height() / 2, frame.width(), frame.height()});
  }
}

void KeyLayoutViewController::hideTouches(const TouchSet& touches) {
  for (const auto& touch : touches) {
    auto dot = touchViews_.find(touch.get());
    if (dot == touchViews_.end()) continue;
    dot->second->removeFromSuperview();
    touchViews_.erase(dot);
  }
}

// Popups ---------------------------------------------------------------------

void KeyLayoutViewController::installKeyHighlightView() {
  // Installed once and then reused, hidden until setKeyHighlighted has filled it. With interaction
  // off, it lets touches through to the keys beneath.
  if (!characterPreview || keyHighlightView_->superviewRaw()) return;
  keyHighlightView_->setHidden(true);
  keyHighlightView_->setUserInteractionEnabled(false);
  auto own = view();
  own->addSubview(keyHighlightView_);
  for (const auto& [touch, dot] : touchViews_) own->bringSubviewToFront(dot.get());
}

bool KeyLayoutViewController::optionsVisible() const {
  // Both checks are needed: the popup has no superview until its first use, and after that it
  // stays in the view and is only hidden.
  return keyOptionsView_->superviewRaw() && !keyOptionsView_->isHidden();
}

void KeyLayoutViewController::showKeyOptions(const std::string& identifier) {
  auto layout = currentLayout();
  if (!layout) return;
  auto options = layout->options(identifier);
  auto key = installedKey(identifier);
  if (!options || options->empty() || !key) return;
  auto own = view();
  if (!keyOptionsView_->superviewRaw()) {
    keyOptionsView_->setHidden(true);
    keyOptionsView_->setUserInteractionEnabled(false);
    own->addSubview(keyOptionsView_);
  }
  keyOptionsView_->presentOptions(*options, key->title().value_or(""), shiftCondition_,
                                  keyFrameInOwnView(*key), keyFrameInOwnView(*keyLayoutView_));
  keyOptionsView_->setHidden(false);
  if (hapticFeedback) SelectionFeedbackGenerator().selectionChanged();
  // From here the finger moves the highlight: trackedTouchMoved feeds its horizontal offset to the
  // popup, and trackedTouchEnded commits the choice.
  enterFreeMovement();
}

void KeyLayoutViewController::commitSelectedOption() {
  if (optionsVisible()) {
    const int64_t index = keyOptionsView_->selectedIndex();
    const auto& options = keyOptionsView_->options;
    // An index outside the options inserts nothing, and the popup closes all the same. The option
    // goes out as the popup holds it, without the case mapping of handleCharacter.
    if (index >= 0 && index < int64_t(options.size())) {
      if (auto receiver = owner()) receiver->insertKeyText(*this, options[size_t(index)]);
    }
  }
  keyOptionsView_->setHidden(true);
}

// Free movement --------------------------------------------------------------

void KeyLayoutViewController::enterFreeMovement() {
  keyLayoutView_->isTrackingMovement = true;
  // Movement is counted from where the finger is now, so the distance covered before the long
  // press does not move the cursor or the highlight.
  keyLayoutView_->trackingMovementOrigin = keyLayoutView_->lastMovementPosition;
  keyLayoutView_->setCurrentKey(std::nullopt);
}

void KeyLayoutViewController::beginSpaceMovement() {
  spaceMovementActive_ = true;
  setKeyboardDisabled(true);
  if (hapticFeedback) SelectionFeedbackGenerator().selectionChanged();
  enterFreeMovement();
}

void KeyLayoutViewController::endSpaceMovement() {
  spaceMovementActive_ = false;
  setKeyboardDisabled(false);
}

void KeyLayoutViewController::applySpaceMovement(double dx, double dy) {
  // A NaN or an infinity cannot be rounded to an int64_t, so such an offset is dropped.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const int64_t across = roundAway(dx / kSpaceStepWidth);
  const int64_t down = roundAway(dy / kSpaceStepHeight);
  // A vertical step counts as 20 horizontal ones: 2.4 step widths right and one step height up
  // give 2 - 20 = -18. Rounding goes to the nearest step, so 1.6 widths already count as 2 and
  // leave -0.4 for the next event.
  const int64_t steps = across + down * 20;
  if (steps == 0) return;
  if (auto receiver = owner()) receiver->spaceBarMovedCursor(*this, steps);
  // The origin moves by exactly what was consumed, so that the remainder
  // counts at the next event and the cursor never runs ahead of the finger.
  auto& origin = keyLayoutView_->trackingMovementOrigin;
  if (origin) {
    origin->x += double(across) * kSpaceStepWidth;
    origin->y += double(down) * kSpaceStepHeight;
  }
}

// Backspace repeat -----------------------------------------------------------

void KeyLayoutViewController::setBackspaceRepeating(bool repeating) {
  if (repeating) {
    // The count starts over with each press, and the first repeat comes after one full
    // kBackspaceRepeatInterval, not at once.
    backspaceCount_ = 0;
    scheduleBackspaceTimer(kBackspaceRepeatInterval);
    setKeyState("backspace", KeyboardKey::State::pressed);
  } else {
    backspaceTimer_.invalidate();
    backspaceTimer_ = {};
    setKeyState("backspace", KeyboardKey::State::regular);
  }
}

void KeyLayoutViewController::scheduleBackspaceTimer(double interval) {
  // One-shot timers are chained in place of a repeating one, as the interval changes with
  // acceleration. The old timer is stopped first, so at most one is pending.
  backspaceTimer_.invalidate();
  std::weak_ptr<KeyLayoutViewController> weak =
      std::static_pointer_cast<KeyLayoutViewController>(weak_from_this().lock());
  backspaceTimer_ = platform::dispatch::Timer::scheduled(platform::dispatch::RunLoop::main(),
                                                         interval, false, weak, [weak] {
                                                           if (auto self = weak.lock())
                                                             self->fireBackspaceTimer();
                                                         });
}

void KeyLayoutViewController::fireBackspaceTimer() {
  backspaceTimer_.invalidate();
  ++backspaceCount_;
  // The first kBackspaceAccelerationCount repeats are plain. The one after them is the first to be
  // reported as accelerated, and kBackspaceAcceleratedInterval applies from then on.
  const bool accelerated = backspaceCount_ > kBackspaceAccelerationCount;
  if (auto receiver = owner()) receiver->backspaceKeyTapped(*this, accelerated);
  scheduleBackspaceTimer(accelerated ? kBackspaceAcceleratedInterval : kBackspaceRepeatInterval);
}

// Switch button --------------------------------------------------------------

void KeyLayoutViewController::handleSwitchKeyTouchDown() {
  setKeyState("switch", KeyboardKey::State::pressed);
}

void KeyLayoutViewController::handleSwitchKeyTouchUp() {
  setKeyState("switch", KeyboardKey::State::regular);
}

// Key handlers ---------------------------------------------------------------

bool KeyLayoutViewController::within(const std::optional<double>& time, double interval) const {
  // Without an earlier tap the answer is false, and a tap exactly interval seconds later is
  // already too late.
  return time && platform::dispatch::Clock::current().now() - *time < interval;
}

void KeyLayoutViewController::changeCondition(ShiftCondition condition) {
  shiftCondition_ = condition;
  relayoutView(true);
}

void KeyLayoutViewController::clearTapClocks() {
  // The handlers of keys other than shift and space call this, so a different key between two taps
  // keeps them from counting as a double tap.
  lastShiftTap_.reset();
  lastSpaceTap_.reset();
}

void KeyLayoutViewController::handleBackspace() {
  clearTapClocks();
  if (auto receiver = owner()) receiver->backspaceKeyTapped(*this, false);
}

void KeyLayoutViewController::handleShift(bool bySwipe) {
  // Only the space clock is cleared. The shift clock is still needed for the next line and is set
  // anew once the condition has changed.
  lastSpaceTap_.reset();
  const bool doubleTap = within(lastShiftTap_, kShiftDoubleTapInterval) && enableCapsLock;
  ShiftCondition next = shiftCondition_;
  // From regular a tap gives shift and a second quick one caps, while a slow second one goes back
  // to regular. lastShiftTap_ is renewed by every tap, so a third quick tap stays in caps. A swipe
  // ignores the double tap. In numbers and symbols the key swaps those two.
  switch (shiftCondition_) {
    case ShiftCondition::regular:
      next = bySwipe ? ShiftCondition::shift
                     : (doubleTap ? ShiftCondition::caps : ShiftCondition::shift);
      break;
    case ShiftCondition::shift:
      next = bySwipe ? ShiftCondition::shift
                     : (doubleTap ? ShiftCondition::caps : ShiftCondition::regular);
      break;
    case ShiftCondition::caps:
      next = bySwipe ? ShiftCondition::caps
                     : (doubleTap ? ShiftCondition::caps : ShiftCondition::regular);
      break;
    case ShiftCondition::numbers:
      next = ShiftCondition::symbols;
      break;
    case ShiftCondition::symbols:
      next = ShiftCondition::numbers;
      break;
  }
  changeCondition(next);
  lastShiftTap_ = platform::dispatch::Clock::current().now();
  if (auto receiver = owner()) receiver->shiftKeyTapped(*this, doubleTap);
}

void KeyLayoutViewController::handleEmoji() {
  clearTapClocks();
  if (auto receiver = owner()) receiver->emojiKeyTapped(*this);
}

void KeyLayoutViewController::handleReturn() {
  clearTapClocks();
  if (auto receiver = owner()) receiver->returnKeyTapped(*this);
}

void KeyLayoutViewController::handleSymbols() {
  clearTapClocks();
  // Both numbers and symbols lead back to regular; from regular, shift or caps the key opens the
  // numbers.
  changeCondition(shiftCondition_ == ShiftCondition::numbers ||
                          shiftCondition_ == ShiftCondition::symbols
                      ? ShiftCondition::regular
                      : ShiftCondition::numbers);
  if (auto receiver = owner()) receiver->symbolsKeyTapped(*this);
}

void KeyLayoutViewController::handleSwitch() {
  clearTapClocks();
  if (auto receiver = owner()) receiver->switchKeyTapped(*this);
}

void KeyLayoutViewController::handleSpace() {
  lastShiftTap_.reset();
  // Worked out before lastSpaceTap_ is renewed below, or every space would count as a double tap.
  // updateLastSpaceTap starts the same clock without a tap.
  const bool doubleTap = within(lastSpaceTap_, kSpaceDoubleTapInterval) && fullStopShortcut;
  if (auto receiver = owner()) receiver->spaceKeyTapped(*this, doubleTap);
  lastSpaceTap_ = platform::dispatch::Clock::current().now();
}

void KeyLayoutViewController::handleCharacter(const std::string& text) {
  clearTapClocks();
  std::string language = "en";
  // The language comes from the letters layout even while numbers or symbols are on show; a layout
  // of another kind falls back to "en". Case mapping depends on it: in Turkish, i has a dotted
  // capital.
  if (auto phone = std::dynamic_pointer_cast<PhoneCharLayouter>(keyLayout_))
    language = phone->language();
  std::string typed;
  // The case follows the condition and not the identifier, so "A" and "a" both type "a" in
  // regular. In numbers and symbols the text is passed on unchanged.
  switch (shiftCondition_) {
    case ShiftCondition::shift:
    case ShiftCondition::caps:
      typed = platform::text::uppercased(text, language);
      break;
    case ShiftCondition::numbers:
    case ShiftCondition::symbols:
      typed = text;
      break;
    case ShiftCondition::regular:
      typed = platform::text::lowercased(text, language);
      break;
  }
  // shiftCondition_ is left as it is: going back from shift to regular after a letter is not done
  // here.
  if (auto receiver = owner()) receiver->insertKeyText(*this, typed);
}

// Helpers --------------------------------------------------------------------

std::shared_ptr<KeyboardKey> KeyLayoutViewController::installedKey(
    const std::string& identifier) const {
  auto found = keyLayoutView_->installedKeys.find(identifier);
  return found == keyLayoutView_->installedKeys.end() ? nullptr : found->second;
}

void KeyLayoutViewController::setKeyState(const std::string& identifier, KeyboardKey::State state) {
  auto key = installedKey(identifier);
  if (!key) return;
  key->state = state;
  key->updateAppearance();
}

Rect KeyLayoutViewController::keyFrameInOwnView(const View& key) const {
  auto own = viewIfLoaded();
  const View* parent = key.superviewRaw();
  // A frame is in the coordinates of the superview, so the conversion starts from parent. Without
  // a loaded view or a superview the frame is returned unconverted.
  if (!own || !parent) return key.frame();
  return parent->convertRectToView(key.frame(), own.get());
}

}  // namespace keyboardkit
