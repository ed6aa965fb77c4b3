#pragma once
// The developer's console for lines that carry the user's text (what the
// scanning proxy reads and writes, the sentence at the cursor). It writes to
// standard error only, never through the log and never to a file, and is off
// unless the configuration entry "debug.console" is true or the environment
// variable STILORA_DEBUG_CONSOLE is "1". Callers build such lines only
// while it is on, so that an ordinary run neither formats them nor reads
// the host for them.
#include <optional>
#include <string>
#include <string_view>

namespace stilora {

class DebugConsole {
 public:
  static bool isOn();
  // Writes one line; line breaks inside it are shown as U+2B90.
  static void print(std::string_view line);
  // Builds and writes the line only while the console is on.
  template <typename Build>
  static void printIfOn(Build&& build) {
    if (isOn()) print(build());
  }
  // `text` with every line break (CR LF counted once) as U+2B90.
  static std::string shown(std::string_view text);

  // Forces the console on or off for the life of the object (tests).
  class Override {
   public:
    explicit Override(bool on);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

   private:
    std::optional<bool> previous_;
  };
};

}  // namespace stilora
