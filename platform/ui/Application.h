#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dispatch/MemoryWarning.h"
#include "platform/ui/Responder.h"

namespace platform::ui {

// Posted on the default notification centre when the process runs low on
// memory; the name lives with the dispatch layer, which posts it.
using platform::dispatch::kApplicationDidReceiveMemoryWarningNotification;

// The end of the responder chain. It records the URLs it is asked to open
// and hands each to the opener, if one is set, on the next loop turn.
class Application : public Responder {
 public:
  using Opener = std::function<bool(const std::string& url)>;
  using Completion = std::function<void(bool success)>;

  static Application& shared();

  void openURL(const std::string& url, Completion completion = nullptr);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  void setOpener(Opener opener) { opener_ = std::move(opener); }

 private:
  std::vector<std::string> opened_;
  Opener opener_;
};

}  // namespace platform::ui
