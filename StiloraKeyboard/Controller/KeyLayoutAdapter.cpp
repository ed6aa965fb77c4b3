// The keys of the keyboard: the key-layout controller behind the seam the
// keyboard controller talks to, its key events passed on as they come.
#include <memory>

#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"
#include "StiloraKeyboard/Controller/KeyLayoutSeam.h"

namespace stilora {

namespace {

// Stands between the two sides: the keyboard controller calls the seam's methods, which go to the
// keys, and the keys call the delegate methods, which go to the events. It keeps no state of its
// own beyond the two pointers, so layouts, shift condition and switches are read from and written
// to the keys themselves.
class KeyLayoutAdapter final : public KeyLayoutControlling,
                               public keyboardkit::KeyLayoutViewControllerDelegate {
 public:
  explicit KeyLayoutAdapter(std::weak_ptr<KeyLayoutEvents> events)
      : events_(std::move(events)),
        keys_(std::make_shared<keyboardkit::KeyLayoutViewController>()) {}

  // Gives the factory the concrete controller, whose delegate the seam's interface does not
  // expose.
  const std::shared_ptr<keyboardkit::KeyLayoutViewController>& keys() const { return keys_; }

  // KeyLayoutControlling
  std::shared_ptr<platform::ui::ViewController> viewController() override { return keys_; }
  Layout keyLayout() const override { return keys_->keyLayout(); }
  void setKeyLayout(Layout layout) override { keys_->setKeyLayout(std::move(layout)); }
  Layout numbersLayout() const override { return keys_->numbersLayout(); }
  void setNumbersLayout(Layout layout) override { keys_->setNumbersLayout(std::move(layout)); }
  Layout symbolsLayout() const override { return keys_->symbolsLayout(); }
  void setSymbolsLayout(Layout layout) override { keys_->setSymbolsLayout(std::move(layout)); }
  keyboardkit::ShiftCondition shiftCondition() const override { return keys_->shiftCondition(); }
  // Passed on even when the condition is unchanged, since the seam promises a redraw for the same
  // value too.
  void setShiftCondition(keyboardkit::ShiftCondition condition) override {
    keys_->setShiftCondition(condition);
  }
  void setEnableCapsLock(bool on) override { keys_->enableCapsLock = on; }
  void setFullStopShortcut(bool on) override { keys_->fullStopShortcut = on; }
  void setCharacterPreview(bool on) override { keys_->characterPreview = on; }
  void setHapticFeedback(bool on) override { keys_->hapticFeedback = on; }
  void setDisplayTouches(bool on) override { keys_->displayTouches = on; }
  void setVisualizeKeyAdjustments(bool on) override { keys_->setVisualizeKeyAdjustments(on); }
  // An absent value is handed on as absent and not turned into true here.
  void setReturnKeyTypeEnabled(std::optional<bool> enabled) override {
    keys_->setReturnKeyTypeEnabled(enabled);
  }
  void setTapAreaAdjustments(std::map<std::string, double> adjustments) override {
    keys_->setTapAreaAdjustments(std::move(adjustments));
  }
  void relayoutView(bool configureKeys) override { keys_->relayoutView(configureKeys); }
  void updateLastSpaceTap() override { keys_->updateLastSpaceTap(); }
  // The caller gets a reference without a share in ownership, so it must not keep it longer than
  // the keys live.
  platform::ui::Control& fakeSwitchButton() override { return *keys_->fakeSwitchButton(); }

  // KeyLayoutViewControllerDelegate
  void shiftKeyTapped(keyboardkit::KeyLayoutViewController&, bool doubleTap) override {
    // The lock keeps the events' owner alive for the length of the call; if it has already gone,
    // the key event is dropped. The sender is left out because an adapter has just one set of
    // keys. The other key events follow the same pattern.
    if (auto e = events_.lock()) e->shiftKeyTapped(doubleTap);
  }
  void returnKeyTapped(keyboardkit::KeyLayoutViewController&) override {
    if (auto e = events_.lock()) e->returnKeyTapped();
  }
  void emojiKeyTapped(keyboardkit::KeyLayoutViewController&) override {
    if (auto e = events_.lock()) e->emojiKeyTapped();
  }
  void symbolsKeyTapped(keyboardkit::KeyLayoutViewController&) override {
    if (auto e = events_.lock()) e->symbolsKeyTapped();
  }
  void switchKeyTapped(keyboardkit::KeyLayoutViewController&) override {
    if (auto e = events_.lock()) e->switchKeyTapped();
  }
  void spaceKeyTapped(keyboardkit::KeyLayoutViewController&, bool doubleTap) override {
    if (auto e = events_.lock()) e->spaceKeyTapped(doubleTap);
  }
  void backspaceKeyTapped(keyboardkit::KeyLayoutViewController&, bool accelerated) override {
    if (auto e = events_.lock()) e->backspaceKeyTapped(accelerated);
  }
  void spaceBarMovedCursor(keyboardkit::KeyLayoutViewController&, int64_t offset) override {
    if (auto e = events_.lock()) e->spaceBarMovedCursor(offset);
  }
  void insertKeyText(keyboardkit::KeyLayoutViewController&, const std::string& text) override {
    if (auto e = events_.lock()) e->insertKeyText(text);
  }
  void playKeyClick() override {
    if (auto e = events_.lock()) e->playKeyClick();
  }

 private:
  // Weak, so that the keys do not keep alive the controller they report to.
  std::weak_ptr<KeyLayoutEvents> events_;
  // Shared with whoever took viewController(), so the keys can outlive this adapter.
  std::shared_ptr<keyboardkit::KeyLayoutViewController> keys_;
};

}  // namespace

KeyLayoutControllerFactory& keyLayoutControllerFactory() {
  // Made on the first call and returned by reference, so assigning to the result changes what
  // later callers get; adapters already made are unaffected.
  static KeyLayoutControllerFactory factory = [](std::weak_ptr<KeyLayoutEvents> events) {
    auto adapter = std::make_shared<KeyLayoutAdapter>(std::move(events));
    // The delegate needs a shared pointer to the adapter, which does not exist while its
    // constructor runs, so the two are joined here, before anyone else sees the keys.
    adapter->keys()->delegate = adapter;
    return std::shared_ptr<KeyLayoutControlling>(adapter);
  };
  return factory;
}

}  // namespace stilora
