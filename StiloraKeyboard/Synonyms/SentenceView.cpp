#include "StiloraKeyboard/Synonyms/SentenceView.h"

#include <algorithm>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace stilora {

namespace {

using platform::ui::Color;

Color named(const char* name) { return ColorAsset::named(name).color(); }

constexpr double kPortraitTopInset = 18;
constexpr double kLandscapeTopInset = 2;
constexpr double kDefaultBottomOffset = 32;
constexpr double kLoadingAlpha = 0.5;
constexpr double kFadeDuration = 0.2;

}  // namespace

SentenceView::SentenceView(const platform::ui::Rect& frame) : View(frame) {}

std::shared_ptr<SentenceView> SentenceView::loadFromXib() {
  auto view = std::make_shared<SentenceView>();
  view->setUp();
  return view;
}

void SentenceView::setUp() {
  setBackgroundColor(Color::clear());
  textView_ = std::make_shared<platform::ui::TextView>();
  textView_->isEditable = false;
  textView_->isSelectable = false;
  textView_->setBackgroundColor(Color::clear());
  addSubview(textView_);
  activityIndicator_ = std::make_shared<platform::ui::ActivityIndicatorView>();
  addSubview(activityIndicator_);
  std::weak_ptr<SentenceView> weakSelf = std::static_pointer_cast<SentenceView>(sharedView());
  textView_->addGestureRecognizer(std::make_shared<platform::ui::TapGestureRecognizer>(
      weakSelf, [weakSelf](platform::ui::GestureRecognizer& sender) {
        auto self = weakSelf.lock();
        if (self) self->handleTap(sender.location(self->textView_.get()));
      }));
}

void SentenceView::layoutSubviews() {
  View::layoutSubviews();
  auto size = bounds().size;
  textView_->setFrame({0, 0, size.width, size.height});
  // The keyboard is in landscape when its window is wider than tall.
  auto* window = this->window();
  bool landscape = window && window->bounds().size.width > window->bounds().size.height;
  double top = landscape ? kLandscapeTopInset : kPortraitTopInset;
  double textHeight = textView_->heightForWidth(size.width) - textView_->textContainerInset.top -
                      textView_->textContainerInset.bottom;
  double free = size.height - top - textHeight;
  double bottom = std::max(0.0, pageControlBottomOffset.value_or(kDefaultBottomOffset) - free);
  textView_->textContainerInset = {top, 16, bottom, 16};
  auto spinner = activityIndicator_->frame().size;
  activityIndicator_->setFrame({(size.width - spinner.width) / 2,
                                (size.height - spinner.height) / 2, spinner.width, spinner.height});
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
    if (location + length <= text.length()) text.addAttributes(underline, {location, length});
  }
  if (const auto& selected = viewModel->selectedWord()) {
    platform::ui::TextAttributes chosen;
    chosen.backgroundColor = named("StiloraGreen");
    chosen.foregroundColor = Color::whiteColor();
    auto location = static_cast<std::size_t>(selected->range.location);
    auto length = static_cast<std::size_t>(selected->range.length);
    if (location + length <= text.length()) text.addAttributes(chosen, {location, length});
  }
  textView_->setAttributedText(text);
  setLoading(viewModel->isLoading());
}

void SentenceView::setLoading(bool loading) {
  if (loading) {
    activityIndicator_->startAnimating();
  } else {
    activityIndicator_->stopAnimating();
  }
  std::weak_ptr<platform::ui::TextView> text = textView_;
  View::animate(kFadeDuration, [text, loading] {
    if (auto view = text.lock()) view->setAlpha(loading ? kLoadingAlpha : 1);
  });
}

void SentenceView::sentenceViewModelDidChange(SentenceViewModelable&) { reload(); }

void SentenceView::handleTap(platform::ui::Point point) {
  if (!viewModel) {
    return;
  }
  auto length = static_cast<int64_t>(textView_->attributedText().length());
  viewModel->selectWord(static_cast<int64_t>(textView_->characterIndex(point)), length);
  reload();
}

}  // namespace stilora
