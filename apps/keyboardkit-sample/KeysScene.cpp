/*
 * Builds a window of dressed letter keys with one popup over them and records where everything
 * landed, so that a caller can draw the window or probe its picture. The layout supplies frames
 * and appearance through a delegate that the key view asks during layout. The key view therefore
 * has to be laid out before its frames are read, and the frames are needed to place the popup.
 */
#include "apps/keyboardkit-sample/KeysScene.h"

#include "KeyboardKit/Dimensions/KeyboardDimensions.h"
#include "KeyboardKit/KeyLayouts/KeyboardResources.h"
#include "KeyboardKit/KeyLayouts/PhoneCharLayouter.h"
#include "KeyboardKit/Keys/ConfigureKey.h"
#include "KeyboardKit/Keys/KeyLayoutView.h"
#include "KeyboardKit/Popups/KeyPopups.h"
#include "SharedAppKit/SharedUI/NamedColors.h"

namespace keyboardkitsample {

namespace {

using namespace keyboardkit;
using namespace platform::ui;

// Gives the view its layout's frames and dresses each key; the picture is
// never touched, so the touch reports go nowhere.
class LayoutDelegate : public KeyLayoutViewDelegate {
 public:
  explicit LayoutDelegate(std::shared_ptr<PhoneCharLayouter> layout) : layout_(std::move(layout)) {}

  // The layouter computes the frames for whatever size the view asks about, so the delegate keeps
  // no geometry of its own.
  std::optional<KeyRects> keyRectsForSize(Size size) override {
    return layout_->keyRects(size, nullptr);
  }
  void keysDidLayout() override {}
  void configureKey(KeyboardKey& key) override { configure(*layout_, key); }
  void applyDisabledState(KeyboardKey&) override {}
  void setKeyHighlighted(KeyLayoutView&, bool, const std::string&) override {}
  void keyLongPressChanged(const std::string&, bool) override {}
  void keyTapped(const std::string&, bool) override {}
  void trackedTouchMoved(double, double) override {}
  void trackedTouchEnded(double, double) override {}
  void swipeActionEnded(const std::string&) override {}
  // No key of this still picture starts a long press, so options open only where makeKeysScene
  // adds them itself.
  bool shouldLongPress(const std::string&) override { return false; }
  void showTouches(const TouchSet&) override {}
  void moveTouches(const TouchSet&) override {}
  void hideTouches(const TouchSet&) override {}

 private:
  std::shared_ptr<PhoneCharLayouter> layout_;
};

// The window owns the views; the delegate lives as long as the window.
class SceneWindow : public Window {
 public:
  using Window::Window;
  std::shared_ptr<LayoutDelegate> delegate;
};

}  // namespace

// Works in window coordinates throughout: the popup becomes a subview of the window, not of the
// key view, and can therefore reach into the headroom above the keys.
std::optional<KeysScene> makeKeysScene(const std::string& language, Overlay overlay) {
  auto layout = CharKeyLayout::load<PhoneCharLayouter>(
      language, "qwerty", platform::host::KeyboardType::defaultType, false, false, false);
  if (!layout) return std::nullopt;
  registerKeyPopupNibs();

  const double width = Context::current().profile().orientedScreenSize().width;
  const double keysHeight = KeyboardDimensions::charKeyboardHeight(false, nullptr);
  auto window = std::make_shared<SceneWindow>(Rect{0, 0, width, keysHeight + kHeadroom});
  window->setBackgroundColor(sharedappkit::colors::keyboardBackgroundColor());
  auto keys = std::make_shared<KeyLayoutView>(Rect{0, kHeadroom, width, keysHeight});
  // The delegate has to be in place before the layout below, because that pass asks it for the key
  // frames which the loop then reads through keyRects.
  window->delegate = std::make_shared<LayoutDelegate>(layout);
  keys->delegate = window->delegate;
  window->addSubview(keys);
  window->layoutIfNeeded();

  KeysScene scene{window, {}, {}};
  // The view starts at y = kHeadroom, so a key at y = 0 in the view is recorded at y = 54.
  for (const auto& [identifier, rect] : *keys->keyRects)
    scene.keyFrames[identifier] = keys->convertRectToView(rect, window.get());
  const Rect bounds = window->bounds();
  if (overlay == Overlay::preview) {
    const Rect key = scene.keyFrames.at("q");
    auto preview = KeyHighlightView::loadFromXib(keyboardResources());
    preview->presentPreview(layout->keyAppearance("q").title, key, bounds);
    window->addSubview(preview);
    scene.overlayFrame = preview->frame();
  } else {
    auto popup = KeyOptionsView::loadFromXib(keyboardResources());
    // A layout without alternatives for "e" passes an empty list.
    popup->presentOptions(layout->options("e").value_or(std::vector<std::string>{}), "e",
                          layout->shiftCondition(), scene.keyFrames.at("e"), bounds);
    window->addSubview(popup);
    scene.overlayFrame = popup->frame();
    scene.optionCount = popup->options.size();
    scene.optionWidth = popup->elementWidth;
  }
  // Lays out the popup too, which was added after the first pass.
  window->layoutIfNeeded();
  return scene;
}

}  // namespace keyboardkitsample
