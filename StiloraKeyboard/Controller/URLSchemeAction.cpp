/*
 * Opens the app at a chosen screen from the keyboard: open() turns an action into a URL, finds the
 * application along the responder chain and queues the opening on the main run loop. If a step
 * fails, nothing is opened and no error is reported.
 */
#include "StiloraKeyboard/Controller/URLSchemeAction.h"

#include "platform/dispatch/RunLoop.h"

namespace stilora {

// The names become the host part of the URL, so changing one changes the link that the receiving
// app must understand.
std::string_view URLSchemeAction::caseName() const {
  switch (kind) {
    case Kind::inputText:
      return "inputText";
    case Kind::voicePermissions:
      return "voicePermissions";
    case Kind::keyboardDictation:
      return "keyboardDictation";
    case Kind::keyboardScreen:
      return "keyboardScreen";
    case Kind::keyboardFullAccess:
      return "keyboardFullAccess";
    case Kind::openSettings:
      return "openSettings";
    case Kind::openKeyboardLanguage:
      return "openKeyboardLanguage";
    case Kind::startTutorial:
      return "startTutorial";
    case Kind::whatsNewScreen:
      return "whatsNewScreen";
  }
  return {};
}

std::optional<std::string> URLSchemeAction::url() const {
  const std::string_view host = caseName();
  if (host.empty()) return std::nullopt;
  return "stilora://" + std::string(host);
}

platform::Result<platform::ui::Application*> sharedApplication(
    const platform::ui::ViewController& controller) {
  for (const platform::ui::Responder* responder = &controller; responder;
       responder = responder->next()) {
    // The chain hands out const links; the application is the process's
    // one mutable object.
    auto* link = const_cast<platform::ui::Responder*>(responder);
    if (auto* application = dynamic_cast<platform::ui::Application*>(link)) {
      return platform::Result<platform::ui::Application*>::success(application);
    }
  }
  return platform::Result<platform::ui::Application*>::failure(
      platform::Error("UIViewController+sharedApplication", 1, ""));
}

// The URL is copied because the caller's string may be gone when the block runs; the application
// is captured by reference and must outlive it.
void openApp(platform::ui::Application& application, const std::string& url) {
  platform::dispatch::RunLoop::main().async([&application, url] { application.openURL(url); });
}

void open(const URLSchemeAction& action, const platform::ui::ViewController& controller) {
  const auto url = action.url();
  if (!url) return;
  const auto application = sharedApplication(controller).value();
  if (!application) return;
  openApp(**application, *url);
}

}  // namespace stilora
