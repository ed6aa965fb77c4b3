#pragma once
// The container app's actions, opened through its own URL scheme: a
// keyboard cannot open another app itself, so it hands the URL to the
// application object found at the end of its responder chain.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

namespace stilora {

struct URLSchemeAction {
  enum class Kind {
    inputText,
    voicePermissions,
    keyboardDictation,
    keyboardScreen,
    keyboardFullAccess,
    openSettings,
    openKeyboardLanguage,
    startTutorial,
    whatsNewScreen,
  };
  Kind kind;
  // Only for `inputText`.
  std::optional<std::string> text;

  static URLSchemeAction inputText(std::optional<std::string> text) {
    return {Kind::inputText, std::move(text)};
  }
  static URLSchemeAction of(Kind kind) { return {kind, std::nullopt}; }

  // The case name, which is the URL's host.
  std::string_view caseName() const;
  // "stilora://" and the case name: no path, query or fragment.
  std::optional<std::string> url() const;

  friend bool operator==(const URLSchemeAction& a, const URLSchemeAction& b) {
    return a.kind == b.kind && (a.kind != Kind::inputText || a.text == b.text);
  }
};

// No fields and no operations in this deliverable.
struct URLSchemeParser {};

// The application object at the end of `controller`'s responder chain; an
// error (domain "UIViewController+sharedApplication", code 1) when the
// chain ends without one, as for a controller outside a window.
platform::Result<platform::ui::Application*> sharedApplication(
    const platform::ui::ViewController& controller);

// Asks `application` to open `url` on the next main-loop turn, after the
// current event.
void openApp(platform::ui::Application& application, const std::string& url);

// Opens `action` from `controller`; nothing happens, and nothing is
// reported, without a URL or an application.
void open(const URLSchemeAction& action, const platform::ui::ViewController& controller);

}  // namespace stilora
