#pragma once

// The simulated host app, playing the system's part for a keyboard: it owns
// the text field and the configuration, makes the keyboard controller from
// its storyboard as the extension loader does, shows and hides it at the
// bottom of a window of the device profile, and carries out what the user
// does to the field.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/RunLoop.h"
#include "platform/host/HostConfig.h"
#include "platform/host/HostTextField.h"
#include "platform/host/InputViewController.h"
#include "platform/ui/Context.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Value.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace platform::host {

// The keyboard's parent controller. It answers key-value queries as the
// system's own parent does; only "_hostBundleID" is known.
class HostViewController : public ui::ViewController {
 public:
  explicit HostViewController(ui::Value hostBundleID) : hostBundleID_(std::move(hostBundleID)) {}
  std::string className() const override { return "HostViewController"; }

  // Monostate for a key it does not know (or a host that withholds it).
  virtual ui::Value valueForKey(const std::string& key) const;

 private:
  ui::Value hostBundleID_;
};

struct InputClickCounts {
  int played = 0;
  int dropped = 0;

  friend bool operator==(const InputClickCounts&, const InputClickCounts&) = default;
};

class HostApp {
 public:
  // The height a keyboard view gets when nothing in it says otherwise: the
  // system keyboard's on a phone in portrait.
  static constexpr double kDefaultKeyboardHeight = 216;

  // Throws std::invalid_argument for a configuration that fails validation.
  // The window and the input-click recording belong to the toolkit context
  // current now, which the app keeps alive.
  explicit HostApp(HostConfig config = {});
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  const HostConfig& config() const { return config_; }
  const std::shared_ptr<HostTextField>& field() const { return field_; }
  ui::Window& window() const { return *window_; }
  const std::shared_ptr<HostViewController>& hostViewController() const { return host_; }

  // Makes the keyboard controller from the configured storyboard (the
  // process stops when the storyboard is unknown or does not start with an
  // input view controller), connects it to the field and shows it: view
  // load, will-appear, layout, did-appear. Its view sits at the bottom of
  // the window, as wide as the screen and as high as the view asks: an
  // active height constraint of its own, else the height its constraints
  // fit at the screen's width, else its intrinsic height, else its present
  // height, else kDefaultKeyboardHeight. The height is taken
  // again after every main-loop turn. Showing while shown does nothing.
  std::shared_ptr<InputViewController> showKeyboard();
  // Will-disappear, did-disappear; the controller is let go, as the system
  // makes a new one for each presentation.
  void hideKeyboard();
  // The keyboard shown now, if any.
  const std::shared_ptr<InputViewController>& keyboard() const { return keyboard_; }

  // What the user does (positions in characters; see HostTextField).
  void setText(std::string_view text, std::optional<std::size_t> cursor = std::nullopt) {
    field_->setText(text, cursor);
  }
  void setCursor(std::size_t position) { field_->setCursor(position); }
  void setSelection(TextSelection range) { field_->setSelection(range); }
  void tapElsewhere(std::size_t position) { field_->tapElsewhere(position); }
  std::string text() const { return field_->text(); }
  std::size_t cursor() const { return field_->cursor(); }
  TextSelection selection() const { return field_->selection(); }
  const HostCallCounters& counters() const { return field_->counters(); }
  void resetCounters() { field_->resetCounters(); }

  // The field as the window shows it, above the keyboard: its text, with
  // the caret or the selection. Brought up to date after every main-loop
  // turn.
  const std::shared_ptr<ui::TextView>& fieldView() const { return fieldView_; }

  // Input clicks the keyboard asked the device for: played when its input
  // view is visible in the window and enables them, dropped otherwise.
  InputClickCounts inputClicks() const { return clicks_; }
  void resetInputClicks() { clicks_ = {}; }

 private:
  void placeKeyboard();
  void showField();
  void inputClickRequested();

  // The context the app was made in, held so that installing another one
  // leaves the window and the click sink with a live device.
  std::shared_ptr<ui::Context> context_;
  HostConfig config_;
  std::shared_ptr<HostTextField> field_;
  std::shared_ptr<HostViewController> host_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::TextView> fieldView_;
  std::shared_ptr<InputViewController> keyboard_;
  InputClickCounts clicks_;
  dispatch::RunLoop::TurnObserverToken turnToken_ = 0;
};

}  // namespace platform::host
