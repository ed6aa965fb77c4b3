#pragma once

#include <string>

namespace platform::files::testing {

struct CommandResult {
  int status = -1;  // the exit status; -1 when the command did not exit normally
  std::string output;
};

// Runs `command` through the shell (it inherits the environment, so a
// TemporaryHome applies) and collects its standard output.
CommandResult runCommand(const std::string& command);

// The standard output with trailing line breaks removed.
std::string commandOutput(const std::string& command);

}  // namespace platform::files::testing
