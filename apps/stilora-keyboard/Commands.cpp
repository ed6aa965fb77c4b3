/*
 * Carries out parsed script commands on a simulated keyboard, one at a time, and reports the state
 * each one leaves. run() is the way in: execute() picks the handler for the verb, the simulator
 * settles, expect() compares when asked, and the captured state is printed as text or JSON. The
 * handlers mostly find the view a person would touch, press it and let the simulator settle before
 * they look at what came of it. They share the simulator, so each command starts from where the
 * last one left off. A failure travels back as a Result and is also kept in the printed state.
 */
#include "apps/stilora-keyboard/Commands.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

#include "KeyboardKit/Emoji/EmojiViews.h"
#include "StiloraKeyboard/LanguageCells/LanguageCells.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/Toolbar/Bars/CorrectionToolbarButton.h"
#include "StiloraKeyboard/Toolbar/Bars/CorrectionsStackViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/MoreFeaturesViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Translate/TranslateLanguagePickerViewController.h"
#include "apps/stilora-keyboard/Simulator.h"
#include "apps/stilora-keyboard/SynonymsCommands.h"
#include "platform/ui/Window.h"

namespace stilorakeyboard {

using platform::Result;

namespace {

Result<void> failure(std::string message) {
  return Result<void>::failure(platform::Error::text(std::move(message)));
}

// The whole text has to be a number: "1.5" gives 1.5, while "", "1.5s" and " 1" give nothing.
// from_chars ignores the locale, so the decimal sign is the point everywhere.
std::optional<double> number(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Reads an unsigned whole number: "12" gives 12, while "-1", "2x", "" and a value too large for
// size_t give nothing.
std::optional<size_t> index(const std::string& text) {
  size_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The shown views of a class under `root`, left to right, top to bottom.
std::vector<platform::ui::View*> shownViews(platform::ui::View& root, const char* className) {
  // Plain pointers that own nothing: use them before the simulator runs on and views may leave the
  // tree.
  std::vector<platform::ui::View*> found;
  std::function<void(platform::ui::View&)> walk = [&](platform::ui::View& view) {
    // Returning here skips the whole subtree, since nothing inside a hidden or transparent view
    // can be seen.
    if (view.isHidden() || view.alpha() <= 0) return;
    if (view.className() == className) found.push_back(&view);
    for (const auto& child : view.subviews()) walk(*child);
  };
  walk(root);
  // Bounds are local to each view, so both are converted to the root's coordinates before
  // comparing. Views at (40, 0), (0, 30) and (0, 0) come out as (0, 0), (40, 0), (0, 30). The tops
  // are compared exactly, so a view even slightly lower sorts after the whole row above it; views
  // with equal corners keep the order of the walk.
  std::stable_sort(found.begin(), found.end(), [&](platform::ui::View* a, platform::ui::View* b) {
    const auto fa = a->convertRectToView(a->bounds(), &root);
    const auto fb = b->convertRectToView(b->bounds(), &root);
    return fa.minY() != fb.minY() ? fa.minY() < fb.minY() : fa.minX() < fb.minX();
  });
  return found;
}

// A view a person can see: in the window, and neither it nor a view above
// it hidden or transparent.
bool visibleInWindow(const platform::ui::View& view) {
  const platform::ui::View* at = &view;
  for (; at; at = at->superviewRaw()) {
    if (at->isHidden() || at->alpha() <= 0) return false;
    // Stops on the topmost view instead of running on to null, so that the cast below can ask
    // whether it is a window. A tree taken off the screen ends in some other view and fails there.
    if (!at->superviewRaw()) break;
  }
  return at && dynamic_cast<const platform::ui::Window*>(at) != nullptr;
}

}  // namespace

// Runs one step and prints it whether it worked or not; the result returned is the one for the
// caller to act on.
Result<void> Commands::run(const Command& command, const std::string& source) {
  auto done = execute(command);
  // "state" and "quit" only look or stop, so they leave the simulated time as it is.
  if (command.verb != "state" && command.verb != "quit") simulator_.settle();
  // execute() does nothing for "expect"; the check waits until here so that it sees the keyboard
  // after it has settled.
  if (command.verb == "expect" && done.isSuccess()) done = expect(command);
  last_ = captureState(simulator_);
  // Set after the capture, which replaces the whole of last_ and would drop the message.
  if (done.isFailure()) last_.failure = done.failureError().message();
  if (output_.json) {
    nlohmann::json step = {{"line", command.line}, {"command", source}, {"time", simulator_.now()}};
    step["state"] = stateJson(last_);
    std::fprintf(out_, "%s\n", step.dump().c_str());
  } else {
    std::fprintf(out_, "> %s\n%s", source.c_str(), stateText(last_).c_str());
  }
  // Lets a program reading the output see each step as soon as it is done.
  std::fflush(out_);
  return done;
}

// Reports the current state under a title without running a command or letting time pass. `line`
// is used in the JSON form only.
void Commands::printState(const std::string& title, int line) {
  last_ = captureState(simulator_);
  if (output_.json) {
    nlohmann::json step = {{"line", line}, {"command", title}, {"time", simulator_.now()}};
    step["state"] = stateJson(last_);
    std::fprintf(out_, "%s\n", step.dump().c_str());
  } else {
    std::fprintf(out_, "> %s\n%s", title.c_str(), stateText(last_).c_str());
  }
  std::fflush(out_);
}

// `at` counts from 0 in reading order among the shown views of the class: with three of them, 2 is
// the last, and 3 fails with the number that are shown.
Result<void> Commands::tapToolbarView(const char* className, size_t at, const char* what) {
  auto root = simulator_.app().window().sharedView();
  auto views = shownViews(*root, className);
  if (views.empty()) return failure(std::string("no ") + what + " is shown");
  if (at >= views.size())
    return failure(std::string("only ") + std::to_string(views.size()) + " " + what +
                   "s are shown");
  auto* view = views[at];
  // tapAt() gets a point in the root's coordinates, hence the conversion of the view's own bounds.
  simulator_.tapAt(view->convertRectToView(view->bounds(), root.get()).center());
  return Result<void>::success();
}

// Accepts null, so callers can pass the result of a weak pointer's lock() directly; a view that is
// gone and one that is hidden give the same message. A `seconds` of 0 or less stands for the usual
// press.
Result<void> Commands::pressShown(const std::shared_ptr<platform::ui::View>& view,
                                  const std::string& what, double seconds, int fingers) {
  if (!view || !visibleInWindow(*view)) return failure(what + " is not shown");
  return simulator_.pressView(*view, seconds > 0 ? seconds : Simulator::kPressDuration, fingers);
}

// The bar ignores taps while a redraw is pending; a person taps what has
// stopped changing.
void Commands::waitForRedraw(const stilora::PredictionsStackViewController& bar) {
  // Waits in steps of 0.01, so at most about one simulated second. It gives no error if the redraw
  // is still pending after that.
  for (int i = 0; bar.needsContentUpdate() && i < 100; ++i) simulator_.pass(0.01);
}

// An unquoted number is a position from 0, anything else is the text to look for: suggest 1
// presses the second prediction, suggest "1" the one that reads 1.
Result<void> Commands::suggest(const Word& which) {
  auto toolbar = simulator_.toolbar();
  if (!toolbar || !toolbar->predictions) return failure("the keyboard shows no predictions bar");
  auto& bar = *toolbar->predictions;
  waitForRedraw(bar);
  // In the order of the predictions, so that one index serves both lists.
  const std::shared_ptr<platform::ui::View> buttons[] = {bar.predictButton1, bar.predictButton2,
                                                         bar.predictButton3};
  const auto& shown = bar.predictions();
  std::optional<size_t> at = which.quoted ? std::nullopt : index(which.text);
  if (!at) {
    // Only three buttons exist, so a match further down the list does not count. With equal texts
    // the first one wins.
    for (size_t i = 0; shown && i < shown->size() && i < 3 && !at; ++i)
      if ((*shown)[i].newString == which.text) at = i;
    if (!at) return failure("no prediction \"" + which.text + "\" is shown");
  }
  // Needed for a position typed as a number, which has not been compared with the list yet.
  // `shown` is tested before its size is read, as there may be no predictions at all.
  if (*at >= 3 || !shown || *at >= shown->size())
    return failure("no prediction " + which.text + " is shown");
  return pressShown(buttons[*at], "prediction " + which.text);
}

// When this holds, the controller and its emoji view controller both exist; pickEmoji() relies on
// that and follows them without testing again.
bool Commands::emojiKeyboardShown() const {
  const auto& controller = simulator_.controller();
  return controller && controller->emojiContainer() && !controller->emojiContainer()->isHidden() &&
         controller->emojiViewController();
}

// Opens the emoji keyboard with its key when needed and presses the grid's
// cell: the Nth of the cells in view (by section, then item), or the one
// showing the emoji.
Result<void> Commands::pickEmoji(const Word& which) {
  if (!emojiKeyboardShown()) {
    auto opened = simulator_.tapKey("emoji");
    if (opened.isFailure()) return opened;
    // The key's effect has to play out before the keyboard is looked at again.
    simulator_.settle();
    if (!emojiKeyboardShown()) return failure("the emoji key did not open the emoji keyboard");
  }
  auto grid = simulator_.controller()->emojiViewController()->collectionView.lock();
  if (!grid) return failure("the emoji keyboard shows no grid");
  auto paths = grid->indexPathsForVisibleItems();
  // Sorted so that the Nth cell means the same one whatever order the grid lists them in.
  std::sort(paths.begin(), paths.end());
  const std::optional<size_t> at = which.quoted ? std::nullopt : index(which.text);
  for (size_t i = 0; i < paths.size(); ++i) {
    auto cell = std::dynamic_pointer_cast<keyboardkit::EmojiCollectionViewCell>(
        grid->cellForItem(paths[i]));
    // A path without an emoji cell is passed over but still uses up its number, because i counts
    // paths and not cells.
    if (!cell) continue;
    // With a number the position decides, without one the cell's text does, and the first match is
    // pressed.
    if (at ? *at == i : cell->label->text() == which.text)
      return pressShown(cell, "the emoji cell " + which.text);
  }
  return failure("no emoji cell " + which.text + " is in view");
}

// As a person switches: the container app enables the language when it is
// off; on the keyboard, a long press of the main button opens the switcher,
// whose list is slid until the language's row shows, and the row is tapped.
Result<void> Commands::switchLanguage(const std::string& code) {
  const auto language = stilora::fromString<stilora::KeyboardLanguage>(code);
  if (!language) return failure("unknown language " + code + " (en, de or es)");
  auto enabled = simulator_.enableLanguage(code);
  if (enabled.isFailure()) return enabled;
  auto held = tapMainButton("language");
  if (held.isFailure()) return held;
  simulator_.settle();
  auto& window = simulator_.app().window();
  auto root = window.sharedView();
  const std::string name = stilora::displayName(*language);
  // Searches afresh on each call, since the list may show other cells after a slide. Rows are told
  // apart by the language's display name, and the pointer returned keeps the cell alive for the
  // press.
  const auto rowShown = [&]() -> std::shared_ptr<platform::ui::View> {
    for (auto* view : shownViews(*root, "LanguageSwitchTableViewCell")) {
      auto& cell = dynamic_cast<stilora::LanguageSwitchTableViewCell&>(*view);
      auto title = cell.titleLabel.lock();
      if (title && title->text() == name)
        return std::static_pointer_cast<platform::ui::View>(cell.shared_from_this());
    }
    return nullptr;
  };
  // The list's visible part: the table's frame, clipped by the window.
  auto tables = shownViews(*root, "TableView");
  const platform::ui::View* table = tables.empty() ? nullptr : tables.front();
  // Only the lower edge is tested, because the list is slid upwards. If the table ends at 260 but
  // the window at 216, a row ending at 216.4 counts as visible and one ending at 230 does not.
  // Call it only with a table at hand; the loop below tests that first.
  const auto visible = [&](const platform::ui::View& row) {
    const auto list = table->convertRectToView(table->bounds(), &window);
    const auto frame = row.convertRectToView(row.bounds(), &window);
    return frame.maxY() <= std::min(list.maxY(), window.bounds().maxY()) + 0.5;
  };
  // A row beyond the list's end comes into view as the list is slid up.
  for (int slides = 0; table && slides < 6; ++slides) {
    if (auto row = rowShown(); row && visible(*row)) break;
    const auto list = table->convertRectToView(table->bounds(), &window);
    const double bottom = std::min(list.maxY(), window.bounds().maxY());
    // Four points above the visible end, so the finger comes down inside the list and inside the
    // window.
    const platform::ui::Point from{list.midX(), bottom - 4};
    simulator_.slideAndHold(from, {from.x, from.y - 30});
    simulator_.settle();
  }
  // Tried even if the slides ran out before the whole row was in view; the language check after
  // the press then decides.
  if (auto row = rowShown()) {
    auto pressed = pressShown(row, "the row " + name);
    if (pressed.isFailure()) return pressed;
    simulator_.settle();
    const std::string now = simulator_.controller()->currentLanguageCode();
    // Follows the keyboard's actual language, even when it is not the one asked for, so that later
    // typing matches the keys on display.
    simulator_.setTypingLanguage(now);
    if (now != code) return failure("the switcher's row " + name + " did not switch the keyboard");
    return Result<void>::success();
  }
  return failure("the language switcher shows no row " + name);
}

Result<void> Commands::tapMainButton(const std::string& how) {
  auto toolbar = simulator_.toolbar();
  if (!toolbar || !toolbar->stiloraButton) return failure("no main button is shown");
  const auto view = toolbar->stiloraButton->view();
  // The language switcher opens on a press of half a second, the debug
  // menu on one with two fingers.
  if (how == "tap") return pressShown(view, "the main button");
  // Held for 0.7 seconds, well past the half second that the switcher needs.
  if (how == "language") return pressShown(view, "the main button", 0.7);
  if (how == "debug") return pressShown(view, "the main button", 0.7, 2);
  return failure("mainbutton [tap|language|debug]");
}

// Opens the corrections row if needed, brings the feature's tab into view and presses it. Each
// stage is checked before the next, so the message says which one failed.
Result<void> Commands::openFeature(const std::string& name) {
  using Feature = stilora::MoreFeature;
  const std::optional<Feature> feature = name == "synonyms"    ? std::optional(Feature::synonyms)
                                         : name == "translate" ? std::optional(Feature::translate)
                                         : name == "mood"      ? std::optional(Feature::mood)
                                                               : std::nullopt;
  if (!feature) return failure("feature synonyms|translate|mood");
  auto bar = simulator_.toolbar();
  if (!bar || !bar->corrections) return failure("the keyboard shows no toolbar");
  // The feature tabs sit at the end of the corrections row, which the main
  // button opens.
  if (!bar->toolbarExpanded) {
    // Pressed only while the row is closed; an open row goes straight to the tabs.
    auto tapped = tapMainButton("tap");
    if (tapped.isFailure()) return tapped;
    simulator_.settle();
    if (!bar->toolbarExpanded) {
      // The button may have opened something else, so the message names the panel that came up
      // instead.
      const auto shown = captureState(simulator_).panel;
      return failure("the main button did not open the corrections row" +
                     (shown ? " (it showed " + *shown + ")" : std::string()));
    }
  }
  auto tabs = bar->corrections->moreFeatureView;
  if (!tabs) return failure("the corrections row has no feature tabs");
  const auto& tab = *feature == Feature::synonyms    ? tabs->synonymsFeatureButtonView
                    : *feature == Feature::translate ? tabs->translateFeatureButtonView
                                                     : tabs->moodFeatureButtonView;
  if (!tab) return failure("no " + name + " tab");
  auto root = simulator_.app().window().sharedView();
  // The tab must lie within the root's width from edge to edge: in a root 390 wide, one from 380
  // to 420 is not visible. The height is not looked at.
  const auto visible = [&] {
    const auto frame = tab->convertRectToView(tab->bounds(), root.get());
    return !tab->isHidden() && frame.minX() >= 0 && frame.maxX() <= root->bounds().width();
  };
  if (!visible()) {
    // Past the chips: the user swipes the row to its end.
    if (auto scroller = bar->corrections->scrollview.lock()) {
      // The furthest offset is the content's width less the visible width: 700 - 390 = 310.
      // Content narrower than the row would give a negative offset, such as 300 - 390 = -90, which
      // is raised to 0 below.
      const double end = scroller->contentSize().width - scroller->bounds().width();
      scroller->setContentOffset({std::max(0.0, end), scroller->contentOffset().y});
      simulator_.settle();
    }
    if (!visible()) return failure("the " + name + " tab is not shown");
  }
  return pressShown(tab, "the " + name + " tab");
}

// `at` counts the chips from 0, leaving out other views in the same row.
Result<void> Commands::tapCorrection(size_t at, const std::string& action) {
  auto toolbar = simulator_.toolbar();
  if (!toolbar || !toolbar->corrections || !toolbar->toolbarExpanded)
    return failure("the correction chips are not shown (mainbutton opens the toolbar)");
  auto& bar = *toolbar->corrections;
  auto row = bar.stackView.lock();
  std::vector<std::shared_ptr<stilora::CorrectionToolbarButton>> chips;
  if (row)
    for (const auto& view : row->arrangedSubviews)
      if (auto chip = std::dynamic_pointer_cast<stilora::CorrectionToolbarButton>(view))
        chips.push_back(chip);
  // This also covers a row that no longer exists, as the list of chips is then empty.
  if (at >= chips.size())
    return failure("the bar holds " + std::to_string(chips.size()) + " correction chips");
  const auto& chip = chips[at];
  // A chip on a later page comes into view with the bar's next button, as
  // a person pages to it.
  auto& window = simulator_.app().window();
  // Half a point of tolerance on both sides keeps rounding from turning a chip at the page's edge
  // into one that is off it.
  const auto onPage = [&] {
    auto scroller = bar.scrollview.lock();
    if (!scroller) return false;
    const auto page = scroller->convertRectToView(scroller->bounds(), &window);
    const auto frame = chip->convertRectToView(chip->bounds(), &window);
    return frame.minX() >= page.minX() - 0.5 && frame.maxX() <= page.maxX() + 0.5;
  };
  // Pages forward only, and at most twenty times; a next button that is not shown ends the search
  // with its own message.
  for (int pages = 0; !onPage() && pages < 20; ++pages) {
    auto paged = pressShown(bar.nextItemButton.lock(), "the next button of the correction bar");
    if (paged.isFailure()) return paged;
    simulator_.settle();
  }
  if (!onPage()) return failure("correction chip " + std::to_string(at) + " cannot be paged to");
  // Whatever is neither "apply" nor "discard" is taken as "add"; execute() lets only these three
  // words through.
  const auto target = action == "apply"     ? chip->applyButton.lock()
                      : action == "discard" ? chip->discardButton.lock()
                                            : chip->addButton.lock();
  return pressShown(target, "the " + action + " button of chip " + std::to_string(at));
}

// "tap" and "close" are single presses, while "language" goes through the whole picker: open it,
// find the row, press it, then press Done. The simulator settles after each press because the next
// check depends on its effect.
Result<void> Commands::translate(const std::vector<Word>& w) {
  const std::string& action = w[0].text;
  // "language" needs its code as a second word and the other actions take none. An unknown single
  // word passes here and is refused further down, after the bar has been found.
  if (action == "language" ? w.size() != 2 : w.size() != 1)
    return failure("translate tap|language CODE|close");
  auto bar = translateBar(simulator_);
  auto toolbar = simulator_.toolbar();
  // The toolbar and its corrections are followed without a test only because a translate bar was
  // found.
  auto container = bar ? toolbar->corrections->translateViewContainer.lock() : nullptr;
  if (!bar || !container || container->isHidden() || container->alpha() <= 0)
    return failure("the translate bar is not shown (feature translate opens it)");
  if (action == "tap") {
    if (!bar->translateButtonViewController) return failure("the translate bar has no button");
    return simulator_.pressView(*bar->translateButtonViewController->view());
  }
  if (action == "close") {
    // The translate bar is closed with a button that belongs to the corrections bar, not to the
    // translate bar itself.
    auto corrections = toolbar->corrections;
    if (!corrections->settingsButton) return failure("the corrections bar has no close button");
    return simulator_.pressView(*corrections->settingsButton->view());
  }
  if (action != "language") return failure("translate tap|language CODE|close");
  auto pickerButton = bar->languagePickerButton.lock();
  if (!pickerButton) return failure("the translate bar has no language button");
  auto tapped = simulator_.pressView(*pickerButton);
  if (tapped.isFailure()) return tapped;
  simulator_.settle();
  const auto& detail = simulator_.controller()->detailContainer();
  // The detail container may be missing or hold another controller; both give null here and fail
  // below.
  auto picker = std::dynamic_pointer_cast<stilora::TranslateLanguagePickerViewController>(
      detail ? detail->embeddedViewController() : nullptr);
  if (!picker || !simulator_.controller()->detailContainerVisible())
    return failure("the language picker did not open");
  const auto& languages = picker->viewModel().supportedLanguages();
  const auto row = std::find_if(languages.begin(), languages.end(),
                                [&](const auto& language) { return language.key == w[1].text; });
  if (row == languages.end()) return failure("the picker has no language \"" + w[1].text + "\"");
  auto table = picker->languagePickerTableView.lock();
  // The position in the list of languages is the row in section 0, so the third language is row 2.
  // This holds as long as the table shows the list in the model's order.
  const auto path = platform::ui::IndexPath::forRow(static_cast<int>(row - languages.begin()), 0);
  // The row has to be scrolled into view and settled first, because cellForRow() may have no cell
  // for a row off the screen.
  table->scrollToRow(path, platform::ui::TableView::ScrollPosition::middle, false);
  simulator_.settle();
  auto cell = table->cellForRow(path);
  if (!cell) return failure("the row of \"" + w[1].text + "\" is not shown");
  tapped = simulator_.pressView(*cell);
  if (tapped.isFailure()) return tapped;
  simulator_.settle();
  // Asks the translate bar and not the picker, since the choice has to reach the bar to count.
  if (!bar->selectedSupportedLanguage() || bar->selectedSupportedLanguage()->key != w[1].text)
    return failure("the tap on the row of \"" + w[1].text + "\" chose nothing");
  // Choosing a row leaves the picker open, so Done has to be pressed as well. The test of window()
  // makes sure that the button is on screen and not merely created.
  auto header = picker->viewForHeader(0);
  if (!header || !header->doneButton || !header->doneButton->window())
    return failure("the picker shows no Done button");
  tapped = simulator_.pressView(*header->doneButton);
  if (tapped.isFailure()) return tapped;
  simulator_.settle();
  if (simulator_.controller()->detailContainerVisible())
    return failure("Done left the language picker open");
  return Result<void>::success();
}

// Several verbs read their words by position without counting them, so a command must already
// carry the words its verb requires. Optional words are counted here. The range checks and their
// messages also sit here, before anything is pressed.
Result<void> Commands::execute(const Command& c) {
  const auto& w = c.words;
  const std::string& verb = c.verb;
  if (verb == "tap") {
    for (size_t i = 0; i < w.size(); ++i) {
      // The pause falls between keys and not before the first, so three keys have two pauses. If a
      // key fails, those before it stay typed.
      if (i > 0) simulator_.pass(Simulator::kTapInterval);
      auto tapped = simulator_.tapKey(w[i].text);
      if (tapped.isFailure()) return tapped;
    }
    return Result<void>::success();
  }
  if (verb == "tap-at") {
    auto x = number(w[0].text), y = number(w[1].text);
    if (!x || !y) return failure("tap-at needs two numbers");
    simulator_.tapAt({*x, *y});
    return Result<void>::success();
  }
  if (verb == "type") return simulator_.type(w[0].text);
  if (verb == "longpress")
    return simulator_.longPress(w[0].text, w.size() > 1 ? std::optional(w[1].text) : std::nullopt);
  if (verb == "hold") {
    auto seconds = number(w[1].text);
    if (!seconds || *seconds < 0 || *seconds > 60) return failure("hold needs 0 to 60 seconds");
    return simulator_.hold(w[0].text, *seconds);
  }
  if (verb == "slide-space") {
    auto dx = number(w[0].text);
    // The sign gives the direction; up to 2000 points either way are accepted.
    if (!dx || std::abs(*dx) > 2000) return failure("slide-space needs a distance in points");
    return simulator_.slideSpace(*dx);
  }
  if (verb == "suggest") return suggest(w[0]);
  // These three verbs act on the same bar, so they share the wait for its redraw.
  if (verb == "undo" || verb == "keep" || verb == "emoji-suggest") {
    auto toolbar = simulator_.toolbar();
    if (!toolbar || !toolbar->predictions) return failure("the keyboard shows no predictions bar");
    auto& bar = *toolbar->predictions;
    waitForRedraw(bar);
    if (verb == "undo") return pressShown(bar.lastAppliedWordButton, "the undo button");
    if (verb == "keep") return pressShown(bar.currentWordButton, "the word as typed");
    const std::shared_ptr<platform::ui::View> emoji[] = {bar.emojiButton1, bar.emojiButton2,
                                                         bar.emojiButton3};
    auto at = index(w[0].text);
    if (!at || *at >= 3) return failure("emoji-suggest needs an index 0 to 2");
    return pressShown(emoji[*at], "emoji suggestion " + w[0].text);
  }
  if (verb == "emoji-pick") return pickEmoji(w[0]);
  if (verb == "letters") {
    // Kept in a variable because the letters button is looked up through it after the test.
    auto emoji = simulator_.controller()->emojiViewController();
    if (!emojiKeyboardShown() || !emoji) return failure("the emoji keyboard is not shown");
    return pressShown(emoji->lettersButton.lock(), "the letters button");
  }
  if (verb == "emoji-search")
    return failure("emoji-search: the search field cannot be typed into here yet");
  if (verb == "mainbutton") return tapMainButton(w.empty() ? "tap" : w[0].text);
  if (verb == "feature") return openFeature(w[0].text);
  if (verb == "synonyms") return synonymsCommand(simulator_, w);
  if (verb == "correction") {
    auto at = index(w[0].text);
    if (!at) return failure("correction needs an index");
    // Refused here because tapCorrection() would take any other word for "add".
    if (w[1].text != "apply" && w[1].text != "discard" && w[1].text != "add")
      return failure("correction N apply|discard|add");
    return tapCorrection(*at, w[1].text);
  }
  if (verb == "translate") return translate(w);
  if (verb == "language") return switchLanguage(w[0].text);
  if (verb == "user-text") {
    // Without further words only the text is passed on. With "cursor 3" the cursor position goes
    // along with it, and "select 2 5" sets the text with the cursor at 5 and then selects from 2
    // to 5. A may equal B, which gives an empty selection.
    if (w.size() == 1) {
      simulator_.app().setText(w[0].text);
    } else if (w[1].text == "cursor" && w.size() == 3) {
      auto at = index(w[2].text);
      if (!at) return failure("user-text: cursor needs a position");
      simulator_.app().setText(w[0].text, *at);
    } else if (w[1].text == "select" && w.size() == 4) {
      auto a = index(w[2].text), b = index(w[3].text);
      if (!a || !b || *a > *b) return failure("user-text: select needs A <= B");
      simulator_.app().setText(w[0].text, *b);
      simulator_.app().setSelection({*a, *b});
    } else {
      return failure("usage: user-text \"TEXT\" [cursor N|select A B]");
    }
    return Result<void>::success();
  }
  if (verb == "user-cursor" || verb == "user-tap") {
    // Parsed once for both verbs: "user-cursor" sets the cursor directly, and "user-tap" goes
    // through the app's tapElsewhere().
    auto at = index(w[0].text);
    if (!at) return failure(verb + " needs a position");
    if (verb == "user-cursor") {
      simulator_.app().setCursor(*at);
    } else {
      simulator_.app().tapElsewhere(*at);
    }
    return Result<void>::success();
  }
  if (verb == "user-select") {
    auto a = index(w[0].text), b = index(w[1].text);
    if (!a || !b || *a > *b) return failure("user-select needs A <= B");
    simulator_.app().setSelection({*a, *b});
    return Result<void>::success();
  }
  if (verb == "set") return simulator_.storeSetting(w[0].text, w[1].text);
  if (verb == "wait") {
    auto seconds = number(w[0].text);
    if (!seconds || *seconds < 0 || *seconds > 3600) return failure("wait needs 0 to 3600 seconds");
    simulator_.pass(*seconds);
    return Result<void>::success();
  }
  if (verb == "png") {
    // Without a folder for pictures the step draws nothing.
    if (!output_.pngDir) return Result<void>::success();
    if (w.size() > 1 && w[1].text != "dark") return failure("png NAME [dark]");
    const std::string& name = w[0].text;
    // An empty name, a slash or a leading dot is refused, so the name cannot point out of the
    // picture folder.
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.')
      return failure("png: a plain file name, please");
    return simulator_.writePng(*output_.pngDir, name, w.size() > 1);
  }
  // Nothing to do here: run() captures the state after each command and makes the "expect" check
  // once the keyboard has settled.
  if (verb == "state" || verb == "expect") return Result<void>::success();
  if (verb == "quit") {
    // Only a flag; run() still prints the state of this step before the caller can stop.
    quit_ = true;
    return Result<void>::success();
  }
  return failure("\"" + verb + "\" cannot be run here");
}

Result<void> Commands::expect(const Command& c) {
  // Captured anew, because last_ still holds the previous step at this point.
  const StepState state = captureState(simulator_);
  const auto& w = c.words;
  const std::string& what = w[0].text;
  // Turns a missing word into a failure with a message, where w[i] alone would read past the end.
  const auto value = [&](size_t i) -> Result<std::string> {
    if (w.size() <= i)
      return Result<std::string>::failure(
          platform::Error::text("expect " + what + " needs a value"));
    return Result<std::string>::success(w[i].text);
  };
  const auto mismatch = [&](const std::string& wanted, const std::string& got) {
    return failure("expected " + what + " \"" + wanted + "\", got \"" + got + "\"");
  };
  const auto contains = [](const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
  };
  const auto joined = [](const std::vector<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += (out.empty() ? "" : ", ") + item;
    return out;
  };
  if (what == "prediction") {
    // A missing position becomes "", which index() refuses, so it ends in the same usage message
    // as a wrong one.
    auto at = index(w.size() > 1 ? w[1].text : "");
    auto wanted = value(2);
    if (!at || wanted.isFailure()) return failure("expect prediction N \"TEXT\"");
    // A position past the end reads as an empty text, so with two predictions, expect prediction 2
    // "" succeeds.
    const std::string got = *at < state.predictions.size() ? state.predictions[*at] : "";
    if (got != wanted.successValue()) return mismatch(wanted.successValue(), got);
    return Result<void>::success();
  }
  // The checks from here on take one value, so this one test serves them all. An unknown check
  // without a value is therefore told about the value first.
  auto wanted = value(1);
  if (wanted.isFailure()) return Result<void>::failure(wanted.failureError());
  const std::string& v = wanted.successValue();
  if (what == "text")
    return state.trueText == v ? Result<void>::success() : mismatch(v, state.trueText);
  if (what == "cursor") {
    // Compared as text, so "5" matches a cursor at 5 but "05" does not.
    const auto got = std::to_string(state.cursor);
    return got == v ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "predictions-contain")
    return contains(state.predictions, v) ? Result<void>::success()
                                          : mismatch(v, joined(state.predictions));
  if (what == "emoji-suggestions-contain")
    return contains(state.emojiSuggestions, v) ? Result<void>::success()
                                               : mismatch(v, joined(state.emojiSuggestions));
  if (what == "toolbar")
    return state.toolbar == v ? Result<void>::success() : mismatch(v, state.toolbar);
  if (what == "top-badge" || what == "bottom-badge") {
    // With a badge "mistakes 2", the values "mistakes" and "mistakes 2" match. "mistakes 1" does
    // not, as a value with a space must be equal, and neither does "mistake", because the badge
    // has to go on with a space right after the value.
    const std::string& got = what == "top-badge" ? state.topBadge : state.bottomBadge;
    // "mistakes" matches any count; "mistakes 2" only that one.
    const bool same = got == v || (v.find(' ') == std::string::npos && got.rfind(v + " ", 0) == 0);
    return same ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "corrections") {
    const auto got = std::to_string(state.corrections.size());
    return got == v ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "panel") {
    // "none" stands for no open panel, so a script can check for that too.
    const std::string got = state.panel.value_or("none");
    return got == v ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "mood-top") {
    // The top row ("Joyful 92%"), or "none" when the panel shows no rows.
    const std::string got =
        state.mood && !state.mood->rows.empty() ? state.mood->rows.front() : "none";
    return got == v ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "mood-message") {
    // Any part of the message is enough. Without a mood panel or a message the text is empty,
    // which only an empty value matches.
    const std::string got = state.mood ? state.mood->message.value_or("") : "";
    return got.find(v) != std::string::npos ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "requests") {
    const auto got = std::to_string(state.requests);
    // For scripts that need to know that requests were made but not how many.
    if (v == ">0") return state.requests > 0 ? Result<void>::success() : mismatch(v, got);
    return got == v ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "translate-field" || what == "translation" || what == "translate-button") {
    // A missing bar fails whatever the value is, even an empty one, so an empty field is not
    // confused with no bar.
    if (!state.translate) return mismatch(v, "no translate bar");
    const std::string got = what == "translate-field" ? state.translate->field
                            : what == "translation"   ? state.translate->translation
                                                      : state.translate->button;
    return got == v ? Result<void>::success() : mismatch(v, got);
  }
  if (what == "opened-url")
    return contains(state.openedURLs, v) ? Result<void>::success()
                                         : mismatch(v, joined(state.openedURLs));
  return failure("expect: unknown check \"" + what + "\"");
}

}  // namespace stilorakeyboard
