#pragma once
// The program for a person at a terminal: a prompt and line commands, and a
// live mode in which each key pressed taps a key of the keyboard.
#include <cstdio>

#include "apps/stilora-keyboard/Commands.h"

namespace stilorakeyboard {

class Simulator;

class Repl {
 public:
  Repl(Simulator& simulator, Commands& commands) : simulator_(simulator), commands_(commands) {}
  // Reads commands from standard input until quit or its end; 0 unless the
  // terminal could not be restored.
  int run();

 private:
  void live();

  Simulator& simulator_;
  Commands& commands_;
};

// Puts the terminal back as it was (raw mode off); safe from a signal
// handler.
void restoreTerminal();

}  // namespace stilorakeyboard
