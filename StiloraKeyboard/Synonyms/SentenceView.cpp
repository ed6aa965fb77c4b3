/*
 * Builds a page in code, draws its sentence from the model and turns a tap into a selected word. A
 * tap goes from the recognizer to handleTap(), which has the model select and then redraws from
 * it; loading changes come from the model through the main queue and touch only the spinner and
 * the text's opacity. Insets and scrolling depend on both the text and the page size, so reload()
 * and layoutSubviews() each work them out again, insets first.
 */
#include "StiloraKeyboard/Synonyms/SentenceView.h"

#include <algorithm>
#include <cmath>

#include "FoundationKit/Dispatch/DispatchQueue.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Views/TouchCancellingViews.h"
#include "platform/ui/Application.h"
#include "platform/ui/Context.h"
#include "platform/ui/Window.h"

namespace stilora {

namespace {

using platform::ui::Color;

Color named(const char* name) { return ColorAsset::named(name).color(); }

constexpr double kSideInset = 14;
constexpr double kPortraitTopInset = 18;
constexpr double kLandscapeTopInset = 2;
constexpr double kDefaultBottomOffset = 32;
constexpr double kLoadingAlpha = 0.5;
constexpr double kFadeDuration = 0.2;

}  // namespace

SentenceView::SentenceView(const platform::ui::Rect& frame) : View(frame) {}

// Pages must be made here: setUp() needs a shared pointer to the view already in place, which the
// constructor cannot have, and the other methods use the subviews it creates.
std::shared_ptr<SentenceView> SentenceView::loadFromXib() {
  auto view = std::make_shared<SentenceView>();
  view->setUp();
  return view;
}

void SentenceView::setUp() {
  setBackgroundColor(Color::clear());
  textView_ = std::make_shared<DisabledResponderTextView>();
  textView_->isEditable = false;
  textView_->isSelectable = false;
  textView_->setBackgroundColor(Color::clear());
  textView_->lineFragmentPadding = 0;
  textView_->setScrollEnabled(false);
  textView_->textContainerInset = {kPortraitTopInset, kSideInset, 0, kSideInset};
  addSubview(textView_);
  activityIndicator_ = std::make_shared<platform::ui::ActivityIndicatorView>();
  // Sized once here; placeSpinner() keeps this size and only moves the spinner.
  activityIndicator_->setFrame({{0, 0}, activityIndicator_->intrinsicContentSize()});
  activityIndicator_->color = named("StiloraPurple");
  activityIndicator_->stopAnimating();
  activityIndicator_->setHidden(true);
  addSubview(activityIndicator_);
  // Weak, since the page owns the text view, which holds the recognizer and its closure; a strong
  // pointer would keep the page alive for good.
  std::weak_ptr<SentenceView> weakSelf = std::static_pointer_cast<SentenceView>(sharedView());
  auto tap = std::make_shared<platform::ui::TapGestureRecognizer>(
      weakSelf, [weakSelf](platform::ui::GestureRecognizer& sender) {
        auto self = weakSelf.lock();
        // Only a tap on the sentence's own text counts.
        if (self && dynamic_cast<DisabledResponderTextView*>(sender.view()))
          self->handleTap(sender.location(self->textView_.get()));
      });
  tap->delegate = weakSelf;
  textView_->addGestureRecognizer(tap);
}

// heightForWidth() counts the insets now in place, so they are taken off to get the bare text
// height. In portrait, a page 120 high with 80 of text has 120 - (18 + 80) = 22 free, so the
// default offset of 32 needs a bottom inset of 10; with 40 of text, 62 are free and the inset is
// 0.
platform::ui::EdgeInsets SentenceView::textContainerInsets() const {
  const auto size = bounds().size;
  const auto screen = platform::ui::Screen::main().bounds().size;
  const double top = screen.height > screen.width ? kPortraitTopInset : kLandscapeTopInset;
  // The text's own height in the width that the side insets leave.
  const double textHeight =
      std::ceil(textView_->heightForWidth(size.width) - textView_->textContainerInset.top -
                textView_->textContainerInset.bottom);
  // Text taller than the page counts as no free room, so the bottom inset is then the full offset
  // and not more.
  const double free = std::max(0.0, size.height - (top + textHeight));
  const double bottom =
      std::max(0.0, pageControlBottomOffset.value_or(kDefaultBottomOffset) - free);
  return {top, kSideInset, bottom, kSideInset};
}

void SentenceView::layoutSubviews() {
  View::layoutSubviews();
  auto size = bounds().size;
  textView_->setFrame({0, 0, size.width, size.height});
  textView_->textContainerInset = textContainerInsets();
  fitScrolling();
  placeSpinner();
}

void SentenceView::fitScrolling() {
  // A sentence that fits its page leaves sideways drags to the strip of
  // pages; only a longer one scrolls within the page.
  const auto size = bounds().size;
  // The measured height includes the insets, so the room kept for the page dots counts too; an
  // exact fit does not scroll.
  textView_->setScrollEnabled(textView_->heightForWidth(size.width) > size.height);
}

void SentenceView::placeSpinner() {
  // In the middle of the screen, whatever the page's place in its strip.
  const auto spinner = activityIndicator_->frame().size;
  const double screenWidth = platform::ui::Screen::main().bounds().size.width;
  activityIndicator_->setFrame({(screenWidth - spinner.width) / 2,
                                (bounds().size.height - spinner.height) / 2, spinner.width,
                                spinner.height});
}

void SentenceView::reload() {
  if (!viewModel) {
    return;
  }
  platform::ui::TextAttributes regular;
  regular.font = roundedSystemFont(kFontSize, platform::ui::FontWeight::regular);
  regular.foregroundColor = named("stiloraDarkGray");
  platform::ui::AttributedString text(viewModel->text(), regular);
  for (const auto& word : viewModel->wordsWithSynonyms()) {
    platform::ui::TextAttributes underline;
    underline.underlineStyle = 1;
    underline.underlineColor = named("StiloraGreen");
    auto location = static_cast<std::size_t>(word.range.location);
    auto length = static_cast<std::size_t>(word.range.length);
    // A range past the end of the text is skipped: in 10 characters, one at 8 with length 2 is
    // drawn and one at 8 with length 3 is not.
    if (location + length <= text.length()) text.addAttributes(underline, {location, length});
  }
  // Applied after the regular attributes, so the white text colour replaces the dark gray.
  if (const auto& selected = viewModel->selectedWord()) {
    platform::ui::TextAttributes chosen;
    chosen.backgroundColor = named("StiloraGreen");
    chosen.foregroundColor = Color::whiteColor();
    auto location = static_cast<std::size_t>(selected->range.location);
    auto length = static_cast<std::size_t>(selected->range.length);
    if (location + length <= text.length()) text.addAttributes(chosen, {location, length});
  }
  placeSpinner();
  setLoading(viewModel->isLoading());
  textView_->setAttributedText(text);
  textView_->textContainerInset = textContainerInsets();
  fitScrolling();
}

void SentenceView::setLoading(bool loading) {
  if (loading) {
    activityIndicator_->startAnimating();
  } else {
    activityIndicator_->stopAnimating();
  }
  activityIndicator_->setHidden(!loading);
  std::weak_ptr<platform::ui::TextView> text = textView_;
  View::animate(kFadeDuration, [text, loading] {
    if (auto view = text.lock()) view->setAlpha(loading ? kLoadingAlpha : 1);
  });
}

// A recognizer on another kind of view, or on none, gives false, because the cast then yields
// null.
bool SentenceView::shouldRecognizeSimultaneously(platform::ui::GestureRecognizer& recognizer,
                                                 platform::ui::GestureRecognizer& other) {
  return dynamic_cast<DisabledResponderTextView*>(recognizer.view()) &&
         dynamic_cast<DisabledResponderTextView*>(other.view());
}

void SentenceView::sentenceViewModelDidChange(SentenceViewModelable& model) {
  // Read now and carried by value, so the queued block does not touch the model, which may be gone
  // by then.
  const bool loading = model.isLoading();
  foundationkit::DispatchQueue::onMainQueue(
      [weak = std::weak_ptr<SentenceView>(std::static_pointer_cast<SentenceView>(sharedView())),
       loading] {
        if (auto view = weak.lock()) view->setLoading(loading);
      });
}

void SentenceView::handleTap(platform::ui::Point point) {
  if (!viewModel) {
    return;
  }
  // The length lets the model tell a position past the last character, which clears the selection,
  // from one on a word.
  auto length = static_cast<int64_t>(textView_->attributedText().length());
  viewModel->selectWord(static_cast<int64_t>(textView_->characterIndex(point)), length);
  reload();
}

}  // namespace stilora
