/*
 * Turns script words into touches on the synonyms panel, and reads the panel back for printing.
 * Both directions begin at shownSynonymsPanel, so a hidden container or another kind of panel
 * gives an error for a command and nullopt for a state. Commands work through the simulator's
 * taps, presses and drags instead of setting the panel's fields, so the state read afterwards is
 * what those touches led to.
 */
#include "apps/stilora-keyboard/SynonymsCommands.h"

#include <charconv>

#include "apps/stilora-keyboard/Simulator.h"
#include "platform/text/Utf16.h"

namespace stilorakeyboard {
namespace {

using platform::Result;
using platform::ui::Point;
using platform::ui::View;

Result<void> failure(std::string message) {
  return Result<void>::failure(platform::Error::text(std::move(message)));
}

// Accepts decimal digits and nothing else: "12" gives 12, while "", "-1", "2x" and a number too
// large for size_t give nullopt.
std::optional<size_t> index(const std::string& text) {
  size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit without an error, so "2x" is caught only by comparing
  // end with the end of the text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Point centreInWindow(Simulator& simulator, const View& view, const platform::ui::Rect& rect) {
  return view.convertRectToView(rect, &simulator.app().window()).center();
}

}  // namespace

std::shared_ptr<stilora::SynonymsDetailViewController> shownSynonymsPanel(Simulator& simulator) {
  // A hidden container counts as no panel, even when a controller is still embedded in it.
  const auto& container = simulator.controller()->detailContainer();
  if (!container || simulator.controller()->detailContainerView()->isHidden()) return nullptr;
  // The cast gives null when the container holds some other detail controller.
  return std::dynamic_pointer_cast<stilora::SynonymsDetailViewController>(
      container->embeddedViewController());
}

// The action is w[0], so the caller must pass at least one word.
Result<void> synonymsCommand(Simulator& simulator, const std::vector<Word>& w) {
  const auto panel = shownSynonymsPanel(simulator);
  if (!panel) return failure("no synonyms panel is shown");
  const std::string& action = w[0].text;
  if (action == "word") {
    if (w.size() != 2) return failure("synonyms word \"TEXT\"");
    const auto page = panel->currentSentenceView();
    if (!page || !page->viewModel) return failure("the synonyms panel shows no sentence");
    const std::string& sentence = page->viewModel->text();
    // This takes the first match and knows no word boundaries: "he" would be found inside "the".
    const size_t at = sentence.find(w[1].text);
    if (at == std::string::npos) return failure("no \"" + w[1].text + "\" in \"" + sentence + "\"");
    // find counts bytes but the text view counts UTF-16 units. In "é big" the word "big" is at
    // byte 3 and at UTF-16 offset 2.
    const auto text = page->textView();
    const platform::ui::Rect word = text->firstRect(
        {platform::text::utf16OffsetOfByte(sentence, at), platform::text::utf16Length(w[1].text)});
    simulator.tapAt(centreInWindow(simulator, *text, word));
    return Result<void>::success();
  }
  if (action == "chip") {
    const auto at = w.size() == 2 ? index(w[1].text) : std::nullopt;
    if (!at) return failure("synonyms chip N");
    const auto chips = panel->synonymsView.lock()->stackView()->arrangedSubviews();
    if (*at >= chips.size())
      return failure("only " + std::to_string(chips.size()) + " chips are shown");
    return simulator.pressView(*chips[*at]);
  }
  if (action == "page") {
    const auto at = w.size() == 2 ? index(w[1].text) : std::nullopt;
    if (!at || *at >= panel->sentencesWithAdjectives.size())
      return failure("synonyms page N, N below " +
                     std::to_string(panel->sentencesWithAdjectives.size()));
    // One drag per page, as a finger pages through them.
    const auto scroll = panel->scrollView.lock();
    const auto frame = scroll->bounds();
    // The page is read again on each pass, after settle, because the drag decides where it lands.
    // A drag to the left, direction -1, goes to a later page: from 0 to 2 takes two drags and a
    // third check. The bound of 100 ends the loop if the drags stop moving the pages.
    for (int guard = 0; guard < 100; ++guard) {
      const int current = panel->pageControl.lock()->currentPage();
      if (current == static_cast<int>(*at)) return Result<void>::success();
      const double direction = current < static_cast<int>(*at) ? -1 : 1;
      const Point middle =
          scroll->convertPointToView({frame.midX(), frame.midY()}, &simulator.app().window());
      simulator.drag(middle, {middle.x + direction * frame.size.width * 0.6, middle.y});
      simulator.settle();
    }
    return failure("the pages did not reach " + w[1].text);
  }
  if (action == "apply" || action == "dismiss") {
    const auto button = action == "apply" ? panel->applyButton.lock() : panel->dismissButton.lock();
    // A disabled button is reported as a failure, so a script doesn't take a press without effect
    // for success.
    if (!button->isUserInteractionEnabled())
      return failure("the " + action + " button is disabled");
    return simulator.pressView(*button);
  }
  return failure("synonyms word \"TEXT\"|chip N|page N|apply|dismiss");
}

std::optional<SynonymsPanelState> synonymsPanelState(Simulator& simulator) {
  const auto panel = shownSynonymsPanel(simulator);
  if (!panel || !panel->isViewLoaded()) return std::nullopt;
  SynonymsPanelState state;
  state.page = panel->pageControl.lock()->currentPage();
  state.pages = static_cast<int>(panel->sentencesWithAdjectives.size());
  // With a page number out of range, as when there are no sentences, the underlined words stay
  // empty while the page counts and chips are still reported.
  if (state.page >= 0 && state.page < state.pages) {
    const auto& page = panel->sentencesWithAdjectives[static_cast<size_t>(state.page)];
    for (const auto& word : page->wordsWithSynonyms())
      state.underlined.push_back(page->selectedWord() && *page->selectedWord() == word
                                     ? "[" + word.text + "]"
                                     : word.text);
  }
  const auto chips = panel->synonymsView.lock();
  for (const auto& synonym : chips->synonyms())
    state.chips.push_back(chips->selectedSynonym() == synonym ? synonym.synonym + "*"
                                                              : synonym.synonym);
  return state;
}

}  // namespace stilorakeyboard
