/*
 * Runs a keyboard controller inside a simulated window and keeps the picture in step with the text
 * field. The constructor builds the window and hooks two callbacks: a click sink on the device,
 * and a turn observer that places the keyboard and then redraws the field above it. showKeyboard
 * and hideKeyboard drive the controller's lifecycle around `keyboard_`, which the other methods
 * read to learn whether one is shown. Both callbacks capture `this`, so the destructor unhooks
 * them before anything else goes.
 */
#include "platform/host/HostApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"

namespace platform::host {

ui::Value HostViewController::valueForKey(const std::string& key) const {
  if (key == "_hostBundleID") return hostBundleID_;
  return std::monostate{};
}

HostApp::HostApp(HostConfig config)
    : context_(ui::Context::currentShared()),
      config_(std::move(config)),
      field_(std::make_shared<HostTextField>(config_)),
      host_(std::make_shared<HostViewController>(config_.hostBundleID)),
      window_(std::make_shared<ui::Window>()) {
  window_->setRootViewController(host_);
  window_->makeKeyAndVisible();
  fieldView_ = std::make_shared<ui::TextView>();
  fieldView_->isEditable = false;
  fieldView_->alwaysShowsSelection = true;
  fieldView_->font = ui::Font::systemFont(17);
  fieldView_->setBackgroundColor(ui::Color::systemBackground());
  host_->view()->setBackgroundColor(ui::Color::systemGroupedBackground());
  host_->view()->addSubview(fieldView_);
  context_->currentDevice().setClickSink([this] { inputClickRequested(); });
  // The keyboard is placed first, as showField reads its frame to find where the field must end.
  turnToken_ = dispatch::RunLoop::main().addTurnObserver([this] {
    placeKeyboard();
    showField();
  });
  showField();
}

// The hooks go first, so that neither a turn nor a click reaches an app that is being torn down.
// The sink is cleared on the device of the app's own context, which need not be the current one.
HostApp::~HostApp() {
  dispatch::RunLoop::main().removeTurnObserver(turnToken_);
  context_->currentDevice().setClickSink(nullptr);
  hideKeyboard();
}

std::shared_ptr<InputViewController> HostApp::showKeyboard() {
  if (keyboard_) return keyboard_;
  const auto made =
      ui::Storyboard::named(config_.keyboardStoryboard).instantiateInitialViewController();
  auto controller = std::dynamic_pointer_cast<InputViewController>(made);
  if (!controller) {
    std::fprintf(stderr, "The storyboard '%s' does not start with an input view controller\n",
                 config_.keyboardStoryboard.c_str());
    std::abort();
  }
  // Set before the lifecycle calls: placeKeyboard works on `keyboard_`, and a showKeyboard made
  // from a callback finds the controller already there.
  keyboard_ = controller;

  HostConnection connection;
  connection.field = field_;
  connection.hasFullAccess = config_.hasFullAccess;
  connection.needsInputModeSwitchKey = config_.needsInputModeSwitchKey;
  // The closure holds copies of both settings, so it does not depend on the app's lifetime.
  // Entries win over a path.
  connection.lexicon = [entries = config_.lexiconEntries, path = config_.lexiconPath] {
    if (entries) return Lexicon{*entries};
    if (path) return Lexicon::load(*path);
    return Lexicon{};
  };
  controller->connect(std::move(connection));
  field_->setInputDelegate(controller);

  host_->addChild(controller);
  const auto view = controller->view();
  host_->view()->addSubview(view);
  // A first frame gives the layout below the real width to work with.
  placeKeyboard();
  controller->beginAppearanceTransition(true, false);
  // The controller sizes its parts as it appears; its height is taken after
  // that layout.
  view->layoutIfNeeded();
  placeKeyboard();
  view->layoutIfNeeded();
  controller->endAppearanceTransition();
  controller->didMove(host_.get());
  return controller;
}

void HostApp::hideKeyboard() {
  if (!keyboard_) return;
  // Emptied before the callbacks run, so that whatever they trigger sees no keyboard. The local
  // reference keeps the controller alive to the end, and it stays connected to the field until
  // both disappear callbacks are done.
  const auto controller = std::move(keyboard_);
  keyboard_.reset();
  controller->beginAppearanceTransition(false, false);
  controller->willMove(nullptr);
  if (auto view = controller->viewIfLoaded()) view->removeFromSuperview();
  controller->endAppearanceTransition();
  controller->removeFromParent();
  field_->setInputDelegate({});
  controller->disconnect();
}

void HostApp::placeKeyboard() {
  if (!keyboard_) return;
  const auto view = keyboard_->viewIfLoaded();
  if (!view) return;
  // A negative height means not found yet. With several matching constraints the last one counts.
  // A constant of 0 ends the search but still gets the default further down.
  double height = -1;
  for (const auto& c : view->constraints()) {
    if (c->isActive() && c->firstItem() == view && !c->hasSecondItem() &&
        c->firstAttribute == ui::LayoutAttribute::height &&
        c->relation == ui::LayoutRelation::equal) {
      height = c->constant();
    }
  }
  // Else what its constraints make of it at the screen's width.
  if (height < 0) {
    const double fitting =
        view->systemLayoutSizeFitting({window_->bounds().width(), 0}, ui::LayoutPriority::required,
                                      ui::LayoutPriority::fittingSizeLevel)
            .height;
    if (fitting > 0) height = fitting;
  }
  if (height < 0) height = view->intrinsicContentSize().height;
  if (height < 0) height = view->frame().height() > 0 ? view->frame().height() : 0;
  if (!(height > 0)) height = kDefaultKeyboardHeight;
  const ui::Rect bounds = window_->bounds();
  // Bottom-aligned: in a window 844 high, a height of 260 puts the top at 584.
  const ui::Rect frame{{0, bounds.height() - height}, {bounds.width(), height}};
  if (view->frame() != frame) view->setFrame(frame);
}

void HostApp::showField() {
  // Between the safe area's top and the keyboard (or the safe area's bottom).
  const ui::Rect bounds = window_->bounds();
  const ui::EdgeInsets safe = window_->safeAreaInsets();
  double bottom = bounds.maxY() - safe.bottom;
  if (keyboard_)
    if (auto view = keyboard_->viewIfLoaded()) bottom = std::min(bottom, view->frame().minY());
  // Leaves 8 points above and below: with a safe top of 50 and the keyboard at 584, the field
  // starts at 58, is 518 high and ends at 576.
  const ui::Rect frame{16, safe.top + 8, std::max(0.0, bounds.width() - 32),
                       std::max(0.0, bottom - safe.top - 16)};
  if (fieldView_->frame() != frame) fieldView_->setFrame(frame);
  const std::string text = field_->text();
  if (fieldView_->text() != text) fieldView_->setText(text);
  const TextSelection selection = field_->selectionInUtf16();
  // A TextRange is a start and a length, while the selection has a start and an end. The text is
  // set before it, as the range counts units of the new text.
  const ui::TextRange range{selection.start, selection.end - selection.start};
  if (fieldView_->selectedRange != range) {
    fieldView_->selectedRange = range;
    fieldView_->scrollSelectionToVisible();
    fieldView_->setNeedsDisplay();
  }
}

void HostApp::inputClickRequested() {
  // Judged at the moment of the click. A keyboard whose view is not an InputView yields null here
  // and counts as dropped.
  const auto view =
      keyboard_ ? std::dynamic_pointer_cast<InputView>(keyboard_->viewIfLoaded()) : nullptr;
  if (view && view->window() == window_.get() && !view->isHidden() &&
      view->enableInputClicksWhenVisible()) {
    ++clicks_.played;
  } else {
    ++clicks_.dropped;
  }
}

}  // namespace platform::host
