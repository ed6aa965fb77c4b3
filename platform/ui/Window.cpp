/*
 * Hosts a view tree with its root controller and decides whether gesture recognizers or views get
 * a touch. At began, sendEvent picks the view and its recognizers; on every phase it feeds the
 * recognizers, lets resolveRecognizers settle the states they ask for, then offers the phase to
 * the view through deliverToView. Phases held back by a recognizer queue in the tracked touch
 * until flushDelayed can release them. finishSequences comes last, dropping ended touches and
 * resetting recognizers that have none left.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/ViewController.h"

namespace platform::ui {

// Without a frame the window covers the main screen. It counts as its own window, and it registers
// itself with the context as a raw pointer, which the destructor has to take back.
Window::Window(std::optional<Rect> frame) : View(frame ? *frame : Screen::main().bounds()) {
  window_ = this;
  context_ = Context::currentShared();
  Context::current().registerWindow(this);
  // The system's own recognizer is one of the window's, so that code which
  // walks the window's recognizers (to disable them) finds it.
  edgeRecognizer_ = std::make_shared<ScreenEdgePanGestureRecognizer>();
  addGestureRecognizer(edgeRecognizer_);
  updateTraitsRecursively();
}

Window::~Window() {
  // The context this window was made in, which need not be the current one.
  if (auto context = context_.lock()) context->unregisterWindow(this);
  if (root_) root_->setView(root_->viewIfLoaded());
  // Views kept elsewhere must not answer this window once it is gone.
  auto subs = subviews();
  // The copied list keeps the views alive while they are detached. This has to happen in the
  // destructor body, while the window's own members still exist.
  for (auto& sub : subs)
    if (sub->window_ == this) sub->moveToWindow(nullptr);
}

// Swaps the root controller; passing the same one does nothing, and null just removes the old one.
// Appearance calls are made here only if the window is key, since makeKeyAndVisible makes them for
// a controller set earlier.
void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (root_ == controller) return;
  if (root_) {
    if (isKey_) root_->beginAppearanceTransition(false, false);
    if (auto v = root_->viewIfLoaded()) v->removeFromSuperview();
    if (isKey_) root_->endAppearanceTransition();
  }
  root_ = std::move(controller);
  if (!root_) return;
  if (isKey_) root_->beginAppearanceTransition(true, false);
  auto v = root_->view();
  v->setFrame(bounds());
  v->autoresizingMask = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  insertSubview(v, 0);
  if (isKey_) root_->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
  if (isKey_) return;
  isKey_ = true;
  setHidden(false);
  if (root_) {
    root_->beginAppearanceTransition(true, false);
    root_->endAppearanceTransition();
  }
  setNeedsLayout();
}

EdgeInsets Window::safeAreaInsets() const {
  if (safeAreaOverride) return *safeAreaOverride;
  return Context::current().profile().safeAreaInsets;
}

Responder* Window::next() const { return Context::current().application().get(); }

void Window::profileDidChange() {
  const Rect screen = Screen::main().bounds();
  if (root_) {
    auto coordinator = std::make_shared<TransitionCoordinator>(0);
    // The controller hears the new size while the window still has its old frame. The coordinator
    // finishes after layout, when the new geometry is in place.
    root_->viewWillTransition(screen.size, coordinator);
    setFrame(screen);
    updateTraitsRecursively();
    layoutIfNeeded();
    coordinator->finish();
  } else {
    setFrame(screen);
    updateTraitsRecursively();
  }
}

// Touch delivery ---------------------------------------------------------------

namespace {
void callView(View& view, TouchPhase phase, const TouchSet& touches, const Event& event) {
  switch (phase) {
    case TouchPhase::began:
      view.touchesBegan(touches, &event);
      break;
    case TouchPhase::moved:
    case TouchPhase::stationary:
      view.touchesMoved(touches, &event);
      break;
    case TouchPhase::ended:
      view.touchesEnded(touches, &event);
      break;
    case TouchPhase::cancelled:
      view.touchesCancelled(touches, &event);
      break;
  }
}

// Ended counts as well, so a one-shot recognizer that has fired keeps competing ones out until
// finishSequences resets it.
bool recognizing(GestureRecognizerState s) {
  return s == GestureRecognizerState::began || s == GestureRecognizerState::changed ||
         s == GestureRecognizerState::ended;
}
}  // namespace

bool Window::isDelayedBy(const TrackedTouch& tracked, TouchPhase phase) const {
  for (const auto& r : tracked.recognizers)
    if (r->isEnabled() && r->state() == GestureRecognizerState::possible && r->delaysPhase(phase))
      return true;
  return false;
}

void Window::deliverToView(TrackedTouch& tracked, TouchPhase phase, const Event& event) {
  if (tracked.viewCancelled || !tracked.view) return;
  // While a recognizer may still take the touch, the view waits.
  if (!tracked.delayed.empty() || isDelayedBy(tracked, phase)) {
    // A phase also queues behind earlier ones even if no recognizer delays it, since a move must
    // not overtake a held began.
    tracked.delayed.push_back(phase);
    return;
  }
  if (phase == TouchPhase::began) tracked.viewBegan = true;
  if (!tracked.viewBegan) return;
  auto view = tracked.view;
  callView(*view, phase, {tracked.touch}, event);
}

void Window::flushDelayed(const Event& event) {
  for (auto& tracked : tracked_) {
    // Releases from the front and stops at the first phase still delayed: with began, moved and
    // ended queued and only ended delayed, two go out and one stays. They are sent with the event
    // passed in now, not the one they came with.
    while (!tracked.delayed.empty() && !tracked.viewCancelled &&
           !isDelayedBy(tracked, tracked.delayed.front())) {
      const TouchPhase phase = tracked.delayed.front();
      tracked.delayed.erase(tracked.delayed.begin());
      if (phase == TouchPhase::began) tracked.viewBegan = true;
      if (tracked.viewBegan && tracked.view) callView(*tracked.view, phase, {tracked.touch}, event);
    }
  }
}

void Window::resolveRecognizers() {
  // Callbacks run from the loop below may call in again. The nested call returns at once, and the
  // outer loop makes another pass that picks up the new request.
  if (resolving_) return;
  resolving_ = true;
  bool changed = true;
  // Repeats until a pass applies nothing, because one recognizer's failure can free another
  // visited before it. It can end only if applyState uses up the pending state.
  while (changed) {
    changed = false;
    auto active = active_;
    for (auto& r : active) {
      auto pending = r->pendingState();
      if (!pending) continue;
      const GestureRecognizerState from = r->state();
      const GestureRecognizerState to = *pending;
      // Only leaving possible is contested, to began for a continuous gesture or straight to ended
      // for a one-shot one. Other changes are applied as asked.
      const bool starting =
          from == GestureRecognizerState::possible &&
          (to == GestureRecognizerState::began || to == GestureRecognizerState::ended);
      if (!starting) {
        r->applyState(to);
        changed = true;
        continue;
      }
      // A recognizer waits for the ones it requires to fail, and fails when
      // one of them recognized.
      bool wait = false, fail = false;
      for (auto& other : active) {
        if (other == r || !r->mustWaitFor(*other)) continue;
        if (recognizing(other->state())) fail = true;
        if (other->state() == GestureRecognizerState::possible && other->isEnabled()) wait = true;
      }
      if (fail) {
        r->applyState(GestureRecognizerState::failed);
        changed = true;
        continue;
      }
      // The pending state is kept, so the recognizer is tried again on a later pass or event.
      if (wait) continue;
      auto d = r->delegate.lock();
      if (d && !d->gestureRecognizerShouldBegin(*r)) {
        r->applyState(GestureRecognizerState::failed);
        changed = true;
        continue;
      }
      // The first to recognize wins: with a pan already in began, a tap asking for ended fails
      // here unless the two may run together.
      bool blocked = false;
      for (auto& other : active)
        if (other != r && recognizing(other->state()) && !r->canBeSimultaneousWith(*other))
          blocked = true;
      if (blocked) {
        r->applyState(GestureRecognizerState::failed);
        changed = true;
        continue;
      }
      r->applyState(to);
      changed = true;
      // Those that required this one to fail can no longer recognize, even
      // where they could have recognized alongside it; the others give way
      // unless they may recognize alongside.
      for (auto& other : active) {
        if (other == r || other->state() != GestureRecognizerState::possible) continue;
        if (other->mustWaitFor(*r) || !r->canBeSimultaneousWith(*other))
          other->applyState(GestureRecognizerState::failed);
      }
      // Takes the touches this recognizer tracks away from their views. A view that saw began gets
      // touchesCancelled once; one whose began is still queued hears nothing, as the queue is
      // cleared.
      if (r->cancelsTouchesInView) {
        for (auto& tracked : tracked_) {
          if (std::find(tracked.recognizers.begin(), tracked.recognizers.end(), r) ==
              tracked.recognizers.end())
            continue;
          if (tracked.viewBegan && !tracked.viewCancelled && tracked.view)
            tracked.view->touchesCancelled({tracked.touch}, &lastEvent_);
          tracked.viewCancelled = true;
          tracked.delayed.clear();
        }
      }
    }
  }
  // The flag is lowered before the flush, so that view handlers called from it can resolve again.
  // Failures above may have freed queued phases.
  resolving_ = false;
  flushDelayed(lastEvent_);
}

void Window::finishSequences() {
  // Touches that ended leave the recognizers; a recognizer with no touches
  // left ends its sequence and starts afresh.
  for (auto& tracked : tracked_) {
    if (!tracked.finished) continue;
    for (auto& r : tracked.recognizers) std::erase(r->trackedTouches(), tracked.touch);
  }
  // An ended touch with phases still queued stays, or its view would miss them.
  std::erase_if(tracked_, [](const TrackedTouch& t) { return t.finished && t.delayed.empty(); });
  auto active = active_;
  for (auto& r : active) {
    if (!r->trackedTouches().empty()) continue;
    // This recognizer is still waiting for another one; a reset would lose its request.
    if (r->state() == GestureRecognizerState::possible && r->pendingState()) continue;
    r->resetToPossible();
    std::erase(active_, r);
  }
}

void Window::sendEvent(Event& event) {
  lastEvent_ = event;
  for (const auto& touch : event.allTouches) {
    if (touch->phase == TouchPhase::began) {
      TrackedTouch tracked;
      tracked.touch = touch;
      // Hit testing happens at began alone, so later phases go to the same view wherever the touch
      // moves.
      tracked.view = hitTest(touch->windowLocation, &event);
      touch->view = tracked.view;
      touch->window = std::static_pointer_cast<Window>(sharedView());
      // The hit view's recognizers and its ancestors', then the system's.
      std::vector<std::shared_ptr<GestureRecognizer>> candidates;
      for (View* v = tracked.view.get(); v; v = v->superviewRaw())
        for (const auto& r : v->gestureRecognizers()) candidates.push_back(r);
      if (!tracked.view)
        for (const auto& r : gestureRecognizers()) candidates.push_back(r);
      for (auto& r : candidates) {
        if (!r->isEnabled()) continue;
        if (auto d = r->delegate.lock(); d && !d->shouldReceive(*r, *touch)) continue;
        tracked.recognizers.push_back(r);
        touch->gestureRecognizers.push_back(r);
        r->trackedTouches().push_back(touch);
        if (std::find(active_.begin(), active_.end(), r) == active_.end()) active_.push_back(r);
      }
      tracked_.push_back(tracked);
    }
    auto it = std::find_if(tracked_.begin(), tracked_.end(),
                           [&](const TrackedTouch& t) { return t.touch == touch; });
    if (it == tracked_.end()) continue;
    const size_t index = static_cast<size_t>(it - tracked_.begin());
    auto recognizers = it->recognizers;
    for (auto& r : recognizers) {
      if (!r->isEnabled()) continue;
      const GestureRecognizerState s = r->state();
      // After failing or being cancelled a recognizer gets no more touches until it is reset; one
      // that ended can still see a new touch begin.
      if (s == GestureRecognizerState::failed || s == GestureRecognizerState::cancelled ||
          (s == GestureRecognizerState::ended && touch->phase != TouchPhase::began))
        continue;
      switch (touch->phase) {
        case TouchPhase::began:
          r->touchesBegan({touch}, event);
          break;
        case TouchPhase::moved:
        case TouchPhase::stationary:
          r->touchesMoved({touch}, event);
          break;
        case TouchPhase::ended:
          r->touchesEnded({touch}, event);
          break;
        case TouchPhase::cancelled:
          r->touchesCancelled({touch}, event);
          break;
      }
    }
    // Runs before the view is served, so that a recognizer claiming the touch on this phase can
    // keep the phase from the view.
    resolveRecognizers();
    TrackedTouch& tracked = tracked_[index];
    if (touch->phase == TouchPhase::ended || touch->phase == TouchPhase::cancelled) {
      tracked.finished = true;
      // A recognizer still undecided when its touches are gone has failed.
      for (auto& r : tracked.recognizers) {
        // If one of two tracked fingers lifts, the other keeps the recognizer undecided.
        bool othersLive = false;
        for (auto& t : r->trackedTouches())
          if (t != touch && t->phase != TouchPhase::ended && t->phase != TouchPhase::cancelled)
            othersLive = true;
        if (!othersLive && r->state() == GestureRecognizerState::possible && !r->pendingState())
          r->applyState(GestureRecognizerState::failed);
      }
      // Say a tap asks for ended but must wait for a pan. The lift leaves the pan undecided, so it
      // fails above, and this second run lets the tap recognize. If the tap cancels touches, a
      // view that saw began gets touchesCancelled and not touchesEnded.
      resolveRecognizers();
    }
    deliverToView(tracked_[index], touch->phase, event);
  }
  // The flush comes first because finishSequences drops an ended touch only once its queue is
  // empty.
  flushDelayed(event);
  finishSequences();
}

}  // namespace platform::ui
