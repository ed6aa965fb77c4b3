#pragma once
// Reads the simulator's scripts: one command a line, words split at blanks,
// texts in double quotes (with \n, \" and \\), "#" to the end of the line a
// comment. The verb and the number of words are checked here, so that a
// script with a misspelt command fails before it types anything.
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Result.h"

namespace stilorakeyboard {

struct Word {
  std::string text;
  bool quoted = false;
  friend bool operator==(const Word&, const Word&) = default;
};

struct Command {
  int line = 0;
  std::string verb;
  std::vector<Word> words;  // after the verb
};

struct CommandSyntax {
  const char* verb;
  size_t minWords;
  size_t maxWords;  // SIZE_MAX for any number
  const char* usage;
};

// Every command the simulator knows, in the order `help` lists them.
const std::vector<CommandSyntax>& commandSyntax();

class ScriptParser {
 public:
  // One line; absent words (a blank or comment line) give an empty verb.
  // The error says what is wrong without the line number.
  static platform::Result<Command> parseLine(std::string_view line, int lineNumber);
  // A whole script; the error starts with "line N: ".
  static platform::Result<std::vector<Command>> parse(std::string_view script);
};

}  // namespace stilorakeyboard
