#pragma once
// The synonyms panel from a script: tapping a word of the shown sentence, a
// chip, dragging to another page, Apply and Dismiss; and what the state
// printer shows of it.
#include <memory>
#include <string>
#include <vector>

#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"
#include "apps/stilora-keyboard/ScriptParser.h"
#include "platform/core/Result.h"

namespace stilorakeyboard {

class Simulator;

// The synonyms panel in the keyboard's detail container, if it shows one.
std::shared_ptr<stilora::SynonymsDetailViewController> shownSynonymsPanel(Simulator& simulator);

// `synonyms word "TEXT"|chip N|page N|apply|dismiss`; chips and pages count
// from 0.
platform::Result<void> synonymsCommand(Simulator& simulator, const std::vector<Word>& words);

// What a reader sees of the panel: its page, the underlined words of that
// page (the chosen one in brackets) and the chips (the chosen one starred).
struct SynonymsPanelState {
  int page = 0;
  int pages = 0;
  std::vector<std::string> underlined;
  std::vector<std::string> chips;
};
std::optional<SynonymsPanelState> synonymsPanelState(Simulator& simulator);

}  // namespace stilorakeyboard
