/*
 * Opens URLs for the shared application: each is recorded at once, then the opener runs from the
 * main loop.
 */
#include "platform/ui/Application.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Context.h"

namespace platform::ui {

Application& Application::shared() { return *Context::current().application(); }

void Application::openURL(const std::string& url, Completion completion) {
  opened_.push_back(url);
  auto weak = weak_from_this();
  dispatch::RunLoop::main().async([weak, url, completion] {
    // Null once the application is gone; the completion then still runs, with false.
    auto self = std::static_pointer_cast<Application>(weak.lock());
    const bool ok = self && self->opener_ ? self->opener_(url) : false;
    if (completion) completion(ok);
  });
}

}  // namespace platform::ui
