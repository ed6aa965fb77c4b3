/*
 * Turns script text into commands in two layers: a line is split into words and checked against a
 * table of verbs and word counts, and a script is cut into lines that each go through the same
 * check. The table also supplies the usage texts, which serve both as help and as error messages.
 * Errors travel back as failed results, and the first one ends the parse. No state is kept between
 * lines, so the prompt can parse one line at a time with the same rules as a script.
 */
#include "apps/stilora-keyboard/ScriptParser.h"

#include <cstdint>
#include <utility>

namespace stilorakeyboard {

namespace {

platform::Result<Command> lineError(std::string message) {
  return platform::Result<Command>::failure(platform::Error::text(std::move(message)));
}

}  // namespace

const std::vector<CommandSyntax>& commandSyntax() {
  // Built on the first call and kept for the life of the program, so callers may hold references
  // to its entries. The counts leave out the verb: "hold a" has one word where hold needs two, and
  // is answered with the usage text.
  static const std::vector<CommandSyntax> table{
      {"tap", 1, SIZE_MAX,
       "tap KEY [KEY ...]       taps keys 0.15 s apart (letters, space, "
       "backspace, return, shift, symbols, emoji, fullstop ...)"},
      {"tap-at", 2, 2, "tap-at X Y               touches the window at that point"},
      {"type", 1, 1, "type \"TEXT\"              types the text through the keys"},
      {"longpress", 1, 2, "longpress KEY [OPTION]   holds a key; slides to the option"},
      {"hold", 2, 2, "hold KEY SECONDS         holds a key (backspace repeats)"},
      {"slide-space", 1, 1, "slide-space DX           moves the caret with the space bar"},
      {"suggest", 1, 1, "suggest N|\"TEXT\"         taps a prediction"},
      {"undo", 0, 0, "undo                     taps the undo prediction"},
      {"keep", 0, 0, "keep                     taps the kept word"},
      {"emoji-suggest", 1, 1, "emoji-suggest N          taps an emoji suggestion"},
      {"emoji-pick", 1, 1, "emoji-pick N|\"EMOJI\"     picks from the emoji keyboard's grid"},
      {"emoji-search", 1, 1, "emoji-search \"TEXT\"      searches the emoji keyboard"},
      {"letters", 0, 0, "letters                  back to the letter keys"},
      {"mainbutton", 0, 1, "mainbutton [tap|language|debug]"},
      {"correction", 2, 2, "correction N apply|discard|add"},
      {"feature", 1, 1, "feature synonyms|translate|mood   opens a panel from the feature tabs"},
      {"synonyms", 1, 2, "synonyms word \"TEXT\"|chip N|page N|apply|dismiss"},
      {"translate", 1, 2,
       "translate tap|language CODE|close   taps the translate button, picks the source "
       "language (its row, then Done) or closes the translate bar"},
      {"language", 1, 1, "language en|de|es        switches the keyboard language"},
      {"user-text", 1, 4, "user-text \"TEXT\" [cursor N|select A B]   the user edits the field"},
      {"user-cursor", 1, 1, "user-cursor N            the user moves the caret"},
      {"user-select", 2, 2, "user-select A B          the user selects characters A to B"},
      {"user-tap", 1, 1, "user-tap N               the user taps in the field"},
      {"set", 2, 2, "set KEY VALUE            stores a setting (VALUE as JSON)"},
      {"wait", 1, 1, "wait SECONDS             lets time pass"},
      {"png", 1, 2, "png NAME [dark]          draws the keyboard to NAME.png"},
      {"state", 0, 0, "state                    prints the state"},
      {"quit", 0, 0, "quit                     ends the program"},
      {"expect", 1, 3,
       "expect text|cursor|prediction N|predictions-contain|emoji-suggestions-contain|toolbar|"
       "top-badge|bottom-badge|corrections|panel|mood-top|mood-message|requests|opened-url|"
       "translate-field|translation|translate-button VALUE"},
  };
  return table;
}

platform::Result<Command> ScriptParser::parseLine(std::string_view line, int lineNumber) {
  Command command;
  command.line = lineNumber;
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // Carriage return counts as a blank, so scripts with CRLF line ends read the same as those
    // with LF.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested only where a word would start: in "tap a #b" the rest is a comment, while "tap a#b"
    // has the single word a#b.
    if (c == '#') break;
    Word word;
    if (c == '"') {
      word.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          word.text += d;
          continue;
        }
        // A backslash as the last character leaves closed false, so the line is reported as
        // unterminated.
        if (i >= line.size()) break;
        const char e = line[i++];
        switch (e) {
          case 'n':
            word.text += '\n';
            break;
          case '"':
            word.text += '"';
            break;
          case '\\':
            word.text += '\\';
            break;
          default:
            return lineError(std::string("unknown escape \\") + e);
        }
      }
      if (!closed) return lineError("unterminated text");
      // Text such as "ab"c is refused here and ab"c in the branch below, so a forgotten blank or
      // quote cannot silently merge or split words.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        return lineError("a blank must follow a quoted text");
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') return lineError("a quote inside a word");
        word.text += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  // Success with the line number set and the verb empty; callers test the verb to skip such lines.
  if (words.empty()) return platform::Result<Command>::success(std::move(command));
  if (words.front().quoted) return lineError("a command starts with its name");
  command.verb = words.front().text;
  command.words.assign(words.begin() + 1, words.end());
  for (const CommandSyntax& syntax : commandSyntax()) {
    if (command.verb != syntax.verb) continue;
    if (command.words.size() < syntax.minWords || command.words.size() > syntax.maxWords)
      return lineError("usage: " + std::string(syntax.usage));
    return platform::Result<Command>::success(std::move(command));
  }
  // These two are not in the table, since the prompt carries them out itself. Their word count is
  // not checked.
  if (command.verb == "help" || command.verb == "live")
    return platform::Result<Command>::success(std::move(command));
  return lineError("unknown command \"" + command.verb + "\"");
}

platform::Result<std::vector<Command>> ScriptParser::parse(std::string_view script) {
  std::vector<Command> out;
  int number = 0;
  size_t start = 0;
  // The test includes the end itself, so an empty script, or the nothing after a final newline, is
  // parsed as one more blank line and adds no command.
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    ++number;
    auto parsed = parseLine(script.substr(start, end - start), number);
    // One bad line discards the commands already read, so a caller gets the whole script or none
    // of it.
    if (parsed.isFailure())
      return platform::Result<std::vector<Command>>::failure(platform::Error::text(
          "line " + std::to_string(number) + ": " + parsed.failureError().message()));
    if (!parsed.successValue().verb.empty()) out.push_back(std::move(parsed).successValue());
    if (end == script.size()) break;
    start = end + 1;
  }
  return platform::Result<std::vector<Command>>::success(std::move(out));
}

}  // namespace stilorakeyboard
