/*
 * Runs shell commands through popen and collects what they print, either with the exit status or
 * as trimmed text alone.
 */
#include "platform/files/testing/Command.h"

#include <sys/wait.h>

#include <cstdio>

namespace platform::files::testing {

CommandResult runCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  // A command ended by a signal has no exit code, so status keeps its -1.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string commandOutput(const std::string& command) {
  std::string out = runCommand(command).output;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace platform::files::testing
