/*
 * Keeps the state that the platform shares process-wide in one replaceable Context. Screen,
 * Device, the current traits and selection feedback go through the installed context, which
 * Context::current() makes when there is none. install() also moves the end-of-turn observer on
 * the main run loop, so the installed context is the one that lays out its registered windows.
 * Animation blocks form a stack, and noteChange files property writes in the log record of the
 * innermost one. DisplayLink is a repeating timer on the same loop.
 */
#include "platform/ui/Context.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/TextMeasurer.h"
#include "platform/ui/Window.h"

namespace platform::ui {
namespace {
std::shared_ptr<Context>& installedContext() {
  static std::shared_ptr<Context> context;
  return context;
}
}  // namespace

TraitCollection TraitCollection::current() { return Context::current().currentTraits; }
void TraitCollection::setCurrent(const TraitCollection& traits) {
  Context::current().currentTraits = traits;
}

// Both the write here and the restore in the destructor go to the context installed at that
// moment, so keep one context installed for the whole scope.
ScopedCurrentTraits::ScopedCurrentTraits(const TraitCollection& traits)
    : previous_(TraitCollection::current()) {
  TraitCollection::setCurrent(traits);
}
ScopedCurrentTraits::~ScopedCurrentTraits() { TraitCollection::setCurrent(previous_); }

Screen& Screen::main() { return Context::current().mainScreen(); }
Rect Screen::bounds() const { return {{0, 0}, context_.profile().orientedScreenSize()}; }
double Screen::scale() const { return context_.profile().scale; }

Device& Device::current() { return Context::current().currentDevice(); }
UserInterfaceIdiom Device::userInterfaceIdiom() const { return context_.profile().idiom; }
std::string Device::systemName() const { return context_.profile().systemName; }
std::string Device::systemVersion() const { return context_.profile().systemVersion; }
std::string Device::model() const { return context_.profile().model; }
std::string Device::name() const { return context_.profile().model; }
void Device::playInputClick() {
  if (clickSink_) clickSink_();
}

void SelectionFeedbackGenerator::prepare() {
  ++Context::current().selectionFeedbackLog().prepareCount;
}
void SelectionFeedbackGenerator::selectionChanged() {
  Context::current().selectionFeedbackLog().ticks.push_back(currentMediaTime());
}

DisplayLink::DisplayLink(std::function<void(DisplayLink&)> callback)
    : callback_(std::move(callback)) {
  arm();
}

DisplayLink::~DisplayLink() { invalidate(); }

void DisplayLink::arm() {
  // The callback holds a bare this, so the destructor has to invalidate the timer. The timestamp
  // is set first so that the callback reads the time of its own tick.
  timer_ = dispatch::Timer::scheduled(dispatch::RunLoop::main(), duration(), true, [this] {
    timestamp_ = currentMediaTime();
    if (callback_) callback_(*this);
  });
}

void DisplayLink::invalidate() {
  valid_ = false;
  timer_.invalidate();
}

void DisplayLink::setPaused(bool paused) {
  // The valid_ test keeps an invalidated link from being armed again.
  if (paused_ == paused || !valid_) return;
  paused_ = paused;
  if (paused)
    timer_.invalidate();
  else
    arm();
}

Context::Context(DeviceProfile profile)
    : profile_(std::move(profile)), screen_(*this), device_(*this) {
  // Set in the body because currentTraits is declared before profile_, which baseTraits() reads.
  currentTraits = baseTraits();
}

Context::~Context() {
  if (turnToken_) dispatch::RunLoop::main().removeTurnObserver(*turnToken_);
}

Context& Context::current() {
  auto& context = installedContext();
  if (!context) install(std::make_shared<Context>());
  return *context;
}

std::shared_ptr<Context> Context::currentShared() {
  current();
  return installedContext();
}

std::shared_ptr<Context> Context::install(std::shared_ptr<Context> context) {
  auto& slot = installedContext();
  auto previous = slot;
  // Resetting the token leaves the old context's destructor nothing to remove a second time.
  if (previous && previous->turnToken_) {
    dispatch::RunLoop::main().removeTurnObserver(*previous->turnToken_);
    previous->turnToken_.reset();
  }
  slot = std::move(context);
  if (slot) {
    // The raw pointer adds no ownership. It is used only while it equals the slot's pointer, and
    // then the slot keeps the context alive.
    Context* raw = slot.get();
    slot->turnToken_ = dispatch::RunLoop::main().addTurnObserver([raw] {
      if (installedContext().get() == raw) raw->runDisplayPass();
    });
  }
  return previous;
}

void Context::setProfile(DeviceProfile profile) {
  profile_ = std::move(profile);
  currentTraits = baseTraits();
  for (Window* w : windows_) w->profileDidChange();
}

TraitCollection Context::baseTraits() const {
  TraitCollection t;
  t.userInterfaceStyle = systemStyle;
  t.userInterfaceIdiom = profile_.idiom;
  t.displayScale = profile_.scale;
  if (profile_.idiom == UserInterfaceIdiom::pad) {
    t.horizontalSizeClass = UserInterfaceSizeClass::regular;
    t.verticalSizeClass = UserInterfaceSizeClass::regular;
  } else if (profile_.landscape) {
    // A landscape phone is horizontally regular from a profile height of 896: 926 gives regular,
    // 844 compact.
    t.horizontalSizeClass = profile_.screenSize.height >= 896 ? UserInterfaceSizeClass::regular
                                                              : UserInterfaceSizeClass::compact;
    t.verticalSizeClass = UserInterfaceSizeClass::compact;
  } else {
    t.horizontalSizeClass = UserInterfaceSizeClass::compact;
    t.verticalSizeClass = UserInterfaceSizeClass::regular;
  }
  return t;
}

TextMeasurer& Context::textMeasurer() {
  if (!measurer_) measurer_ = std::make_shared<DeterministicTextMeasurer>();
  return *measurer_;
}

void Context::setTextMeasurer(std::shared_ptr<TextMeasurer> measurer) {
  measurer_ = std::move(measurer);
}

std::shared_ptr<Application> Context::application() {
  if (!application_) application_ = std::make_shared<Application>();
  return application_;
}

// The list holds plain pointers, so a window must be unregistered before it is destroyed;
// setProfile and the display pass call through them.
void Context::registerWindow(Window* window) { windows_.push_back(window); }

void Context::unregisterWindow(Window* window) { std::erase(windows_, window); }

void Context::requestDisplayPass() {
  if (passRequested_) return;
  passRequested_ = true;
  // An empty task is enough: the pass itself runs at the end of its turn.
  dispatch::RunLoop::main().async([] {});
}

void Context::runDisplayPass() {
  // Cleared before layout, so that a request made during the pass schedules another turn.
  passRequested_ = false;
  // Layout can add or remove windows, so the loop walks a copy and checks the live list before it
  // touches each pointer.
  const auto windows = windows_;
  for (Window* w : windows) {
    if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) continue;
    w->layoutSubtreeIfNeeded();
    w->markLayersCommitted();
  }
}

void Context::beginRecording(size_t recordIndex,
                             std::function<void(Layer&, const std::string&)> tie) {
  blocks_.push_back(Block{recordIndex, -1, std::move(tie)});
}

void Context::endRecording() {
  if (!blocks_.empty()) blocks_.pop_back();
}

void Context::setKeyframe(int index) {
  if (!blocks_.empty()) blocks_.back().keyframe = index;
}

AnimationRecord* Context::openRecord() {
  if (blocks_.empty()) return nullptr;
  return &animationLog_.at(blocks_.back().recordIndex);
}

void Context::noteChange(const void* object, Layer* layer, const std::string& property,
                         Value oldValue, Value newValue,
                         const std::vector<std::string>& animationKeys) {
  if (!isRecording() || oldValue == newValue) return;
  Block& block = blocks_.back();
  AnimationRecord& record = animationLog_.at(block.recordIndex);
  PropertyChange change{object, property, std::move(oldValue), std::move(newValue)};
  // With keyframe 1 of 2 open, the change goes into keyframes[1] and also into the record's full
  // list; with -1, meaning no keyframe, it goes into the full list alone.
  if (block.keyframe >= 0 && static_cast<size_t>(block.keyframe) < record.keyframes.size())
    record.keyframes[static_cast<size_t>(block.keyframe)].changes.push_back(change);
  record.changes.push_back(std::move(change));
  if (layer && block.tie)
    for (const auto& key : animationKeys) block.tie(*layer, key);
}

}  // namespace platform::ui
