#pragma once
// The simulator in a web browser: a small HTTP server on 127.0.0.1 that
// shows the keyboard's frames and state on a page and turns the page's
// mouse and keyboard events into touches and key taps. The simulator runs
// on the calling thread; the server's threads only exchange messages with
// it. The page may start the keyboard again on another device profile, in
// another host field or with other services.
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "apps/stilora-keyboard/Simulator.h"
#include "platform/core/Result.h"

namespace stilorakeyboard {

// One thing the page asks for, checked before it reaches the simulator.
struct WebInput {
  enum class Kind { down, move, up, key, command, appearance, configure };
  Kind kind = Kind::key;
  double x = 0, y = 0;  // points of the keyboard's view
  std::string text;     // the key's character, or "backspace" / "return"
  nlohmann::json args;  // a host command's name and values, or the new setup
  bool dark = false;
};

// Parses and bounds a request body; the reason when it is refused.
platform::Result<WebInput> parseWebInput(const std::string& body, double viewWidth,
                                         double viewHeight);

class WebServer {
 public:
  // The most inputs waiting for the simulator; more are refused.
  static constexpr size_t kQueueLimit = 256;
  // The shortest time between two frames while the keyboard animates.
  static constexpr double kFrameInterval = 1.0 / 30;
  // How long after an input frames keep being drawn (popups, animations).
  static constexpr double kActiveAfterInput = 1.5;

  // Serves a started simulator; the state of its steps is printed to
  // `transcript`.
  WebServer(std::unique_ptr<Simulator> simulator, std::FILE* transcript);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds 127.0.0.1 at `port` (0: a free one); the port bound.
  platform::Result<int> bind(int port);
  // Serves until `stop` is set, running the simulator on this thread.
  void run(const volatile std::sig_atomic_t& stop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace stilorakeyboard
