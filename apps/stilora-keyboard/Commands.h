#pragma once
// Carries out the script commands on a simulator, as a person would: keys
// by touches on their views, the toolbar and the emoji keyboard by touches
// on theirs, the field as the user. Each command settles the keyboard and
// prints the state after it.
#include <cstdio>
#include <optional>
#include <string>

#include "apps/stilora-keyboard/ScriptParser.h"
#include "apps/stilora-keyboard/StatePrinter.h"
#include "platform/core/Result.h"
#include "platform/ui/View.h"

namespace stilora {
class PredictionsStackViewController;
}

namespace stilorakeyboard {

class Simulator;

struct OutputOptions {
  bool json = false;
  std::optional<std::string> pngDir;
};

class Commands {
 public:
  Commands(Simulator& simulator, OutputOptions output, std::FILE* out)
      : simulator_(simulator), output_(std::move(output)), out_(out) {}

  // Runs one command, settles and prints the state (the source line
  // first). A failure is printed in the state too; the caller decides
  // whether it ends the run.
  platform::Result<void> run(const Command& command, const std::string& source);
  // Prints the state as it is now, under `title`.
  void printState(const std::string& title, int line);
  bool quitRequested() const { return quit_; }
  // The state printed last.
  const StepState& lastState() const { return last_; }

 private:
  platform::Result<void> execute(const Command& command);
  platform::Result<void> expect(const Command& command);
  platform::Result<void> tapToolbarView(const char* className, size_t index, const char* what);
  // Presses `view` when a person can see it; else names `what` is missing.
  platform::Result<void> pressShown(const std::shared_ptr<platform::ui::View>& view,
                                    const std::string& what, double seconds = 0, int fingers = 1);
  platform::Result<void> suggest(const Word& which);
  void waitForRedraw(const stilora::PredictionsStackViewController& bar);
  bool emojiKeyboardShown() const;
  platform::Result<void> pickEmoji(const Word& which);
  platform::Result<void> switchLanguage(const std::string& code);
  platform::Result<void> tapMainButton(const std::string& how);
  // Opens a feature panel by its tab at the end of the corrections row.
  platform::Result<void> openFeature(const std::string& name);
  // Taps the apply, discard or add button of the chip at `index`.
  platform::Result<void> tapCorrection(size_t index, const std::string& action);
  // translate tap|language CODE|close, on the translate bar the feature
  // tab opened.
  platform::Result<void> translate(const std::vector<Word>& words);

  Simulator& simulator_;
  OutputOptions output_;
  std::FILE* out_;
  bool quit_ = false;
  StepState last_;
};

}  // namespace stilorakeyboard
