/*
 * Builds the mood panel's view tree in code and switches it between a message, a running request
 * and the results. A load stores the text, clears the old results and asks the classifier; the
 * answer comes back through the main queue into the setter for results. That setter calls
 * updateView, which works out the display from the text, the loading flag and the results, so
 * these must be set before it runs. The view tree owns the subviews and the controller reaches
 * them through weak outlets. Results set before the view is loaded are kept and shown once it is.
 */
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"

#include "FoundationKit/Dispatch/DispatchQueue.h"
#include "SharedAppKit/Extensions/StringExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/TextEngine/KeyboardLanguage.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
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

// The English wording is also the key handed to L10n::text, so changing one letter here changes
// what is looked up.
constexpr const char* kEmptyTextKey =
    "No text found\nLet your creativity flow so Scribora can check how your text sounds!";
constexpr const char* kNoResultKey =
    "No mood found\nUnfortunately the results where inconclusive, please try again next time";
constexpr const char* kExplanationKey =
    "The Mood of your text reflects the feeling the reader gets from your writing:";
// loadView sizes the stack for this many rows, 3 × 28 = 84 points, and updateView shows no more
// than this even when there are more results.
constexpr std::size_t kRows = 3;
constexpr double kRowHeight = 28;

Color named(const char* name) { return ColorAsset::named(name).color(); }

// Keeps no state of its own: each call fetches the shared classifier and passes the request on, so
// cancelling reaches the same object that was asked.
class SharedClassifier : public MoodClassifying {
 public:
  void classify(const std::string& text, translationkit::DialectKey dialect,
                MoodDetectionClassifier::Completion completion) override {
    MoodDetectionClassifier::shared()->classify(text, dialect, std::move(completion));
  }
  void cancelCurrentTask() override { MoodDetectionClassifier::shared()->cancelCurrentTask(); }
};

// Answers before classify returns, with the text it was given and no results. Calling the
// completion matters, because the panel ends its waiting state there. There is never a task left
// to cancel.
class RefusingClassifier : public MoodClassifying {
 public:
  void classify(const std::string& text, translationkit::DialectKey dialect,
                MoodDetectionClassifier::Completion completion) override {
    completion(text, dialect, {});
  }
  void cancelCurrentTask() override {}
};

// A mask of 0 leaves the view at a fixed size, while the flexible masks let it grow with its
// parent.
template <typename T>
std::shared_ptr<T> make(const Rect& frame, unsigned mask = 0) {
  auto view = std::make_shared<T>(frame);
  view->autoresizingMask = mask;
  return view;
}

// Starts at 1 point; viewDidLayoutSubviews brings it down to 0.5.
std::shared_ptr<LayoutConstraint> hairline(const std::shared_ptr<View>& view) {
  return LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, 1);
}

}  // namespace

// The static is created on the first call, which C++ makes safe across threads, and every caller
// then shares the same object.
std::shared_ptr<MoodClassifying> sharedMoodClassifier() {
  static const auto classifier = std::make_shared<SharedClassifier>();
  return classifier;
}

std::shared_ptr<MoodClassifying> refusingMoodClassifier() {
  static const auto classifier = std::make_shared<RefusingClassifier>();
  return classifier;
}

// A language code with no matching dialect falls back to US English, so the classifier is always
// handed a dialect.
translationkit::DialectKey moodDialect(const std::string& languageCode) {
  return translationkit::fromString<translationkit::DialectKey>(languageCode)
      .value_or(translationkit::DialectKey::en_us);
}

// The storyboard's scene in code, 390 × 260: the header with its title and
// hairline, the message area over the results, and the result area split
// into the ring with its badge at the left and the explanation with the
// rows at the right.
void MoodDetailViewController::loadView() {
  // The frames below add up to the scene: 44 for the header and 216 for the area under it make
  // 260, and 150 for the left and 240 for the right make 390.
  const unsigned fill = AutoresizingMask::flexibleWidth | AutoresizingMask::flexibleHeight;
  const unsigned width = AutoresizingMask::flexibleWidth;
  auto root = make<View>(Rect(0, 0, 390, 260));
  auto main = make<View>(Rect(0, 0, 390, 260), fill);
  auto header = make<View>(Rect(0, 0, 390, 44), width);
  auto title = make<platform::ui::Label>(Rect(16, 0, 358, 43.5), width);
  title->setTextAlignment(platform::ui::TextAlignment::center);
  auto headerBorder = make<View>(Rect(0, 43.5, 390, 0.5), width);
  headerBorder->translatesAutoresizingMaskIntoConstraints = false;
  auto results = make<View>(Rect(0, 44, 390, 216), fill);
  auto left = make<View>(Rect(0, 0, 150, 216), AutoresizingMask::flexibleHeight);
  auto outer = make<View>(Rect(15, 38, 120, 120));
  auto ring = MoodClassifierResultView::make();
  ring->setIsLarge(true);
  // The badge reaches to (142, 180) while the circle behind the ring ends at (135, 158), so it
  // overlaps the lower right corner. It is added after that circle and so lies on top.
  auto badge = make<View>(Rect(94, 132, 48, 48));
  auto score = make<platform::ui::Label>(Rect(0, 0, 48, 48), fill);
  auto right = make<View>(Rect(150, 0, 240, 216), fill);
  auto scroll = make<platform::ui::ScrollView>(Rect(0, 0, 240, 216), fill);
  auto explanation = make<platform::ui::Label>(Rect(0, 0, 224, 88), width);
  explanation->numberOfLines = 0;
  explanation->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
  auto rows = make<platform::ui::StackView>(Rect(0, 96, 224, kRows * kRowHeight), width);
  rows->axis = platform::ui::LayoutAxis::vertical;
  rows->distribution = platform::ui::StackView::Distribution::fillEqually;
  auto spinner = std::make_shared<platform::ui::ActivityIndicatorView>(
      platform::ui::ActivityIndicatorView::Style::large);
  // Centred in the left area: 60 + 15 = 75 is half of 150, and 93 + 15 = 108 is half of 216.
  spinner->setFrame(Rect(60, 93, 30, 30));
  auto message = make<View>(Rect(0, 44, 390, 216), fill);
  auto messageText = make<platform::ui::Label>(Rect(24, 0, 342, 215.5), fill);
  messageText->numberOfLines = 0;
  auto messageBorder = make<View>(Rect(0, 215.5, 390, 0.5), width);
  messageBorder->translatesAutoresizingMaskIntoConstraints = false;

  // The tree has to be complete before the constraints below are activated, since each one needs
  // its two views under a common ancestor. The order also sets the stacking, with later siblings
  // on top.
  root->addSubview(main);
  main->addSubview(header);
  header->addSubview(title);
  header->addSubview(headerBorder);
  main->addSubview(results);
  results->addSubview(left);
  left->addSubview(outer);
  outer->addSubview(ring);
  left->addSubview(badge);
  badge->addSubview(score);
  left->addSubview(spinner);
  results->addSubview(right);
  right->addSubview(scroll);
  scroll->addSubview(explanation);
  scroll->addSubview(rows);
  main->addSubview(message);
  message->addSubview(messageText);
  message->addSubview(messageBorder);

  // Ties the same edge of both views. Trailing and bottom need a negative constant to move
  // inwards: with 10 and -10 the ring gets 120 - 10 - 10 = 100 points each way.
  auto pin = [](const std::shared_ptr<View>& a, LayoutAttribute attribute,
                const std::shared_ptr<View>& b, double constant) {
    return LayoutConstraint::make(a, attribute, LayoutRelation::equal, b, attribute, 1, constant);
  };
  auto headerHeight = hairline(headerBorder);
  auto messageHeight = hairline(messageBorder);
  // The list keeps the constraints in the controller, while the two height outlets set below are
  // weak and only point at them.
  outletConstraints_ = {
      headerHeight,
      messageHeight,
      pin(headerBorder, LayoutAttribute::leading, header, 0),
      pin(headerBorder, LayoutAttribute::trailing, header, 0),
      pin(headerBorder, LayoutAttribute::bottom, header, 0),
      pin(messageBorder, LayoutAttribute::leading, message, 0),
      pin(messageBorder, LayoutAttribute::trailing, message, 0),
      pin(messageBorder, LayoutAttribute::bottom, message, 0),
      pin(ring, LayoutAttribute::top, outer, 10),
      pin(ring, LayoutAttribute::leading, outer, 10),
      pin(ring, LayoutAttribute::trailing, outer, -10),
      pin(ring, LayoutAttribute::bottom, outer, -10),
  };
  LayoutConstraint::activate(outletConstraints_);
  // Must come before the local pointers go out of scope: from then on the controller's view holds
  // the tree, and the weak outlets set below stay valid only as long as it does.
  setView(root);

  mainView = main;
  headerView = header;
  headerBottomBorder = headerBorder;
  headerBottomBorderHeightConstraint = headerHeight;
  titleLabel = title;
  messageView = message;
  messageLabel = messageText;
  messageBottomBorder = messageBorder;
  messageBottomBorderHeightConstraint = messageHeight;
  resultView = results;
  activityIndicator = spinner;
  leftResultView = left;
  moodClassifierResultOuterView = outer;
  moodClassifierResultView = ring;
  moodScoreView = badge;
  moodScoreLabel = score;
  rightResultView = right;
  resultsScrollView = scroll;
  resultsTitleLabel = explanation;
  resultDetailsStackView = rows;
}

void MoodDetailViewController::viewDidLoad() {
  platform::ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(named("DetailViewBackgroundColor"));
  // The ring's outlet has a more specific type, so it is converted by hand to give the list a
  // single element type.
  for (const auto& weak : {mainView, headerView, messageView, resultView, rightResultView,
                           std::weak_ptr<View>(moodClassifierResultView), leftResultView})
    if (auto v = weak.lock()) v->setBackgroundColor(Color::clear());
  for (const auto& weak : {headerBottomBorder, messageBottomBorder})
    if (auto v = weak.lock()) v->setBackgroundColor(named("DetailViewSeparatorColor"));
  if (auto title = titleLabel.lock()) {
    title->setFont(roundedSystemFont(15, FontWeight::semibold));
    title->setTextColor(named("StiloraPurple"));
    title->setText(L10n::text("Text") + " " + L10n::text("Mood"));
  }
  if (auto results = resultView.lock()) results->setHidden(true);
  // Half the height makes a circle, 60 here and 24 for the score badge below. It is enough to
  // compute this once because loadView gives both views a fixed size.
  if (auto outer = moodClassifierResultOuterView.lock()) {
    outer->setBackgroundColor(named("MoodResultViewColor"));
    outer->layer()->setCornerRadius(outer->bounds().size.height / 2);
  }
  if (auto badge = moodScoreView.lock()) {
    badge->setBackgroundColor(named("StiloraPurple"));
    badge->layer()->setCornerRadius(badge->bounds().size.height / 2);
  }
  if (auto score = moodScoreLabel.lock()) {
    score->setTextAlignment(platform::ui::TextAlignment::center);
    score->setFont(roundedSystemFont(19, FontWeight::bold));
    score->setTextColor(Color::whiteColor());
  }
  if (auto scroll = resultsScrollView.lock()) scroll->contentInset = {19, 0, 19, 0};
  if (auto explanation = resultsTitleLabel.lock()) {
    explanation->setFont(roundedSystemFont(17, FontWeight::regular));
    explanation->setTextColor(named("stiloraDarkGray"));
    explanation->setText(L10n::text(kExplanationKey));
  }
  if (auto spinner = activityIndicator.lock()) {
    spinner->color = named("StiloraPurple");
    spinner->stopAnimating();
    spinner->setHidden(true);
  }
  // Catches up with a text or results set before the view was loaded; with no text it puts up the
  // message for an empty one.
  updateView();
}

// Runs on each layout pass and sets the same 0.5 every time, so repeating it changes nothing
// further.
void MoodDetailViewController::viewDidLayoutSubviews() {
  for (const auto& weak : {headerBottomBorderHeightConstraint, messageBottomBorderHeightConstraint})
    if (auto constraint = weak.lock()) constraint->setConstant(0.5);
}

// Keeps the order given: updateView takes the first entry as the top mood, so the list must come
// with the best one first. Set isLoading_ before calling, because an empty list means something
// else while loading.
void MoodDetailViewController::setPredictedResults(std::vector<MoodDetectionResult> results) {
  predictedResults_ = std::move(results);
  updateView();
}

// Equal minimum and maximum heights fix each line at 22 points, whichever font a part of it uses.
void MoodDetailViewController::showMessage(const std::string& key) {
  auto paragraph = std::make_shared<platform::ui::ParagraphStyle>();
  paragraph->minimumLineHeight = 22;
  paragraph->maximumLineHeight = 22;
  paragraph->alignment = platform::ui::TextAlignment::center;
  platform::ui::TextAttributes regular;
  regular.font = roundedSystemFont(17, FontWeight::regular);
  regular.foregroundColor = named("stiloraDarkGray");
  regular.paragraphStyle = paragraph;
  // Copied once the regular style is complete, so bold parts share its paragraph style and differ
  // only in font and colour.
  platform::ui::TextAttributes bold = regular;
  bold.font = roundedSystemFont(17, FontWeight::semibold);
  bold.foregroundColor = named("StiloraPurple");
  if (auto label = messageLabel.lock())
    label->setAttributedText(
        sharedappkit::attributedStringFromMarkdown(L10n::text(key), regular, bold));
  if (auto message = messageView.lock()) message->setHidden(false);
}

// The checks run in order of priority: an empty text wins over any results, then an empty list is
// either still loading or without a mood, and only then are results drawn. While the view is not
// loaded nothing on screen is touched.
void MoodDetailViewController::updateView() {
  const bool loaded = isViewLoaded();
  if (auto spinner = activityIndicator.lock(); loaded && spinner) {
    if (isLoading_) {
      spinner->setHidden(false);
      spinner->startAnimating();
    } else {
      spinner->stopAnimating();
      spinner->setHidden(true);
    }
  }
  if (text_.empty()) {
    if (loaded) showMessage(kEmptyTextKey);
    return;
  }
  if (auto message = messageView.lock(); loaded && message) message->setHidden(true);
  if (predictedResults_.empty()) {
    // While loading, an empty list means no answer yet. Without this return the message for no
    // mood would show beside the spinner.
    if (isLoading_) return;
    if (loaded) showMessage(kNoResultKey);
    return;
  }
  if (!loaded) return;
  const MoodDetectionResult& top = predictedResults_.front();
  if (auto score = moodScoreLabel.lock()) score->setText(moodPercentage(top.confidence));
  if (auto ring = moodClassifierResultView.lock()) {
    ring->setDetectionResult(top);
    ring->drawConfidence(top.confidence);
  }
  // The rows always show the current results, never the last ones beside
  // them.
  removeRows();
  if (auto rows = resultDetailsStackView.lock()) {
    // Five results give three rows, and one result gives one.
    const std::size_t count = std::min(kRows, predictedResults_.size());
    for (std::size_t i = 0; i < count; ++i) {
      const MoodDetectionResult& result = predictedResults_[i];
      auto row = MoodClassifierResultInfoView::make();
      // The separator goes between rows, so the last one has none: with three rows, i = 0 and 1
      // get it and i = 2 does not. The highlight compares each result with the top one by value.
      row->configure(result.label, i + 1 < count, result == top, true, result.confidence);
      // The stack places its rows by frame.
      row->translatesAutoresizingMaskIntoConstraints = true;
      rows->addArrangedSubview(row);
      LayoutConstraint::activate(
          {LayoutConstraint::make(row, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                  LayoutAttribute::notAnAttribute, 1, kRowHeight)});
    }
  }
  // The stack fills its height equally, so its frame has to follow the number of rows: two need 56
  // points, not the 84 that loadView gave it.
  if (auto rows = resultDetailsStackView.lock()) {
    // Rows of 28 points each, however many there are.
    Rect frame = rows->frame();
    frame.size.height = kRowHeight * static_cast<double>(rows->arrangedSubviews().size());
    rows->setFrame(frame);
  }
  if (auto results = resultView.lock()) results->setHidden(false);
}

void MoodDetailViewController::removeRows() {
  auto rows = resultDetailsStackView.lock();
  if (!rows) return;
  // Iterates over a copy because the loop takes rows out of the stack's own list; the copy also
  // keeps each row alive until both calls are done.
  const auto arranged = rows->arrangedSubviews();
  for (const auto& row : arranged) {
    rows->removeArrangedSubview(row.get());
    row->removeFromSuperview();
  }
}

// The text is stored first, since the calls below reach updateView, which reads it. The classifier
// is used without a check for null, so it must be set before a load.
void MoodDetailViewController::loadMoodResults(const std::string& text) {
  text_ = text;
  classifier->cancelCurrentTask();
  isLoading_ = false;
  setPredictedResults({});
  // updateView returns before its own removeRows when the list is empty, so the old rows have to
  // be taken out here.
  removeRows();
  if (text_.empty()) return;
  // The reset above ran with isLoading_ false, so updateView treated the empty list as no mood
  // found and put up that message. It is taken down again before the wait begins.
  if (auto message = messageView.lock()) message->setHidden(true);
  if (auto results = resultView.lock()) results->setHidden(false);
  isLoading_ = true;
  updateView();
  const translationkit::DialectKey dialect = moodDialect(
      languageCode ? languageCode() : KeyboardLanguageManager::shared().currentLanguageCode());
  // The callback holds the controller by shared pointer, so it stays alive until the answer has
  // been handled. This needs a controller that is itself owned by a shared pointer.
  auto self = std::static_pointer_cast<MoodDetailViewController>(sharedController());
  classifier->classify(text_, dialect,
                       [self](const std::string& asked, translationkit::DialectKey,
                              std::vector<MoodDetectionResult> results) {
                         // The answer moves to the main queue because it changes views. The text
                         // is copied, as the reference may not outlive the callback, and the
                         // lambda is mutable so that the results can be moved on instead of
                         // copied.
                         foundationkit::DispatchQueue::onMainQueue(
                             [self, asked, results = std::move(results)]() mutable {
                               self->isLoading_ = false;
                               if (!asked.empty() && asked == self->text_ && !results.empty())
                                 self->setPredictedResults(std::move(results));
                               else
                                 self->setPredictedResults({});
                             });
                       });
}

// Has to run before the storyboard is asked for by name. Each request with an empty identifier
// gets a new controller, and a named scene gets null.
void registerMoodDetailStoryboard() {
  platform::ui::Storyboard::registerStoryboard(
      MoodDetailViewController::storyboardName,
      [](const std::string& identifier) -> std::shared_ptr<platform::ui::ViewController> {
        if (!identifier.empty()) return nullptr;
        return std::make_shared<MoodDetailViewController>();
      });
}

}  // namespace stilora
