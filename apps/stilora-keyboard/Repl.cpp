/*
 * Runs a prompt that parses each line typed and hands the command to commands_, plus a live mode
 * that turns single key presses into touches on the simulated keyboard. The prompt answers help
 * and live itself; other commands go to commands_, which also says when to quit. Live mode takes
 * the terminal out of line buffering, polls for bytes and lets the simulator's time run while none
 * come. The saved terminal settings and the raw-mode flag are shared by the whole file, so
 * restoreTerminal can undo the mode from outside the class.
 */
#include "apps/stilora-keyboard/Repl.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

#include "apps/stilora-keyboard/ScriptParser.h"
#include "apps/stilora-keyboard/Simulator.h"

namespace stilorakeyboard {

namespace {

struct termios savedTerminal;
// Set only once savedTerminal holds the real settings and the switch has succeeded, so
// restoreTerminal does not write an unfilled struct. The type is one a signal handler may read and
// write.
volatile sig_atomic_t rawMode = 0;

bool enterRawMode() {
  if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  struct termios raw = savedTerminal;
  // Without ICANON a byte arrives as soon as it is pressed, and without ECHO the keys do not print
  // among the states. ISIG is left alone, so Ctrl-C still raises its signal.
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
  rawMode = 1;
  return true;
}

// Reads one byte, waiting at most `ms` milliseconds; -1 when none came,
// -2 at the end of input.
int readByte(int ms) {
  struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
  // A poll that fails or is interrupted counts as no byte, so the live loop just polls again.
  if (::poll(&fd, 1, ms) <= 0) return -1;
  unsigned char c = 0;
  const ssize_t n = ::read(STDIN_FILENO, &c, 1);
  if (n <= 0) return -2;
  return c;
}

void printHelp() {
  std::printf("commands:\n");
  for (const CommandSyntax& syntax : commandSyntax()) std::printf("  %s\n", syntax.usage);
  std::printf(
      "  live                     each key pressed taps a key (Tab: first prediction, arrows: "
      "space-bar slide, Esc: back)\n"
      "  help                     this list\n");
}

}  // namespace

void restoreTerminal() {
  if (rawMode) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    rawMode = 0;
  }
}

int Repl::run() {
  std::printf("stilora-keyboard: type \"help\" for the commands, \"quit\" to end\n");
  int lineNumber = 0;
  std::string line;
  while (true) {
    std::printf("stilora> ");
    std::fflush(stdout);
    if (!std::getline(std::cin, line)) break;
    ++lineNumber;
    auto parsed = ScriptParser::parseLine(line, lineNumber);
    if (parsed.isFailure()) {
      std::printf("error: %s\n", parsed.failureError().message().c_str());
      continue;
    }
    const Command& command = parsed.successValue();
    // Blank and comment lines come back as a success with no verb; they have already been counted
    // in lineNumber.
    if (command.verb.empty()) continue;
    if (command.verb == "help") {
      printHelp();
      continue;
    }
    if (command.verb == "live") {
      live();
      continue;
    }
    auto ran = commands_.run(command, line);
    if (ran.isFailure()) std::printf("error: %s\n", ran.failureError().message().c_str());
    if (commands_.quitRequested()) break;
  }
  std::printf("\n");
  return 0;
}

void Repl::live() {
  if (!enterRawMode()) {
    std::printf("error: live mode needs a terminal\n");
    return;
  }
  std::printf(
      "live: keys tap the keyboard; Tab takes the first prediction, the arrows slide the "
      "space bar, Esc leaves\n");
  std::fflush(stdout);
  const auto show = [&](const std::string& title) { commands_.printState(title, 0); };
  std::string pending;  // bytes of a UTF-8 character still arriving
  while (true) {
    const int c = readByte(100);
    if (c == -2) break;
    if (c == -1) {
      // Nothing pressed: let the keyboard settle on the real clock.
      simulator_.pass(0.05);
      continue;
    }
    std::string title;
    platform::Result<void> done = platform::Result<void>::success();
    if (c == 27) {
      // Esc alone leaves; Esc [ C/D are the arrows.
      const int next = readByte(30);
      // Silence for 30 ms means the key was Esc itself, since a terminal sends the rest of an
      // arrow sequence right behind its Esc byte.
      if (next == -1 || next == -2) break;
      const int which = readByte(30);
      if (next == '[' && (which == 'C' || which == 'D')) {
        title = which == 'C' ? "slide-space 20" : "slide-space -20";
        done = simulator_.slideSpace(which == 'C' ? 20 : -20);
      } else {
        continue;
      }
    } else if (c == '\t') {
      title = "suggest 0";
      Command command{0, "suggest", {{"0", false}}};
      done = commands_.run(command, title);
      continue;
    } else if (c == 127 || c == 8) {
      title = "tap backspace";
      done = simulator_.tapKey("backspace");
    } else if (c == '\r' || c == '\n') {
      title = "tap return";
      done = simulator_.tapKey("return");
    } else if (c == 4) {
      // Ctrl-D: with ICANON off it arrives as an ordinary byte 4 and does not end the input, so it
      // is handled here.
      break;
    } else {
      pending += char(c);
      if ((c & 0xC0) == 0x80 || c >= 0xC0) {
        // A multi-byte character: wait for its last byte.
        const unsigned char lead = static_cast<unsigned char>(pending[0]);
        // The lead byte gives the length. For é the bytes are C3 A9: C3 needs 2 and waits, A9
        // completes the pair and both are typed together. An ASCII byte skips this test.
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (pending.size() < need) continue;
      }
      title = "type \"" + pending + "\"";
      done = simulator_.type(pending);
      pending.clear();
    }
    // The state is shown twice, right after the touch and again once the keyboard has settled, so
    // both the immediate and the delayed effects can be seen.
    show(title);
    if (done.isFailure()) std::printf("error: %s\n", done.failureError().message().c_str());
    simulator_.settle();
    show(title + " (settled)");
  }
  restoreTerminal();
  std::printf("live: back to commands\n");
}

}  // namespace stilorakeyboard
