#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KeyboardKit/KeyLayouts/KeyLayout.h"
#include "KeyboardKit/KeyLayouts/ShiftCondition.h"
#include "KeyboardKit/Keys/KeyLayoutView.h"
#include "KeyboardKit/Popups/KeyPopups.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Context.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"

namespace keyboardkit {

class KeyLayoutViewController;

// What a key does to the text, reported to the keyboard that owns the
// controller (held weakly). Called on the main thread.
class KeyLayoutViewControllerDelegate {
 public:
  virtual ~KeyLayoutViewControllerDelegate() = default;
  // After every shift action, once the new condition is shown.
  virtual void shiftKeyTapped(KeyLayoutViewController& controller, bool doubleTap) = 0;
  virtual void returnKeyTapped(KeyLayoutViewController& controller) = 0;
  virtual void emojiKeyTapped(KeyLayoutViewController& controller) = 0;
  // After the switch between letters and numbers (the height may differ).
  virtual void symbolsKeyTapped(KeyLayoutViewController& controller) = 0;
  virtual void switchKeyTapped(KeyLayoutViewController& controller) = 0;
  // doubleTap asks for the full-stop shortcut.
  virtual void spaceKeyTapped(KeyLayoutViewController& controller, bool doubleTap) = 0;
  // accelerated: delete a word's worth (after more than 10 repeats).
  virtual void backspaceKeyTapped(KeyLayoutViewController& controller, bool accelerated) = 0;
  // Move the cursor by `offset` characters.
  virtual void spaceBarMovedCursor(KeyLayoutViewController& controller, int64_t offset) = 0;
  virtual void insertKeyText(KeyLayoutViewController& controller, const std::string& text) = 0;
  virtual void playKeyClick() = 0;
};

// The keyboard proper: owns the key-layout view, turns its key events into
// shift and caps lock, numbers and symbols, double-space detection,
// backspace repeat, space-bar cursor movement, the preview bubble and the
// options popup, and reports what each key means to its delegate. It never
// touches text itself and logs nothing that is typed.
//
// Made with `std::make_shared`; the view loads on first use.
class KeyLayoutViewController : public platform::ui::ViewController, public KeyLayoutViewDelegate {
 public:
  static constexpr double kHighlightHideDelay = 0.05;
  static constexpr double kShiftDoubleTapInterval = 0.3;
  static constexpr double kSpaceDoubleTapInterval = 0.5;
  static constexpr double kBackspaceRepeatInterval = 0.1;
  static constexpr double kBackspaceAcceleratedInterval = 0.2;
  static constexpr int kBackspaceAccelerationCount = 10;
  static constexpr double kSpaceStepWidth = 20;   // points across per character
  static constexpr double kSpaceStepHeight = 35;  // points up or down per 20 characters
  static constexpr double kDisabledAnimationDuration = 0.25;

  KeyLayoutViewController();
  ~KeyLayoutViewController() override;
  std::string className() const override { return "KeyLayoutViewController"; }

  std::weak_ptr<KeyLayoutViewControllerDelegate> delegate;

  const std::shared_ptr<KeyLayoutView>& keyLayoutView() const { return keyLayoutView_; }
  const std::shared_ptr<KeyHighlightView>& keyHighlightView() const { return keyHighlightView_; }
  const std::shared_ptr<KeyOptionsView>& keyOptionsView() const { return keyOptionsView_; }

  // Settings, read at the moment they matter.
  bool displayTouches = false;
  const double touchPointSize = 4.0;
  bool enableCapsLock = true;
  bool fullStopShortcut = true;
  bool characterPreview = true;
  bool hapticFeedback = false;

  // Transparent, kept over the "switch" key; the owner adds the system's
  // input-mode switching to it.
  const std::shared_ptr<platform::ui::Button>& fakeSwitchButton() const {
    return fakeSwitchButton_;
  }
  platform::ui::SelectionFeedbackGenerator typeFeedbackGenerator;

  // Each store relays the keys out and configures them again.
  const std::shared_ptr<KeyLayout>& keyLayout() const { return keyLayout_; }
  void setKeyLayout(std::shared_ptr<KeyLayout> layout);
  const std::shared_ptr<KeyLayout>& numbersLayout() const { return numbersLayout_; }
  void setNumbersLayout(std::shared_ptr<KeyLayout> layout);
  const std::shared_ptr<KeyLayout>& symbolsLayout() const { return symbolsLayout_; }
  void setSymbolsLayout(std::shared_ptr<KeyLayout> layout);
  // Every store relays out, even of the same value. The owner takes `shift`
  // back to `regular` after a character; this controller does not.
  ShiftCondition shiftCondition() const { return shiftCondition_; }
  void setShiftCondition(ShiftCondition condition);
  // Dims and blanks every key; a change animates over 0.25 s.
  bool keyboardDisabled() const { return keyboardDisabled_; }
  void setKeyboardDisabled(bool disabled);

  // Forwarded to the key-layout view.
  const std::map<std::string, double>& tapAreaAdjustments() const;
  void setTapAreaAdjustments(std::map<std::string, double> adjustments);
  bool visualizeKeyAdjustments() const;
  void setVisualizeKeyAdjustments(bool visualize);
  // Whether the installed "return" key takes taps; none without one.
  // Storing none enables it.
  std::optional<bool> returnKeyTypeEnabled() const;
  void setReturnKeyTypeEnabled(std::optional<bool> enabled);

  // The layout the keys show now: numbers or symbols when the condition asks
  // for them and they are set, the letters otherwise.
  std::shared_ptr<KeyLayout> currentLayout() const;

  void relayoutView(bool configureKeys);
  void updateDisabledState();
  // The owner inserted a space itself: a space tap within 0.5 s is a double
  // tap.
  void updateLastSpaceTap();

  // Targets of the switch button and the backspace timer.
  void handleSwitchKeyTouchDown();
  void handleSwitchKeyTouchUp();
  void fireBackspaceTimer();

  // The debug dots of the touches now down.
  const std::map<const platform::ui::Touch*, std::shared_ptr<platform::ui::View>>& touchViews()
      const {
    return touchViews_;
  }

  // View lifecycle.
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void didMove(platform::ui::ViewController* parent) override;
  void viewDidAppear(bool animated) override;

  // KeyLayoutViewDelegate.
  std::optional<KeyRects> keyRectsForSize(platform::ui::Size size) override;
  void keysDidLayout() override;
  void configureKey(KeyboardKey& key) override;
  void applyDisabledState(KeyboardKey& key) override;
  void setKeyHighlighted(KeyLayoutView& view, bool highlighted,
                         const std::string& identifier) override;
  void keyLongPressChanged(const std::string& identifier, bool began) override;
  void keyTapped(const std::string& identifier, bool bySwipe) override;
  void trackedTouchMoved(double dx, double dy) override;
  void trackedTouchEnded(double dx, double dy) override;
  void swipeActionEnded(const std::string& identifier) override;
  bool shouldLongPress(const std::string& identifier) override;
  void showTouches(const platform::ui::TouchSet& touches) override;
  void moveTouches(const platform::ui::TouchSet& touches) override;
  void hideTouches(const platform::ui::TouchSet& touches) override;

 private:
  std::shared_ptr<KeyLayoutViewControllerDelegate> owner() const { return delegate.lock(); }
  std::shared_ptr<KeyboardKey> installedKey(const std::string& identifier) const;
  void installKeyHighlightView();
  void disableSystemGestureDelays();
  void positionSwitchButton();
  void applyDisabledStateToAllKeys();
  void applySpaceMovement(double dx, double dy);
  void beginSpaceMovement();
  void endSpaceMovement();
  void enterFreeMovement();
  bool optionsVisible() const;
  void commitSelectedOption();
  void showKeyOptions(const std::string& identifier);
  void setBackspaceRepeating(bool repeating);
  void scheduleBackspaceTimer(double interval);
  void setKeyState(const std::string& identifier, KeyboardKey::State state);
  platform::ui::Rect keyFrameInOwnView(const platform::ui::View& key) const;
  void changeCondition(ShiftCondition condition);
  // Whether `time` lies less than `interval` seconds ago.
  bool within(const std::optional<double>& time, double interval) const;

  void clearTapClocks();
  void handleBackspace();
  void handleShift(bool bySwipe);
  void handleEmoji();
  void handleReturn();
  void handleSymbols();
  void handleSwitch();
  void handleSpace();
  void handleCharacter(const std::string& text);

  const std::shared_ptr<KeyLayoutView> keyLayoutView_;
  const std::shared_ptr<KeyHighlightView> keyHighlightView_;
  const std::shared_ptr<KeyOptionsView> keyOptionsView_;
  std::optional<double> lastShiftTap_;
  std::optional<double> lastSpaceTap_;
  bool spaceMovementActive_ = false;
  platform::dispatch::Timer keyHighlightViewTimer_;
  platform::dispatch::Timer backspaceTimer_;
  int64_t backspaceCount_ = 0;
  std::map<const platform::ui::Touch*, std::shared_ptr<platform::ui::View>> touchViews_;
  const std::shared_ptr<platform::ui::Button> fakeSwitchButton_;
  std::shared_ptr<KeyLayout> keyLayout_;
  std::shared_ptr<KeyLayout> numbersLayout_;
  std::shared_ptr<KeyLayout> symbolsLayout_;
  ShiftCondition shiftCondition_ = ShiftCondition::regular;
  bool keyboardDisabled_ = false;
};

}  // namespace keyboardkit
