#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/Timer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DeviceProfile.h"
#include "platform/ui/TraitCollection.h"

namespace platform::ui {

class Application;
class NibLoadContext;
class Responder;
class ViewController;
class Layer;
class TextMeasurer;
class View;
class Window;

enum class SemanticContentAttribute {
  unspecified = 0,
  playback = 1,
  spatial = 2,
  forceLeftToRight = 3,
  forceRightToLeft = 4
};

// The main screen of the current device profile.
class Screen {
 public:
  static Screen& main();
  Rect bounds() const;
  double scale() const;
  double nativeScale() const { return scale(); }

 private:
  friend class Context;
  explicit Screen(const class Context& context) : context_(context) {}
  const class Context& context_;
};

// The current device as the profile describes it.
class Device {
 public:
  static Device& current();
  UserInterfaceIdiom userInterfaceIdiom() const;
  std::string systemName() const;
  std::string systemVersion() const;
  std::string model() const;
  std::string name() const;
  // Forwards to the click sink when one is set; otherwise nothing happens.
  void playInputClick();
  void setClickSink(std::function<void()> sink) { clickSink_ = std::move(sink); }

 private:
  friend class Context;
  explicit Device(const class Context& context) : context_(context) {}
  const class Context& context_;
  std::function<void()> clickSink_;
};

// Ticks of selection feedback, with the loop's time of each.
struct SelectionFeedbackLog {
  std::vector<double> ticks;
  int prepareCount = 0;
};

class SelectionFeedbackGenerator {
 public:
  void prepare();
  void selectionChanged();
};

// A 60 Hz callback on the main run loop, on the loop's clock.
class DisplayLink {
 public:
  explicit DisplayLink(std::function<void(DisplayLink&)> callback);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  void invalidate();
  bool isPaused() const { return paused_; }
  void setPaused(bool paused);
  double timestamp() const { return timestamp_; }
  double targetTimestamp() const { return timestamp_ + duration(); }
  double duration() const { return 1.0 / 60.0; }

 private:
  void arm();
  std::function<void(DisplayLink&)> callback_;
  dispatch::Timer timer_;
  bool paused_ = false;
  bool valid_ = true;
  double timestamp_ = 0;
};

// What the platform keeps process-wide, in one replaceable object: each test
// installs a fresh one.
class Context {
 public:
  explicit Context(DeviceProfile profile = DeviceProfile::defaultProfile());
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // The installed context; a default one is made on first use when none is.
  static Context& current();
  // Installs `context` (null uninstalls) and gives back the previous one.
  static std::shared_ptr<Context> install(std::shared_ptr<Context> context);
  // The installed context as an owner, for objects that must keep using the
  // context they were made in after another one is installed.
  static std::shared_ptr<Context> currentShared();

  const DeviceProfile& profile() const { return profile_; }
  void setProfile(DeviceProfile profile);
  Screen& mainScreen() { return screen_; }
  Device& currentDevice() { return device_; }

  // The appearance the system runs in, and the traits a window starts from.
  UserInterfaceStyle systemStyle = UserInterfaceStyle::light;
  TraitCollection baseTraits() const;
  // What `TraitCollection::current()` reads.
  TraitCollection currentTraits;

  TextMeasurer& textMeasurer();
  void setTextMeasurer(std::shared_ptr<TextMeasurer> measurer);
  AnimationLog& animationLog() { return animationLog_; }
  SelectionFeedbackLog& selectionFeedbackLog() { return selectionFeedback_; }
  std::shared_ptr<Application> application();
  // The appearance default that new views take.
  SemanticContentAttribute appearanceSemanticContentAttribute =
      SemanticContentAttribute::unspecified;

  // Windows in this context, in creation order.
  void registerWindow(Window* window);
  void unregisterWindow(Window* window);
  const std::vector<Window*>& windows() const { return windows_; }

  // Makes sure a loop turn comes soon, so that the end-of-turn pass runs.
  void requestDisplayPass();
  // The end-of-turn pass: pending layout of every view in a window, then
  // presentation layers become available.
  void runDisplayPass();

  // Animation blocks. `beginRecording` opens a block whose writes go to the
  // log entry `recordIndex`; `noteChange` files one write there and, for a
  // layer, ties the layer to the block's run so that removing the layer's
  // animations ends the run unfinished.
  void beginRecording(size_t recordIndex, std::function<void(Layer&, const std::string&)> tie);
  void endRecording();
  void setKeyframe(int index);
  bool isRecording() const { return !blocks_.empty() && withoutAnimation_ == 0; }
  void noteChange(const void* object, Layer* layer, const std::string& property, Value oldValue,
                  Value newValue, const std::vector<std::string>& animationKeys);
  void beginWithoutAnimation() { ++withoutAnimation_; }
  void endWithoutAnimation() { --withoutAnimation_; }
  // The record of the innermost open block (keyframes are added to it).
  AnimationRecord* openRecord();

  // Ranks constraints by when they were added ("the last added wins"), per
  // context so that one test's constraints do not shift another's.
  uint64_t nextConstraintOrder() { return ++constraintOrder_; }
  // Counts changes that may move constraint-laid-out frames (constraints,
  // natural sizes, the hierarchy, frames set by hand), so a layout pass
  // solves again only when one happened.
  uint64_t layoutGeneration() const { return layoutGeneration_; }
  void noteLayoutChange() {
    if (!applyingConstraintLayout) ++layoutGeneration_;
  }
  // While the solver's frames are being set (those are not changes).
  bool applyingConstraintLayout = false;
  int layoutPassDepth = 0;

 private:
  struct Block {
    size_t recordIndex;
    int keyframe;
    std::function<void(Layer&, const std::string&)> tie;
  };

  DeviceProfile profile_;
  Screen screen_;
  Device device_;
  std::shared_ptr<TextMeasurer> measurer_;
  AnimationLog animationLog_;
  SelectionFeedbackLog selectionFeedback_;
  std::shared_ptr<Application> application_;
  std::vector<Window*> windows_;
  std::vector<Block> blocks_;
  int withoutAnimation_ = 0;
  bool passRequested_ = false;
  uint64_t constraintOrder_ = 0;
  uint64_t layoutGeneration_ = 1;
  std::optional<dispatch::RunLoop::TurnObserverToken> turnToken_;

 public:
  // The storyboard and nib registries (see Storyboard.h).
  using NibFactory = std::function<std::vector<std::shared_ptr<Responder>>(NibLoadContext&)>;
  using StoryboardFactory = std::function<std::shared_ptr<ViewController>(const std::string&)>;
  // Nibs are keyed by (bundle namespace, name).
  using NibKey = std::pair<std::string, std::string>;
  std::map<NibKey, NibFactory>& nibFactories() { return nibs_; }
  std::map<std::string, StoryboardFactory>& storyboardFactories() { return storyboards_; }

 private:
  std::map<NibKey, NibFactory> nibs_;
  std::map<std::string, StoryboardFactory> storyboards_;

 public:
  // The responder that receives typed text.
  std::weak_ptr<class Responder> firstResponder;
};

}  // namespace platform::ui
