#include "platform/ui/Share.h"

#include <atomic>

namespace platform::ui {

namespace {
std::atomic<ShareSink*>& installed() {
  static std::atomic<ShareSink*> sink{nullptr};
  return sink;
}
}  // namespace

ShareSink* ShareSink::current() { return installed().load(); }
void ShareSink::install(ShareSink* sink) { installed() = sink; }

void reportShareFailure(const Error& error) {
  if (auto* sink = ShareSink::current()) sink->shareFailed(error);
}

void ActivityViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  if (auto* sink = ShareSink::current()) sink->share(activityItems);
}

}  // namespace platform::ui
