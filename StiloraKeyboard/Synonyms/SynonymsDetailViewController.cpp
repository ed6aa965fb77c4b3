/*
 * Runs the synonyms panel: it turns the text into pages of sentences that contain adjectives or
 * adverbs, shows synonyms for a chosen word and hands the replacement to its delegate.
 * reloadSentences builds the page models and fetchPage asks the delegate for each word; answers
 * come back in synonymsCacheDidLoadSynonyms, which updates the matching model and redraws through
 * showResult. Choosing a word fills the chip row, choosing a chip enables the buttons, and
 * applyAction converts the word's place to the whole text's characters. The page models and the
 * page control's current page are the shared state: most methods index the first with the second.
 */
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "FoundationKit/Dispatch/DispatchQueue.h"
#include "SharedAppKit/Environment/Environment.h"
#include "SharedAppKit/Extensions/StringExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Controller/HapticFeedbackManager/HapticFeedbackManager.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Synonyms/SentenceWords.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "platform/files/Bundle.h"
#include "platform/text/Graphemes.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"

namespace stilora {
namespace {

namespace AutoresizingMask = platform::ui::AutoresizingMask;
using platform::ui::Color;
using platform::ui::FontWeight;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;

// The whole string is the lookup key for L10n::text, so changing its wording here also changes
// which translation is found.
constexpr const char* kNoTextKey =
    "No text found\nLet your creativity flow so Scribora can give your text that little "
    "something extra!";
constexpr const char* kNoAdjectivesKey =
    "No synonyms found\nUnfortunately the results where inconclusive, please try again next "
    "time.";
constexpr const char* kOfflineKey = "No internet connection";
constexpr const char* kPlaceholderKey = "to show synonyms, select a word in your text.";
// Later pages are asked for in pageDidSettle, when the user swipes to them.
constexpr std::size_t kPagesFetchedAtLoad = 3;
// Replaces the constant 1 that hairline() starts with; showResult sets it on all three borders.
constexpr double kHairline = 0.5;

Color named(const char* name) { return ColorAsset::named(name).color(); }

template <typename T>
std::shared_ptr<T> make(const Rect& frame, unsigned mask = 0) {
  std::shared_ptr<T> view;
  // A button's constructor takes a type before the frame, unlike the other views made here.
  if constexpr (std::is_same_v<T, platform::ui::Button>)
    view = std::make_shared<T>(platform::ui::Button::ButtonType::custom, frame);
  else
    view = std::make_shared<T>(frame);
  view->autoresizingMask = mask;
  return view;
}

std::shared_ptr<LayoutConstraint> hairline(const std::shared_ptr<View>& view) {
  return LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, 1);
}

// Without `other`, both sides use the same attribute. The chip row passes it to tie its top to the
// bottom of the sentences.
std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& a, LayoutAttribute attribute,
                                      const std::shared_ptr<View>& b, double constant,
                                      LayoutAttribute other = LayoutAttribute::notAnAttribute) {
  return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b,
                                other == LayoutAttribute::notAnAttribute ? attribute : other, 1,
                                constant);
}

// A word with the synonyms the server gave for it in its sentence: the word
// itself first, so that the first chip puts back what stands.
Word contextualWord(const Word& word, const std::vector<ContextualSynonym>& contextual) {
  // The word's offline synonyms are left out. For "big" with the answers "large" and "huge", the
  // list becomes big, large, huge.
  Word result{word.text, word.tag, word.range, {}};
  result.synonyms.push_back({word.text, word.text, "adj", 1.0});
  for (const auto& synonym : contextual)
    result.synonyms.push_back(
        {word.text, synonym.token, "adj", static_cast<double>(synonym.score)});
  return result;
}

}  // namespace

std::shared_ptr<const platform::text::LexicalTagger> keyboardLexicalTagger() {
  // Built on the first call and then shared, so the lexicon folder is looked up once. When the
  // bundle reports no such resource, the path is put together from the bundle's own folder.
  static const auto tagger = [] {
    const auto bundle = platform::files::Bundle::main();
    auto folder = bundle.pathForResource("lexicon");
    return std::make_shared<const platform::text::LexicalTagger>(
        folder ? *folder : bundle.bundlePath() / "lexicon");
  }();
  return tagger;
}

namespace {

// The keyboard language once the keyboard has started; English for a panel
// made without one (the gallery's pictures).
std::string startedLanguageCode() {
  // The environment is checked first so that the shared language manager is not touched before the
  // keyboard has started.
  return sharedappkit::Environment::hasCurrent()
             ? KeyboardLanguageManager::shared().currentLanguageCode()
             : std::string("en");
}

}  // namespace

// The provider keeps the language of this moment, while searches and requests read
// currentLanguageCode() anew each time.
SynonymsDetailViewController::SynonymsDetailViewController()
    : synonymProvider_(std::make_shared<const SynonymProvider>(false, startedLanguageCode())) {}

std::shared_ptr<SynonymsDetailViewController> SynonymsDetailViewController::self() {
  return std::static_pointer_cast<SynonymsDetailViewController>(sharedController());
}

std::shared_ptr<SynonymsCacheDelegate> SynonymsDetailViewController::cacheListener() {
  return self();
}

std::string SynonymsDetailViewController::currentLanguageCode() const {
  // The `languageCode` function, when set, takes precedence over the keyboard's own language.
  return languageCode ? languageCode() : startedLanguageCode();
}

// The storyboard's scene in code, 390 × 216: the header with the dismiss
// button, the title and the apply button; the message area; and the result
// area with the paged sentences, their page dots and the chip row below.
// The chip row keeps its height; the sentences take what the container
// gives.
void SynonymsDetailViewController::loadView() {
  // With these masks extra height goes to the views marked `fill`; a `bottomRow` view keeps its
  // height and stays at the same distance from the bottom.
  const unsigned fill = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  const unsigned width = AutoresizingMask::flexibleWidth;
  const unsigned bottomRow = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleTopMargin;
  auto root = make<View>(Rect(0, 0, 390, 216));
  auto main = make<View>(Rect(0, 0, 390, 216), fill);
  auto header = make<View>(Rect(0, 0, 390, 44), width);
  auto dismiss = make<platform::ui::Button>(Rect(12, 8, 28, 28));
  dismiss->setImage(ImageAsset::lookup("discardButtonIcon"), platform::ui::ControlState::normal);
  auto apply =
      make<platform::ui::Button>(Rect(350, 8, 28, 28), AutoresizingMask::flexibleLeftMargin);
  apply->setImage(ImageAsset::lookup("checkmarks2MediumIconCheckmarkMedium2Regular"),
                  platform::ui::ControlState::normal);
  auto title = make<platform::ui::Label>(Rect(52, 0, 286, 43.5), width);
  title->setTextAlignment(platform::ui::TextAlignment::center);
  // The border's place comes from the constraints below, so its autoresizing mask must not be
  // turned into constraints that would compete with them.
  auto headerBorder = make<View>(Rect(0, 43.5, 390, 0.5), width);
  headerBorder->translatesAutoresizingMaskIntoConstraints = false;

  // Message and result area share one frame, 44 + 172 = 216 high together with the header.
  // showMessage and showResult switch between them by hiding one.
  auto message = make<View>(Rect(0, 44, 390, 172), fill);
  auto messageText = make<platform::ui::Label>(Rect(24, 0, 342, 171.5), fill);
  messageText->numberOfLines = 0;
  auto messageBorder = make<View>(Rect(0, 171.5, 390, 0.5), width);
  messageBorder->translatesAutoresizingMaskIntoConstraints = false;

  auto results = make<View>(Rect(0, 44, 390, 172), fill);
  // The sentences take 110 of the 172 points and leave 62 for the chip row and its placeholder.
  auto sentences = make<View>(Rect(0, 0, 390, 110), fill);
  auto scroll = make<platform::ui::ScrollView>(Rect(0, 0, 390, 110), fill);
  scroll->showsHorizontalScrollIndicator = false;
  scroll->showsVerticalScrollIndicator = false;
  // These coordinates are the root view's: 130 + 24 = 154 is also where the sentences end, at 44 +
  // 110. The dots therefore lie over the lowest 24 points of the pages.
  auto dots = make<platform::ui::PageControl>(Rect(0, 130, 390, 24), bottomRow);
  auto sentencesBorder = make<View>(Rect(0, 109.5, 390, 0.5), width);
  sentencesBorder->translatesAutoresizingMaskIntoConstraints = false;
  auto chips = SynonymsView::make();
  auto placeholder = make<platform::ui::Label>(Rect(16, 110, 358, 62), bottomRow);
  placeholder->setTextAlignment(platform::ui::TextAlignment::center);

  // The views are held by local pointers until they join this tree; the outlets set further down
  // are weak and rely on the tree to keep them alive.
  root->addSubview(main);
  main->addSubview(header);
  header->addSubview(dismiss);
  header->addSubview(title);
  header->addSubview(apply);
  header->addSubview(headerBorder);
  main->addSubview(results);
  results->addSubview(sentences);
  sentences->addSubview(scroll);
  sentences->addSubview(sentencesBorder);
  results->addSubview(chips);
  results->addSubview(placeholder);
  main->addSubview(message);
  message->addSubview(messageText);
  message->addSubview(messageBorder);
  // The dots belong to the root and not to the scroll view, so they stay in place while the pages
  // move.
  root->addSubview(dots);

  auto headerHeight = hairline(headerBorder);
  auto messageHeight = hairline(messageBorder);
  auto sentencesHeight = hairline(sentencesBorder);
  outletConstraints_ = {
      headerHeight,
      messageHeight,
      sentencesHeight,
      pin(headerBorder, LayoutAttribute::leading, header, 0),
      pin(headerBorder, LayoutAttribute::trailing, header, 0),
      pin(headerBorder, LayoutAttribute::bottom, header, 0),
      pin(messageBorder, LayoutAttribute::leading, message, 0),
      pin(messageBorder, LayoutAttribute::trailing, message, 0),
      pin(messageBorder, LayoutAttribute::bottom, message, 0),
      pin(sentencesBorder, LayoutAttribute::leading, sentences, 0),
      pin(sentencesBorder, LayoutAttribute::trailing, sentences, 0),
      pin(sentencesBorder, LayoutAttribute::bottom, sentences, 0),
      // The chip row fills the space under the sentences.
      pin(chips, LayoutAttribute::leading, results, 0),
      pin(chips, LayoutAttribute::trailing, results, 0),
      pin(chips, LayoutAttribute::top, sentences, 0, LayoutAttribute::bottom),
      pin(chips, LayoutAttribute::bottom, results, 0),
  };
  // By now each constrained view is in the tree, so the two views of a constraint have a common
  // ancestor.
  LayoutConstraint::activate(outletConstraints_);
  setView(root);

  mainView = main;
  headerView = header;
  headerBottomBorder = headerBorder;
  headerBottomBorderHeightConstraint = headerHeight;
  titleLabel = title;
  dismissButton = dismiss;
  applyButton = apply;
  messageView = message;
  messageBottomBorder = messageBorder;
  messageBottomBorderHeightConstraint = messageHeight;
  messageLabel = messageText;
  resultView = results;
  sentencesView = sentences;
  sentencesBottomBorder = sentencesBorder;
  sentencesBottomBorderHeightConstraint = sentencesHeight;
  pageControl = dots;
  scrollView = scroll;
  synonymsView = chips;
  synonymsPlaceholderLabel = placeholder;

  // Connecting the scroll view and the chip row makes the panel their
  // delegate.
  const auto strong = self();
  scroll->delegate = std::static_pointer_cast<platform::ui::ScrollViewDelegate>(strong);
  chips->delegate = std::static_pointer_cast<SynonymsViewDelegate>(strong);
  // The button handlers capture the panel weakly. A strong pointer would close a circle from panel
  // to view to button and back, and the panel would never be freed.
  std::weak_ptr<SynonymsDetailViewController> weak = strong;
  apply->addTarget(
      weak, "applyAction:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto panel = weak.lock()) panel->applyAction();
      },
      platform::ui::ControlEvents::touchUpInside);
  dismiss->addTarget(
      weak, "dismissAction:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto panel = weak.lock()) panel->dismissAction();
      },
      platform::ui::ControlEvents::touchUpInside);
}

void SynonymsDetailViewController::viewDidLoad() {
  platform::ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(named("DetailViewBackgroundColor"));
  // Leaves the root's background colour visible through all the areas above it.
  for (const auto& weak : {mainView, headerView, messageView, resultView, sentencesView,
                           std::weak_ptr<View>(synonymsView)})
    if (auto v = weak.lock()) v->setBackgroundColor(Color::clear());
  for (const auto& weak : {headerBottomBorder, messageBottomBorder, sentencesBottomBorder})
    if (auto v = weak.lock()) v->setBackgroundColor(named("DetailViewSeparatorColor"));
  if (auto results = resultView.lock()) results->setHidden(true);
  if (auto title = titleLabel.lock()) {
    title->setFont(roundedSystemFont(15, FontWeight::semibold));
    title->setTextColor(named("StiloraPurple"));
    title->setText(L10n::text("Synonyms"));
  }
  const auto apply = applyButton.lock();
  if (apply) {
    // Half of the 28 point height gives a radius of 14, which makes the square button round.
    apply->layer()->setCornerRadius(apply->bounds().size.height / 2);
    apply->layer()->setShadowColor(named("StiloraGreen"));
    apply->layer()->setShadowOffset({0, 5});
    apply->layer()->setShadowRadius(5);
  }
  if (auto dismiss = dismissButton.lock()) {
    dismiss->layer()->setCornerRadius(apply ? apply->bounds().size.height / 2 : 0);
    dismiss->layer()->setShadowColor(named("stiloraMediumGray"));
    dismiss->layer()->setShadowOffset({0, 5});
    dismiss->layer()->setShadowRadius(5);
    dismiss->layer()->setShadowOpacity(0.4);
  }
  // Nothing is chosen yet. This also sets the shadow opacity of both buttons to 0 until a synonym
  // is picked.
  setButtonsEnabled(false);
  if (auto placeholder = synonymsPlaceholderLabel.lock()) {
    placeholder->setFont(roundedSystemFont(15, FontWeight::regular));
    placeholder->setTextColor(named("stiloraMediumGray"));
    placeholder->setText(L10n::text(kPlaceholderKey));
  }
  if (auto dots = pageControl.lock()) {
    dots->pageIndicatorTintColor = named("PageViewTintColor").withAlphaComponent(0.3);
    dots->currentPageIndicatorTintColor = named("PageViewTintColor");
    std::weak_ptr<SynonymsDetailViewController> weak = self();
    dots->addTarget(
        weak, "changePageWithSender:",
        [weak](platform::ui::Control& sender, const platform::ui::Event*) {
          // The handler receives a plain Control, so the page control has to be recovered with a
          // cast; if that or the panel is gone, nothing happens.
          auto panel = weak.lock();
          auto* dots = dynamic_cast<platform::ui::PageControl*>(&sender);
          if (panel && dots) panel->changePage(*dots);
        },
        platform::ui::ControlEvents::valueChanged);
    dots->backgroundStyle = platform::ui::PageControl::BackgroundStyle::minimal;
    view()->bringSubviewToFront(dots.get());
  }
  // Comes last because it fills the views set up above. With an empty text it returns at once, and
  // the first layout pass shows the message for an empty text instead.
  reloadSentences();
}

void SynonymsDetailViewController::reloadSentences() {
  // Before the view is loaded the outlets are expired and the call has no effect; viewDidLoad
  // repeats it once they exist.
  if (text_.empty() || scrollView.expired() || pageControl.expired()) return;
  // Runs while the old page models are still in the list, so their selection is cleared before
  // they are replaced.
  clearSelection();
  showResult();
  sentencesWithAdjectives =
      findSentencesWithAdjectives(keyboardkit::splitIntoSentencesWithRanges(text_));
  // Captures the panel weakly, so a panel released before the block runs is simply skipped.
  foundationkit::DispatchQueue::onMainQueue([weak = std::weak_ptr(self())] {
    if (auto panel = weak.lock()) panel->showResult();
  });
  // With five sentences, pages 0, 1 and 2 are asked for; with two, both are.
  const std::size_t pages = std::min(kPagesFetchedAtLoad, sentencesWithAdjectives.size());
  for (std::size_t i = 0; i < pages; ++i) fetchPage(i);
}

void SynonymsDetailViewController::fetchPage(std::size_t index) {
  const auto asked = delegate.lock();
  if (!asked || index >= sentencesWithAdjectives.size()) return;
  // Copied: an answer from the cache arrives inside the call and replaces
  // the page's words.
  const std::shared_ptr<SentenceViewModelable> page = sentencesWithAdjectives[index];
  const std::vector<Word> words = page->words();
  // A language code that LanguageKey does not know falls back to English, so the request still
  // goes out.
  const auto language =
      translationkit::fromString<translationkit::LanguageKey>(currentLanguageCode())
          .value_or(translationkit::LanguageKey::en);
  for (const auto& word : words)
    asked->synonymsDetailViewControllerFetchContextualSynonyms(*this, word, page->text(),
                                                               page->range(), language);
}

std::vector<std::shared_ptr<SentenceViewModelable>>
SynonymsDetailViewController::findSentencesWithAdjectives(
    const std::vector<keyboardkit::SentenceWithRange>& sentences) {
  // Sentences without a matching word get no page, so a page's index is not the sentence's index
  // in the text. Each model keeps its own text and range for that reason.
  std::vector<std::shared_ptr<SentenceViewModelable>> pages;
  const std::string language = currentLanguageCode();
  const std::vector<std::string> tags = {platform::text::LexicalTagger::adjective,
                                         platform::text::LexicalTagger::adverb};
  // The models get a weak reference to the panel, which already owns them through its list.
  std::weak_ptr<SentenceViewModelSelectionDelegate> selection =
      std::static_pointer_cast<SentenceViewModelSelectionDelegate>(self());
  for (const auto& sentence : sentences) {
    auto words = filterWords(sentence.text, tags, nullptr, *tagger, language);
    if (words.empty()) continue;
    pages.push_back(std::make_shared<SentenceViewModel>(sentence.stringIndexRange, sentence.text,
                                                        std::move(words), selection));
  }
  return pages;
}

// Brings the views in line with the current state and can be called at any time: no text or no
// pages shows a message, anything else rebuilds the pages. Changes to the page models become
// visible through this method, so whoever alters them calls it afterwards.
void SynonymsDetailViewController::showResult() {
  for (const auto& weak : {headerBottomBorderHeightConstraint, messageBottomBorderHeightConstraint,
                           sentencesBottomBorderHeightConstraint})
    if (auto constraint = weak.lock()) constraint->setConstant(kHairline);
  if (text_.empty()) {
    showMessage(kNoTextKey);
    return;
  }
  if (auto message = messageView.lock()) message->setHidden(true);
  if (auto results = resultView.lock()) results->setHidden(false);
  if (sentencesWithAdjectives.empty()) {
    showMessage(kNoAdjectivesKey);
    return;
  }
  if (auto results = resultView.lock()) results->setHidden(false);
  buildSentencePages();
  updatePageControl();
}

void SynonymsDetailViewController::buildSentencePages() {
  const auto scroll = scrollView.lock();
  const auto sentences = sentencesView.lock();
  const auto dots = pageControl.lock();
  if (!scroll || !sentences || !dots) return;
  // A copy of the list, so removing the pages does not disturb the loop that walks over them.
  const auto pages = scroll->subviews();
  for (const auto& page : pages) page->removeFromSuperview();
  const double width = view()->frame().size.width;
  const double height = sentences->frame().size.height;
  const double count = static_cast<double>(sentencesWithAdjectives.size());
  // Three pages of 390 make 1170 points. The height of 1 is less than the view's own, so there is
  // nothing to scroll vertically.
  scroll->setContentSize({width * count, 1});
  scroll->isPagingEnabled = true;
  // The page dots stand over the sentences; the offset is measured in the
  // sentences area.
  const double dotsTop =
      sentences->convertRectFromView(dots->frame(), dots->superview().get()).origin.y;
  // Pages are added in the order of the models; currentSentenceView depends on it when it uses the
  // page index on the scroll view's children.
  for (std::size_t i = 0; i < sentencesWithAdjectives.size(); ++i) {
    const auto& model = sentencesWithAdjectives[i];
    auto page = SentenceView::loadFromXib();
    page->setFrame(Rect(width * static_cast<double>(i), 0, width, height));
    // In the storyboard's size the dots start at 130 - 44 = 86 within the sentences, which leaves
    // 110 - 86 = 24 points at the bottom for them.
    page->pageControlBottomOffset = height - dotsTop;
    page->viewModel = model;
    model->delegate = page;
    // The page is held weakly because another rebuild may have removed it before this block runs.
    foundationkit::DispatchQueue::onMainQueue([weak = std::weak_ptr(page)] {
      if (auto view = weak.lock()) view->reload();
    });
    scroll->addSubview(page);
  }
  // Puts the new pages back at the page the dots show: at width 390, page 2 stands at 780. No
  // animation, so a rebuild does not look like a swipe.
  scroll->setContentOffset({width * dots->currentPage(), 0}, false);
}

std::shared_ptr<SentenceView> SynonymsDetailViewController::currentSentenceView() const {
  const auto scroll = scrollView.lock();
  const auto dots = pageControl.lock();
  // A negative page would turn into a huge index in the unsigned cast below.
  if (!scroll || !dots || dots->currentPage() < 0) return nullptr;
  const auto index = static_cast<std::size_t>(dots->currentPage());
  if (index >= scroll->subviews().size()) return nullptr;
  return std::dynamic_pointer_cast<SentenceView>(scroll->subviews()[index]);
}

void SynonymsDetailViewController::updatePageControl() {
  const auto dots = pageControl.lock();
  const auto page = currentSentenceView();
  // Needs the pages to exist, so showResult calls this after buildSentencePages.
  if (!dots || !page) return;
  dots->setNumberOfPages(static_cast<int>(sentencesWithAdjectives.size()));
  // The dots get a visible background when the page keeps an inset at its bottom, and stay plain
  // otherwise.
  dots->backgroundStyle = page->textContainerInsets().bottom > 0
                              ? platform::ui::PageControl::BackgroundStyle::prominent
                              : platform::ui::PageControl::BackgroundStyle::minimal;
}

void SynonymsDetailViewController::showMessage(const std::string& key) {
  auto paragraph = std::make_shared<platform::ui::ParagraphStyle>();
  paragraph->minimumLineHeight = 22;
  paragraph->maximumLineHeight = 22;
  paragraph->alignment = platform::ui::TextAlignment::center;
  platform::ui::TextAttributes regular;
  regular.font = roundedSystemFont(17, FontWeight::regular);
  regular.foregroundColor = named("stiloraDarkGray");
  regular.paragraphStyle = paragraph;
  // Bold copies the regular style, so both parts share the line height of 22 and the centring; it
  // differs in weight and colour.
  platform::ui::TextAttributes bold = regular;
  bold.font = roundedSystemFont(17, FontWeight::semibold);
  bold.foregroundColor = named("StiloraPurple");
  if (auto label = messageLabel.lock()) {
    auto text = sharedappkit::attributedStringFromMarkdown(L10n::text(key), regular, bold);
    // Layout passes show the message again; an unchanged text asks for no
    // further layout.
    if (!(label->attributedText() == text)) label->setAttributedText(std::move(text));
  }
  if (auto message = messageView.lock()) message->setHidden(false);
  if (auto results = resultView.lock()) results->setHidden(true);
}

void SynonymsDetailViewController::clearSelection() {
  for (const auto& page : sentencesWithAdjectives) page->setSelectedWord(std::nullopt);
  // One rebuild for all pages: nothing runs in between that could show
  // the pages one by one.
  showResult();
  // An empty list removes the chips, and the placeholder takes their place.
  if (auto chips = synonymsView.lock()) chips->setSynonyms({});
  if (auto placeholder = synonymsPlaceholderLabel.lock()) placeholder->setHidden(false);
  setButtonsEnabled(false);
}

// Both buttons change together in colour, shadow and touch handling, so a disabled button neither
// looks active nor reacts to a tap.
void SynonymsDetailViewController::setButtonsEnabled(bool enabled) {
  const auto dismiss = dismissButton.lock();
  const auto apply = applyButton.lock();
  if (dismiss)
    dismiss->setBackgroundColor(named(enabled ? "stiloraMediumGray" : "DisabledButtonColor"));
  if (apply) apply->setBackgroundColor(named(enabled ? "StiloraGreen" : "DisabledButtonColor"));
  for (const auto& button : {dismiss, apply}) {
    if (!button) continue;
    button->layer()->setShadowOpacity(enabled ? 0.4 : 0);
    button->setUserInteractionEnabled(enabled);
    button->setTintColor(enabled ? Color::whiteColor() : named("DisabledButtonTintColor"));
  }
}

void SynonymsDetailViewController::pageDidSettle() {
  const auto scroll = scrollView.lock();
  const auto dots = pageControl.lock();
  if (!scroll || !dots) return;
  const double width = view()->frame().size.width;
  // Before layout the width can be 0, and the division below would give no usable page.
  if (width <= 0) return;
  // Rounds to the nearest page: an offset of 790 at width 390 is 2.03 and counts as page 2.
  const long page = std::lround(scroll->contentOffset().x / width);
  // Settling on the same page ends here, so a short drag that springs back keeps the selected word
  // and its chips.
  if (page == dots->currentPage() || page >= static_cast<long>(sentencesWithAdjectives.size()))
    return;
  // Must come before clearSelection, whose rebuild scrolls to the dots' current page and would
  // otherwise jump back to the old one.
  dots->setCurrentPage(static_cast<int>(page));
  updatePageControl();
  clearSelection();
  // Asked for after the selection is cleared, since stored answers arrive inside this call and
  // redraw the page at once.
  if (page >= 0) fetchPage(static_cast<std::size_t>(page));
}

void SynonymsDetailViewController::scrollViewDidEndDragging(platform::ui::ScrollView&,
                                                            bool willDecelerate) {
  // When the view still glides, scrollViewDidEndDecelerating reports the final position, so the
  // page is settled once and not halfway.
  if (!willDecelerate) pageDidSettle();
}

void SynonymsDetailViewController::scrollViewDidEndDecelerating(platform::ui::ScrollView&) {
  pageDidSettle();
}

void SynonymsDetailViewController::changePage(platform::ui::PageControl& sender) {
  if (auto scroll = scrollView.lock())
    scroll->setContentOffset({scroll->frame().size.width * sender.currentPage(), 0}, true);
  updatePageControl();
  clearSelection();
}

void SynonymsDetailViewController::synonymsCacheDidChangeActivity(bool isWorking) {
  // Hides just the label, so a "no synonyms" message cannot be read while requests are running;
  // the message view itself is left as it is.
  if (auto label = messageLabel.lock()) label->setHidden(isWorking);
}

void SynonymsDetailViewController::synonymsCacheDidLoadSynonyms(
    const std::string& text, const keyboardkit::StringIndexRange& range) {
  const auto asked = delegate.lock();
  if (!asked) return;
  // Reads all answers stored for the sentence and not just the newest, because setWords replaces
  // the page's whole list.
  const auto cached = asked->synonymsDetailViewControllerContextualSynonyms(*this, text);
  std::vector<Word> words;
  words.reserve(cached.size());
  for (const auto& [word, contextual] : cached) words.push_back(contextualWord(word, contextual));
  // The cache keeps no order; the sentence's order keeps the words in place
  // from one answer to the next.
  std::sort(words.begin(), words.end(),
            [](const Word& a, const Word& b) { return a.range.location < b.range.location; });
  for (const auto& page : sentencesWithAdjectives) {
    // The text alone is not enough: the same sentence can stand twice in a text, and the range
    // tells the two pages apart.
    if (page->text() != text || page->range().lowerBound() != range.lowerBound() ||
        page->range().upperBound() != range.upperBound())
      continue;
    // The list is moved away here, so the loop has to end at the first match.
    page->setWords(std::move(words));
    break;
  }
  // When no page matches, for example because the text has changed since the request, this redraws
  // the current pages without new words.
  showResult();
}

void SynonymsDetailViewController::synonymsCacheDidFail(const platform::Error&) {
  if (messageView.expired() || resultView.expired()) return;
  // The error does not say which sentence failed, so the loading state is ended on all pages.
  for (const auto& page : sentencesWithAdjectives) page->setLoading(false);
  showResult();
  // Uncovers the placeholder, which then shows the connection text in place of the chips.
  clearSelection();
  if (auto placeholder = synonymsPlaceholderLabel.lock())
    placeholder->setText(L10n::text(kOfflineKey));
}

void SynonymsDetailViewController::synonymsViewDidSelect(SynonymsView&,
                                                         const std::optional<Synonym>& synonym) {
  // The first chip is the word itself, so picking it leaves the buttons disabled: there would be
  // nothing to replace.
  setButtonsEnabled(synonym && synonym->synonym != synonym->word);
}

void SynonymsDetailViewController::sentenceViewModel(
    SentenceViewModelable&, const std::vector<Synonym>& didSelectWordWithSynonyms) {
  if (auto chips = synonymsView.lock()) chips->setSynonyms(didSelectWordWithSynonyms);
  // A word without synonyms brings the placeholder back instead of leaving an empty row.
  if (auto placeholder = synonymsPlaceholderLabel.lock())
    placeholder->setHidden(!didSelectWordWithSynonyms.empty());
  // A newly selected word has no chosen chip yet, so a choice made for the previous word must not
  // stay applicable.
  setButtonsEnabled(false);
}

void SynonymsDetailViewController::applyAction() {
  const auto chips = synonymsView.lock();
  const auto dots = pageControl.lock();
  if (!chips || !dots || !chips->selectedSynonym()) return;
  // The synonym and the word are copied, so they stay valid if the delegate changes the panel's
  // chips or pages while it applies the replacement.
  const Synonym chosen = *chips->selectedSynonym();
  const int index = dots->currentPage();
  if (index < 0 || static_cast<std::size_t>(index) >= sentencesWithAdjectives.size()) return;
  const auto& page = sentencesWithAdjectives[static_cast<std::size_t>(index)];
  if (!page->selectedWord()) return;
  const Word word = *page->selectedWord();
  // The word's range counts UTF-16 units of its sentence and the host
  // counts characters of the whole text: both ends are turned into
  // characters before the sentence's own place is added.
  const std::size_t sentenceStart = std::min(page->range().lowerBound(), text_.size());
  // The range's lower bound is a byte offset into text_, clamped so that substr cannot throw. If
  // nine bytes with an emoji go before the sentence, they are six characters; "big" at 13 to 16 in
  // its sentence then becomes 19 to 22 in the text.
  const std::size_t offset =
      platform::text::characterCount(std::string_view(text_).substr(0, sentenceStart));
  const auto span = characterSpanOfWord(page->text(), word.range, offset);
  // A range that cannot be converted ends the action here, without a replacement and without
  // haptic feedback.
  if (!span) return;
  // The replacement carries the old word next to the new one, along with its span in characters of
  // the whole text.
  if (auto asked = delegate.lock()) {
    asked->synonymsDetailViewControllerApply(
        *this,
        TextReplacement(keyboardkit::Range<keyboardkit::CharacterPosition>(
                            static_cast<int64_t>(span->start), static_cast<int64_t>(span->end)),
                        TextReplacementAnchor::relativeToKnownText, word.text, chosen.synonym,
                        TextReplacementType::synonym(), std::nullopt));
  }
  HapticFeedbackManager::shared()->heavyFeedback()->provide();
}

void SynonymsDetailViewController::dismissAction() {
  if (auto asked = delegate.lock()) asked->synonymsDetailViewControllerDidDismiss(*this);
  HapticFeedbackManager::shared()->lightFeedback()->provide();
}

void SynonymsDetailViewController::viewDidLayoutSubviews() {
  platform::ui::ViewController::viewDidLayoutSubviews();
  const auto scroll = scrollView.lock();
  // Builds the pages on the first layout pass, once the frames have their sizes. The check for an
  // empty scroll view keeps later passes from rebuilding existing pages, which could ask for
  // layout again without end.
  if (scroll && scroll->subviews().empty()) showResult();
}

void SynonymsDetailViewController::viewWillTransition(
    platform::ui::Size size,
    const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) {
  platform::ui::ViewController::viewWillTransition(size, coordinator);
  // Without a coordinator there is no completion to wait for, so the pages are rebuilt right away.
  if (!coordinator) {
    showResult();
    return;
  }
  // The pages are built for the new width once the transition has set it.
  std::weak_ptr<SynonymsDetailViewController> weak = self();
  coordinator->animateAlongsideTransition(nullptr, [weak](platform::ui::TransitionCoordinator&) {
    if (auto panel = weak.lock()) panel->showResult();
  });
}

// Has to run before the panel is requested by its storyboard name. A request with a scene
// identifier gets null, since the storyboard knows just its unnamed initial scene, and each valid
// request makes a new panel.
void registerSynonymsDetailStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      SynonymsDetailViewController::storyboardName,
      [](const std::string& identifier) -> std::shared_ptr<platform::ui::ViewController> {
        if (!identifier.empty()) return nullptr;
        return std::make_shared<SynonymsDetailViewController>();
      });
}

}  // namespace stilora
