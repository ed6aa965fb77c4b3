/*
 * Builds one window for each named state of the toolbar, the synonym strip, the mood rings or a
 * panel, with probes that record where a view stands and which colour is expected there. makeScene
 * sizes the window, finds the state's driver in the table of drivers and calls it; the driver adds
 * the views, puts them in their state, steps a virtual clock with run and records the probes.
 * Controllers and delegates a driver creates are put in scene.keep, because its locals end with
 * it. The clock is a shared pointer set only during makeScene, so scenes have to be built one
 * after another.
 */
#include "apps/toolbar-gallery/ToolbarGallery.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>

#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Mood/MoodDetailViewController.h"
#include "StiloraKeyboard/Onboarding/FullAccessInterstitialViewController.h"
#include "StiloraKeyboard/Onboarding/KeyboardLanguageTooltipViewController.h"
#include "StiloraKeyboard/Onboarding/TutorialViewController.h"
#include "StiloraKeyboard/Onboarding/WhatsNewDetailViewController.h"
#include "StiloraKeyboard/Panels/DetailContainerViewController.h"
#include "StiloraKeyboard/Panels/MessageViewController.h"
#include "StiloraKeyboard/Synonyms/ManageSynonymsToolbarView.h"
#include "StiloraKeyboard/Synonyms/SynonymsDetailViewController.h"
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"
#include "StiloraKeyboard/Translate/TranslateLanguagePickerViewController.h"
#include "StiloraKeyboard/Translate/WaveFormView.h"
#include "TranslationKit/Dialects/DialectDataSource.h"
#include "TranslationKit/Dialects/DialectSettings.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"

namespace toolbargallery {

using platform::ui::Rect;
using platform::ui::View;
using stilora::StiloraButtonViewController;
using stilora::TextReplacement;
using stilora::TextReplacementType;

namespace {

// The keyboard controller's part, doing nothing: the gallery only shows.
class QuietProxy : public stilora::ScanningTextProxyInterface {
 public:
  void startFullTextScan() override {}
  void appendStatesInOrder(std::vector<stilora::ScanningTextProxyState>) override {}
  std::optional<keyboardkit::CursorPosition> knownCursorPosition() const override { return 0; }
  // The word is fixed whatever is asked, and the range 0 to 5 covers its five letters; the two
  // have to change together.
  std::optional<stilora::CurrentWord> currentWord(std::string_view) const override {
    return stilora::CurrentWord{"wrold", stilora::Range<stilora::CharacterPosition>(0, 5)};
  }
};

// Only scanningTextProxy gives anything back. The other calls end here, so a view can report a tap
// or a change without any effect on the picture.
class QuietDelegate : public stilora::StiloraToolbarViewControllerDelegate {
 public:
  std::shared_ptr<stilora::ScanningTextProxyInterface> scanningTextProxy() const override {
    return proxy;
  }
  void discardCorrection(const TextReplacement&) override {}
  void addCorrectionToDictionary(const TextReplacement&,
                                 stilora::CorrectionToolbarButton&) override {}
  void showSynonymsDetail() override {}
  void showTranslateDetail() override {}
  void showMoodDetail() override {}
  void closeFeaturePanel() override {}
  void openContainingAppSettings() override {}
  void dismissTranslationKeyboard() override {}
  void reloadKeyLayout() override {}
  void toggleToolbar() override {}
  void showKeyboardLanguageSwitcher() override {}
  void toggleKeyboardDebugMode() override {}
  void revertPrediction(const TextReplacement&) override {}
  void keepPredictedWord() override {}
  void applyPrediction(const TextReplacement&) override {}
  void recordEmojiUsage(const std::string&) override {}
  void toolbarDidTapFullAccess() override {}
  void toolbarDidTapFullAccessInfo() override {}
  void toolbarExpansionChanged(bool) override {}

  // One proxy for the delegate's whole life, so repeated calls get the same object.
  std::shared_ptr<QuietProxy> proxy = std::make_shared<QuietProxy>();
};

// A replacement of what stands at the cursor. The range runs from 0 over the old text, so "wor"
// gives 0 to 3 and an empty old text gives 0 to 0, an insertion. The length is counted in bytes,
// which equals characters as long as the old text is ASCII.
TextReplacement local(const std::string& previous, const std::string& next) {
  return TextReplacement(
      stilora::Range<stilora::CharacterPosition>(0, static_cast<int64_t>(previous.size())),
      stilora::TextReplacementAnchor::relativeToLocalContext, previous, next,
      TextReplacementType::localPrediction(), 0.5f);
}

// The bounds index into `context` and have to enclose `previous`: in "teh cat sat", "sat" is 8 to
// 11. Equal bounds with an empty `previous` insert, as 5 to 5 does for the comma in "Hello world".
TextReplacement server(const std::string& context, int64_t lower, int64_t upper,
                       const std::string& previous, const std::string& next,
                       const std::string& editType) {
  return TextReplacement(stilora::Range<stilora::CharacterPosition>(lower, upper),
                         stilora::TextReplacementAnchor::relativeToKnownText, previous, next,
                         TextReplacementType::serverCorrection(editType), 0.9f,
                         stilora::SharedText(context));
}

// The virtual clock of the scene being driven.
const std::function<void(double)>* advanceClock = nullptr;
// Does nothing while no clock is set, which is the case outside makeScene.
void run(double seconds) {
  if (advanceClock) (*advanceClock)(seconds);
}

// A probe without a point gets one at the end of makeScene, near the left edge at half height. An
// empty colour marks a probe recorded for its frame.
Probe probeAt(std::string view, Rect frame, std::string colour,
              std::optional<platform::ui::Point> point = std::nullopt) {
  return Probe{std::move(view), frame, std::move(colour), point};
}

// Converts the bounds, not the frame, because a frame is already relative to the superview. The
// result is a snapshot, so take it after the layout and the clock steps that move the view.
Rect frameIn(const View& view) { return view.convertRectToView(view.bounds(), nullptr); }

// The toolbar scene, as the keyboard embeds it, over the window's width.
struct Toolbar {
  // Registers the storyboard before asking for it by name, and sets the delegate before the view
  // is first touched. The layout at the end gives the outlets their frames, which the drivers read
  // straight away.
  Toolbar(Scene& scene, double width) {
    stilora::registerToolbarStoryboard();
    toolbar = std::dynamic_pointer_cast<stilora::StiloraToolbarViewController>(
        platform::ui::Storyboard::named(stilora::StiloraToolbarViewController::storyboardName)
            .instantiateInitialViewController());
    toolbar->setDelegate(delegate);
    toolbar->view()->setFrame(Rect(0, 0, width, 54));
    scene.window->addSubview(toolbar->view());
    // Full access is the normal case for the scenes; the two scenes without it switch it off again
    // after construction.
    toolbar->hasFullAccess = true;
    toolbar->view()->layoutIfNeeded();
    // The drivers hold a Toolbar as a local, so without these two entries the controller and its
    // delegate would go away when the driver returns, while the view stays in the window.
    scene.keep.push_back(toolbar);
    scene.keep.push_back(delegate);
  }
  std::shared_ptr<StiloraButtonViewController> button() const { return toolbar->stiloraButton; }
  void expand() {
    toolbar->toolbarExpanded = true;
    toolbar->setToolbarExpanded(false, false);
    // Lets the change of size come to rest, since the drivers go on to fill or open the
    // corrections bar right after this call.
    run(0.5);
  }
  // Three completions of the same three typed letters. The clock is not run here; each caller does
  // that afterwards, directly or through badge or present.
  void predictions() {
    toolbar->predictions->setPredictions(std::vector<TextReplacement>{
        local("wor", "world"), local("wor", "work"), local("wor", "worry")});
  }
  // Call it after the last run of a scene, because the frames are copied at that moment. The
  // outlets are dereferenced directly, which relies on the constructor having loaded the view.
  void probeButton(Scene& scene) const {
    scene.probes.push_back(probeAt("mainInnerContainerView",
                                   frameIn(*button()->mainInnerContainerView.lock()),
                                   "StiloraPurple"));
    scene.probes.push_back(
        probeAt("iconsContainerView", frameIn(*button()->iconsContainerView.lock()), ""));
  }
  // Setting the state and showing it are two calls, in this order. The clock then runs so that the
  // frame is taken when the badge has its final size; `colour` is the asset name expected for that
  // state.
  void badge(Scene& scene, StiloraButtonViewController::TopBadgeState state, const char* colour) {
    button()->setTopBadgeState(state);
    button()->updateTopBadge();
    run(0.5);
    scene.probes.push_back(
        probeAt("topBadgeContainerView", frameIn(*button()->topBadgeContainerView.lock()), colour));
  }

  // Created by its initializer before the constructor body runs, which passes it to the toolbar.
  std::shared_ptr<QuietDelegate> delegate = std::make_shared<QuietDelegate>();
  std::shared_ptr<stilora::StiloraToolbarViewController> toolbar;
};

// The panels: the key area below the strip, dimmed as the controller dims
// it, and the detail container over it.
void present(Scene& scene, double width, const std::shared_ptr<platform::ui::ViewController>& panel,
             stilora::DetailContainerStyle style) {
  // The key area starts at 54, right below the toolbar strip, and the container further down gets
  // the same rectangle so that it covers the keys exactly.
  auto keys = std::make_shared<View>(Rect(0, 54, width, kKeyAreaHeight));
  keys->setBackgroundColor(stilora::ColorAsset::named("BackgroundColor").color());
  // Ten keys with eleven gaps of 4, counting both outer edges. At a width of 414 a key is (414 -
  // 44) / 10 = 37 wide, and the last one ends at 4 + 9 * 41 + 37 = 410, which leaves the eleventh
  // gap.
  const double keyWidth = (width - 11 * 4) / 10;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 10; ++column) {
      // Rows start at 10, 64 and 118; with 42 for the key itself, 12 points remain between them.
      auto key =
          std::make_shared<View>(Rect(4 + column * (keyWidth + 4), 10 + row * 54, keyWidth, 42));
      key->setBackgroundColor(stilora::ColorAsset::named(kKeyColour).color());
      key->layer()->setCornerRadius(5);
      keys->addSubview(key);
    }
  // Added before the container, so the keys lie beneath it and show through where the panel leaves
  // them visible.
  scene.window->addSubview(keys);
  stilora::registerDetailContainerStoryboard();
  auto container = std::dynamic_pointer_cast<stilora::DetailContainerViewController>(
      platform::ui::Storyboard::named(stilora::DetailContainerViewController::storyboardName)
          .instantiateInitialViewController());
  container->view()->setFrame(Rect(0, 54, width, kKeyAreaHeight));
  scene.window->addSubview(container->view());
  // Embedding comes before the alpha is asked for and before the appearance calls, so the panel is
  // already in its place when it is told that it appears. A panel that is not a
  // DetailContainerEmbeddable leaves the keys undimmed.
  container->embed(panel, style);
  // The keyboard controller's answer to the presentation.
  if (auto embeddable = std::dynamic_pointer_cast<stilora::DetailContainerEmbeddable>(panel))
    keys->setAlpha(embeddable->desiredContainerAlpha());
  // No presenting controller drives this panel, so the pair is sent by hand, without animation;
  // otherwise work a panel does on appearing would be missing from the picture.
  panel->beginAppearanceTransition(true, false);
  panel->endAppearanceTransition();
  // Layout runs before the clock so that animations start from real frames, and again after it to
  // take in what changed meanwhile. Callers can read the panel's outlets once this function
  // returns.
  scene.window->layoutIfNeeded();
  run(1.0);
  scene.window->layoutIfNeeded();
  // Container and panel are both locals of the caller or of this function; the scene has to hold
  // them.
  scene.keep.push_back(container);
  scene.keep.push_back(panel);
  // The first subview is the key of row 0 and column 0, at (4, 64) in the window. With no point
  // given, its probe lands at (6.5, 85).
  scene.probes.push_back(probeAt("key", frameIn(*keys->subviews().front()), kKeyColour));
}

// Settings that hold nothing and keep nothing: the pictures never depend on
// or change what a user stored.
class NoDefaults final : public foundationkit::DefaultsStore {
 public:
  // Every setting reads as absent, so readers fall back on their own defaults.
  std::optional<foundationkit::DefaultsValue> object(std::string_view) const override {
    return std::nullopt;
  }
  void set(std::string_view, const foundationkit::DefaultsValue&) override {}
  void removeObject(std::string_view) override {}
  bool synchronize() override { return true; }
  std::optional<int64_t> increment(std::string_view, int64_t) override { return std::nullopt; }
  void update(std::string_view, const Update&) override {}
  // The callback is not run, here or in update, and false tells the caller that nothing was
  // committed.
  bool transaction(const std::function<bool(Transaction&)>&) override { return false; }
};

// The translation source languages of an English keyboard, from a data
// source of their own: the gallery runs without the app's environment.
std::vector<stilora::SupportedLanguageForTranslation> sourceLanguages() {
  // The locale is written out, so the list does not follow the language of the machine that draws
  // the pictures.
  translationkit::DialectDataSource dialects(
      std::make_shared<translationkit::DialectSettings>(std::make_shared<NoDefaults>()),
      platform::text::Locale{"en_US", "en", "US"});
  return stilora::SupportedLanguageForTranslation::supportedLanguages(dialects, "en");
}

// The translate bar opened in the corrections bar, German to English, in
// one of its looks.
enum class TranslateLook { writing, enabled, loading, translated, error };
// Goes the way a user would: expand the toolbar, open the translate tab, choose German, type. The
// later looks then set the states of the text field and of the button separately, so both have to
// be changed together when a look is added.
void translateBar(Scene& scene, double width, TranslateLook look) {
  Toolbar t(scene, width);
  t.expand();
  auto corrections = t.toolbar->corrections;
  // The translate tab at the end of the row, as the user taps it.
  corrections->moreFeaturesViewController(*corrections->moreFeatureView,
                                          stilora::MoreFeature::translate);
  // The opening has to finish before the bar and its child controllers are taken from the
  // corrections bar and changed.
  run(1.0);
  auto bar = corrections->translateViewController;
  // Looks German up by its language key; if the list had no "de", the bar would keep the source it
  // opened with.
  for (const auto& language : sourceLanguages())
    if (language.key == "de") bar->setSourceDialect(language.dialect);
  auto field = bar->translateTextFieldViewController;
  auto button = bar->translateButtonViewController;
  // The text is inserted as typing would do it rather than assigned. Whether this happened is the
  // whole difference between the looks writing and enabled.
  if (look != TranslateLook::writing)
    field->translateTextField.lock()->insertText("Hallo Welt, wie geht es dir heute?");
  switch (look) {
    case TranslateLook::writing:
    case TranslateLook::enabled:
      break;
    case TranslateLook::loading:
      field->setState(stilora::TranslateTextFieldState::translating);
      button->changeState(stilora::TranslateButtonState::loading);
      break;
    case TranslateLook::translated:
      field->setState(stilora::TranslateTextFieldState::translated,
                      std::string("Hello world, how are you today?"), false);
      button->changeState(stilora::TranslateButtonState::applyTranslation);
      break;
    case TranslateLook::error:
      // Passes through translating first, the way a request that fails would, and then shows the
      // error. The button goes back to enabled rather than staying in its loading state.
      field->setState(stilora::TranslateTextFieldState::translating);
      field->setState(stilora::TranslateTextFieldState::translationError);
      button->changeState(stilora::TranslateButtonState::enabled);
      break;
  }
  run(1.0);
  // Only the look without text expects the grey disc; in the other four the expected colour is
  // blue.
  const bool blue = look != TranslateLook::writing;
  auto inner = button->innerView.lock();
  const Rect disc = frameIn(*inner);
  // The point is 4 in from the left at half height, where a round disc reaches furthest out, so it
  // meets the fill and not the symbol in the middle. A disc starting at x 300 is probed at 304.
  scene.probes.push_back(probeAt("translateButtonInnerView", disc,
                                 blue ? "quorvexBlue" : "translateButtonBackground",
                                 platform::ui::Point(disc.origin.x + 4, disc.midY())));
  auto picker = bar->languagePickerButton.lock();
  scene.probes.push_back(probeAt("languagePickerButton", frameIn(*picker), ""));
  scene.probes.push_back(probeAt("translatedLabel", frameIn(*field->translatedLabel.lock()), ""));
}

// The storyboard has to be registered before this is called. The cast gives null if its initial
// controller is of another class, and the callers use the result directly, so T and the name must
// belong together.
template <typename T>
std::shared_ptr<T> initial(const char* storyboard) {
  return std::dynamic_pointer_cast<T>(
      platform::ui::Storyboard::named(storyboard).instantiateInitialViewController());
}

// The mood panel's classifier in the pictures: three moods for any text, or
// no answer yet.
class PictureMoods : public stilora::MoodClassifying {
 public:
  explicit PictureMoods(bool answers) : answers_(answers) {}
  // Answers inside the call, handing back the text and dialect it was asked about. Without answers
  // the completion is not called at all, which leaves the panel waiting; that is how the loading
  // picture is made.
  void classify(const std::string& text, translationkit::DialectKey dialect,
                stilora::MoodDetectionClassifier::Completion completion) override {
    if (answers_)
      completion(text, dialect,
                 {{stilora::MoodLabel::joy, 0.95},
                  {stilora::MoodLabel::love, 0.9},
                  {stilora::MoodLabel::trust, 0.85}});
  }
  // An answer is delivered before classify returns, so there is never a task left to cancel.
  void cancelCurrentTask() override {}

 private:
  bool answers_;
};

// The mood panel over the keys, opened on `text`; `refuse` is the keyboard
// that may not send it.
void presentMood(Scene& s, double w, const std::string& text, bool answers, bool refuse = false) {
  // Puts the strip into the window first, since present fills only the area below it.
  Toolbar t(s, w);
  stilora::registerMoodDetailStoryboard();
  auto panel =
      initial<stilora::MoodDetailViewController>(stilora::MoodDetailViewController::storyboardName);
  // Classifier, language and refusal are all set before the text is loaded, because the load is
  // what may start a classification. With `refuse` the panel ends without results although this
  // classifier would have given some.
  panel->classifier = std::make_shared<PictureMoods>(answers);
  panel->languageCode = [] { return std::string("en"); };
  if (refuse) panel->refuseOnlineRequests();
  panel->loadMoodResults(text);
  present(s, w, panel, panel->containerStyle());
  // The outlets are tested one by one, so a scene records only the probes for views that exist.
  if (auto title = panel->titleLabel.lock())
    s.probes.push_back(probeAt("titleLabel", frameIn(*title), ""));
  if (auto ring = panel->moodClassifierResultView.lock())
    s.probes.push_back(probeAt("moodClassifierResultView", frameIn(*ring), ""));
  // The badge shows only with results.
  if (auto badge = panel->moodScoreView.lock(); badge && !panel->predictedResults().empty()) {
    // The point is at the middle of the top edge, 4 down, which stays clear of the number inside.
    // A badge 40 wide at (100, 200) is probed at (120, 204).
    const Rect frame = frameIn(*badge);
    s.probes.push_back(probeAt("moodScoreView", frame, "StiloraPurple",
                               platform::ui::Point{frame.midX(), frame.minY() + 4}));
  }
}

// The rings of the mood results, large and small, at these confidences.
constexpr double kRingConfidences[] = {0, 0.25, 0.5, 0.856, 1.0};
// Both ringGrid, for the window's height, and presentRings, for the positions, work from these
// sizes; that keeps the rings inside the window.
constexpr double kLargeRing = 120, kSmallRing = 48, kRingGap = 10;

// How the rings wrap at one window width: columns and rows for each size, and the height both
// blocks need together.
struct RingGrid {
  int largeColumns, smallColumns, largeRows, smallRows;
  double height;
};

RingGrid ringGrid(double width) {
  const int count = static_cast<int>(std::size(kRingConfidences));
  RingGrid g{};
  // Each ring brings one gap and the left edge brings one more. At a width of 390 this gives 380 /
  // 130 = 2 large columns and 380 / 58 = 6 small ones. The minimum of 1 keeps the divisions below
  // from dividing by zero in a narrow window.
  g.largeColumns = std::max(1, static_cast<int>((width - kRingGap) / (kLargeRing + kRingGap)));
  g.smallColumns = std::max(1, static_cast<int>((width - kRingGap) / (kSmallRing + kRingGap)));
  // Integer division rounded up: five rings in 2 columns take (5 + 1) / 2 = 3 rows, and in 6
  // columns (5 + 5) / 6 = 1 row.
  g.largeRows = (count + g.largeColumns - 1) / g.largeColumns;
  g.smallRows = (count + g.smallColumns - 1) / g.smallColumns;
  // At a width of 390 the sum is 10 + 3 * 130 + 1 * 58 = 458. makeScene takes the window's height
  // from here.
  g.height =
      kRingGap + g.largeRows * (kLargeRing + kRingGap) + g.smallRows * (kSmallRing + kRingGap);
  return g;
}

// Each ring is a probe named "ring-large-0.25" (its frame only); the
// picture test finds the arc from it.
void presentRings(Scene& s, double w) {
  // Computed from the same width as in makeScene, so the positions agree with the height the
  // window was given.
  const RingGrid grid = ringGrid(w);
  double top = kRingGap;
  // Large rings come first and the small block starts below them, each block filling its rows from
  // the left.
  for (const bool large : {true, false}) {
    const double side = large ? kLargeRing : kSmallRing;
    const int columns = large ? grid.largeColumns : grid.smallColumns;
    int at = 0;
    for (const double confidence : kRingConfidences) {
      auto ring = stilora::MoodClassifierResultView::make();
      ring->setIsLarge(large);
      s.window->addSubview(ring);
      // With 2 columns the ring at index 3 stands in column 1 and row 1, so a large one is placed
      // at (10 + 130, 10 + 130) = (140, 140).
      const Rect frame(kRingGap + (at % columns) * (side + kRingGap),
                       top + (at / columns) * (side + kRingGap), side, side);
      using platform::ui::LayoutAttribute;
      using platform::ui::LayoutConstraint;
      using platform::ui::LayoutRelation;
      // Ties one attribute of the ring to a number, with no second view; used for the size.
      const auto fixed = [&](LayoutAttribute attribute, double value) {
        return LayoutConstraint::make(ring, attribute, LayoutRelation::equal, nullptr,
                                      LayoutAttribute::notAnAttribute, 1, value);
      };
      // Ties an attribute to the same one of the window with an offset; used for the position.
      const auto pinned = [&](LayoutAttribute attribute, double value) {
        return LayoutConstraint::make(ring, attribute, LayoutRelation::equal, s.window, attribute,
                                      1, value);
      };
      LayoutConstraint::activate({fixed(LayoutAttribute::width, side),
                                  fixed(LayoutAttribute::height, side),
                                  pinned(LayoutAttribute::leading, frame.origin.x),
                                  pinned(LayoutAttribute::top, frame.origin.y)});
      // The ring has its final size before the result is set, so the arc starts out at the right
      // radius.
      s.window->layoutIfNeeded();
      ring->setDetectionResult(stilora::MoodDetectionResult{stilora::MoodLabel::joy, confidence});
      char name[48];
      // The format %g drops trailing zeros, so the names end in 0, 0.25, 0.5, 0.856 and 1. The
      // longest, "ring-small-0.856", is 16 characters and fits the buffer easily.
      std::snprintf(name, sizeof name, "ring-%s-%g", large ? "large" : "small", confidence);
      s.probes.push_back(probeAt(name, frame, ""));
      s.keep.push_back(ring);
      ++at;
    }
    // Moves below the block just placed: at a width of 390 the small rings start at 10 + 3 * 130 =
    // 400.
    top += (large ? grid.largeRows : grid.smallRows) * (side + kRingGap);
  }
  // The clock runs once, after all rings have their results, so they are all shown at the same
  // moment of their animation.
  run(0.5);
}

// The synonym strip in the toolbar row, more chips than fit: the chosen chip
// runs off the right end, where the mask fades it out.
void presentSynonymStrip(Scene& s, double w) {
  auto strip = stilora::ManageSynonymsToolbarView::make(Rect(0, 0, w, 54));
  // Keeps the frame given above as the strip's layout, since no constraints tie the strip to the
  // window.
  strip->translatesAutoresizingMaskIntoConstraints = true;
  s.window->addSubview(strip);
  strip->label()->setText("happy");
  strip->label()->setTextColor(stilora::ColorAsset::named("stiloraDarkGray").color());
  strip->label()->setFont(stilora::roundedSystemFont(13, platform::ui::FontWeight::regular));
  std::shared_ptr<stilora::SynonymToolbarView> chosen;
  // The ten words together have to be wider than the strip. "delighted" must stay among them,
  // because the search below has to find it.
  for (const char* word : {"glad", "cheerful", "content", "joyful", "blissful", "merry", "jolly",
                           "delighted", "sunny", "upbeat"})
    strip->addChip({"happy", word, "adj", 1});
  // The chips get their frames here; the offset further down is computed from one of them.
  s.window->layoutIfNeeded();
  auto scroll = strip->scrollView();
  // "delighted", scrolled to reach 12 points past the strip's right end.
  for (const auto& view : strip->stackView()->arrangedSubviews())
    if (auto chip = std::dynamic_pointer_cast<stilora::SynonymToolbarView>(view);
        chip && chip->synonym->synonym == "delighted")
      chosen = chip;
  // With the chip ending at 700 and a width of 390 the offset is 298, so the chip's right end
  // comes to 402, measured from the scroll view's left edge.
  scroll->setContentOffset({chosen->frame().maxX() - w - 12, 0});
  strip->select(chosen->synonym, false);
  s.window->layoutIfNeeded();
  const Rect frame = frameIn(*chosen);
  // The point sits 3 in from the chip's top left corner, on its fill and clear of the word.
  s.probes.push_back(probeAt("chosenChip", frame, "synonymsSelectedColor",
                             platform::ui::Point{frame.minX() + 3, frame.minY() + 3}));
  // Same chip and same height, but just inside the window's right edge, at 389.9 for a width of
  // 390. The chip reaches beyond this point, so finding the background colour here shows that the
  // mask has faded it out.
  s.probes.push_back(probeAt("rightFade", frame, "BackgroundColor",
                             platform::ui::Point{w - 0.1, frame.minY() + 3}));
  s.probes.push_back(probeAt("label", frameIn(*strip->label()), ""));
  s.keep.push_back(strip);
}

// The keyboard's part for the synonyms panel in the pictures: a few
// synonyms for every word at once, no answer yet, or a failed request.
class PictureSynonyms : public stilora::SynonymsDetailViewControllerDelegate {
 public:
  // One value for each way a request can go: answered at once, left open, or failed.
  enum class Answer { synonyms, none, failure };
  explicit PictureSynonyms(Answer answer) : answer_(answer) {}
  void synonymsDetailViewControllerFetchContextualSynonyms(
      stilora::SynonymsDetailViewController& panel, const stilora::Word& word,
      const std::string& sentence, const keyboardkit::StringIndexRange& range,
      translationkit::LanguageKey) override {
    // Returning without telling the panel anything keeps it in its loading state.
    if (answer_ == Answer::none) return;
    if (answer_ == Answer::failure) {
      panel.synonymsCacheDidFail(platform::Error("gallery", 1, "offline"));
      return;
    }
    // Stored before the panel is told, because the panel reads the words back through the method
    // below. The same three synonyms are given for whatever word is asked.
    stored_[sentence][word] = {{"large", 0.9f}, {"huge", 0.7f}, {"vast", 0.5f}};
    panel.synonymsCacheDidLoadSynonyms(sentence, range);
  }
  stilora::SynonymsCache::WordSynonyms synonymsDetailViewControllerContextualSynonyms(
      stilora::SynonymsDetailViewController&, const std::string& sentence) override {
    // A sentence that was not fetched gives an empty map, not an error.
    auto found = stored_.find(sentence);
    return found == stored_.end() ? stilora::SynonymsCache::WordSynonyms{} : found->second;
  }
  void synonymsDetailViewControllerApply(stilora::SynonymsDetailViewController&,
                                         const TextReplacement&) override {}
  void synonymsDetailViewControllerDidDismiss(stilora::SynonymsDetailViewController&) override {}

 private:
  Answer answer_;
  // Sentence first, then word, since the same word may be asked for in different sentences.
  std::map<std::string, stilora::SynonymsCache::WordSynonyms> stored_;
};

// The first sentence has to keep the word "big", at offset 9: presentSynonyms looks it up there to
// choose it and to place its probe.
constexpr const char* kSynonymsText = "We had a big plan for the old house. It went slowly.";

// The synonyms panel over the keys, opened on `text`; with `choose`, the
// word "big" is tapped and its second chip chosen.
void presentSynonyms(Scene& s, double w, const std::string& text, PictureSynonyms::Answer answer,
                     bool choose = false) {
  // The word probe and the choice both need a page and a sentence with adjectives, so the scenes
  // without text or without adjectives skip them and record only the frames they have.
  Toolbar t(s, w);
  stilora::registerSynonymsDetailStoryboard();
  auto panel = initial<stilora::SynonymsDetailViewController>(
      stilora::SynonymsDetailViewController::storyboardName);
  // Tagger, language and delegate are in place before setText, as the text is searched for
  // adjectives with them. The lexicon's path comes from the build.
  panel->tagger = std::make_shared<const platform::text::LexicalTagger>(TOOLBAR_GALLERY_LEXICON);
  panel->languageCode = [] { return std::string("en"); };
  auto delegate = std::make_shared<PictureSynonyms>(answer);
  panel->delegate = delegate;
  // The panel gets the delegate from a local pointer; the scene keeps it so that it lasts as long
  // as the panel.
  s.keep.push_back(delegate);
  panel->setText(text);
  present(s, w, panel, panel->containerStyle());
  const auto page = panel->currentSentenceView();
  if (choose && page && !panel->sentencesWithAdjectives.empty()) {
    const auto& model = panel->sentencesWithAdjectives.front();
    const auto at = static_cast<int64_t>(model->text().find("big"));
    // Gives the position of the word and the length of the whole sentence. The page shows the
    // selection only after the reload that follows.
    model->selectWord(at, static_cast<int64_t>(model->text().size()));
    page->reload();
    const auto chips = panel->synonymsView.lock();
    // Index 1 is the second chip, and the size test makes sure that it exists.
    if (chips->synonyms().size() > 1) chips->select(chips->synonyms()[1], true);
    s.window->layoutIfNeeded();
    run(0.5);
  }
  if (page && !panel->sentencesWithAdjectives.empty()) {
    // Where "big" stands on the first page, for the underline and the
    // highlight.
    const auto& model = panel->sentencesWithAdjectives.front();
    // A first sentence without "big" gives npos and simply gets no word probe.
    const auto at = model->text().find("big");
    if (at != std::string::npos) {
      // This name is the page's text view and hides the string parameter of the same name.
      const auto text = page->textView();
      // The range is the three letters of "big", 9 to 12 in the sample text. The rectangle is in
      // the text view's own coordinates, so it is converted for the probe.
      const Rect word = text->firstRect({at, 3});
      s.probes.push_back(probeAt(choose ? "chosenWord" : "underlinedWord",
                                 text->convertRectToView(word, nullptr), ""));
    }
  }
  if (auto apply = panel->applyButton.lock()) {
    const Rect frame = frameIn(*apply);
    // The expected colour follows the button's own state, so the probe tests that its look agrees
    // with whether it can be tapped. The point is at the left edge, away from the title.
    s.probes.push_back(
        probeAt("applyButton", frame,
                apply->isUserInteractionEnabled() ? "StiloraGreen" : "DisabledButtonColor",
                platform::ui::Point{frame.minX() + 3, frame.midY()}));
  }
}

using Driver = std::function<void(Scene&, double)>;

// The order here is the order of stateNames. Names have to be unique, since makeScene runs every
// driver that matches. They also affect the window: a name starting with "panel-" gets room for
// the key area, and "mood-rings" gets the height of its grid, so a driver that calls present needs
// the prefix.
const std::vector<std::pair<std::string, Driver>>& drivers() {
  static const std::vector<std::pair<std::string, Driver>> all = {
      {"collapsed-predictions",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.predictions();
         run(0.5);
         t.probeButton(s);
       }},
      {"collapsed-correction-emoji",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         auto bar = t.toolbar->predictions;
         // The current word comes from QuietProxy, so the button has a word to show.
         bar->currentWordButtonVisible = true;
         bar->setCorrection(server("teh cat", 0, 3, "teh", "the", "R:SPELL"));
         // An empty old text makes these insertions at the cursor; the emoji are written as their
         // UTF-8 bytes.
         bar->setEmojiPredictions(std::vector<TextReplacement>{local("", "\xF0\x9F\x98\x80"),
                                                               local("", "\xF0\x9F\x90\xB1")});
         run(0.5);
         t.probeButton(s);
       }},
      {"collapsed-undo-highlight",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.predictions();
         // The undo entry is given time to settle before the highlight is set, and the highlight
         // then gets a short run of its own.
         t.toolbar->predictions->setLastAppliedTextReplacement(local("I has", "I have"));
         run(0.5);
         t.toolbar->predictions->setHighlightPredictionIndex(0);
         run(0.1);
         t.probeButton(s);
       }},
      {"selection-suggestion",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.toolbar->predictions->setSuggestedCorrectionForSelectedText(
             local("teh quick fox", "The quick fox"));
         run(0.5);
         t.probeButton(s);
       }},
      {"closed-mistakes",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.predictions();
         t.badge(s, StiloraButtonViewController::Mistakes{3, false}, "CorrectionRed");
       }},
      {"expanded-mistakes",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         // Both corrections share one context, so their ranges, 0 to 3 and 8 to 11, refer to the
         // same sentence. They are set before expanding, and the reload afterwards builds their
         // buttons.
         t.toolbar->corrections->errors = {server("teh cat sat", 0, 3, "teh", "the", "R:SPELL"),
                                           server("teh cat sat", 8, 11, "sat", "sits", "R:VERB")};
         t.expand();
         t.toolbar->corrections->reloadCorrectionButtons();
         run(1.0);
         // The badge's number is set on its own: it shows 3 although the row holds two
         // corrections.
         t.badge(s, StiloraButtonViewController::Mistakes{3, false}, "CorrectionRed");
         t.probeButton(s);
         s.probes.push_back(probeAt(
             "settingsButton", frameIn(*t.toolbar->corrections->settingsButton->innerView.lock()),
             "StiloraPurple"));
       }},
      {"expanded-warning",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         // Equal bounds and an empty old text describe a missing comma after "Hello".
         t.toolbar->corrections->warnings = {server("Hello world", 5, 5, "", ",", "M:PUNCT")};
         t.expand();
         t.toolbar->corrections->reloadCorrectionButtons();
         run(1.0);
         t.probeButton(s);
       }},
      {"expanded-more-features",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.expand();
         t.toolbar->corrections->reloadCorrectionButtons();
         run(1.0);
         auto row = t.toolbar->corrections->scrollview.lock();
         // Scrolls to the end of the row: content of 600 in bounds of 390 gives 210. If the row
         // fits, the maximum keeps the offset at 0 instead of a negative value.
         row->setContentOffset(
             {std::max(0.0, row->contentSize().width - row->bounds().size.width), 0});
         t.toolbar->corrections->moreFeatureView->setSelectedFeature(
             stilora::MoreFeature::synonyms);
         run(1.0);
         t.probeButton(s);
       }},
      {"loading",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.expand();
         t.toolbar->corrections->activateLoadingState();
         t.button()->startLoadingAnimation();
         // The picture is taken during the animation, so this number decides how far the pulse has
         // come.
         run(0.7);
         // The oval, 1.1 times as wide as the shrunken disc above it, shows
         // at the disc's sides, under the disc's purple shadow: its frame is
         // recorded, the disc's colour probed.
         s.probes.push_back(
             probeAt("mainPulseOvalView", frameIn(*t.button()->mainPulseOvalView.lock()), ""));
         t.probeButton(s);
       }},
      {"all-clear",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.predictions();
         t.badge(s, StiloraButtonViewController::AllClear{}, "StiloraGreen");
       }},
      {"locked-full-access-button",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         // Turned off only now, because the constructor turns it on; the call below passes the
         // change on to the views.
         t.toolbar->hasFullAccess = false;
         t.toolbar->updateFullAccessState(true);
         t.badge(s, StiloraButtonViewController::LockedToolbar{}, "stiloraDarkGray");
       }},
      {"full-access-note",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.toolbar->hasFullAccess = false;
         t.toolbar->showFullAccessInfo(true);
         run(0.5);
         t.probeButton(s);
       }},
      {"connection-issue",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.predictions();
         // As with the top badge, the state is set first and a second call shows it.
         t.button()->setBottomBadgeState(
             StiloraButtonViewController::BottomBadgeState::connectionIssue);
         t.button()->updateBottomBadge();
         run(1.0);
         s.probes.push_back(probeAt("bottomBadgeContainerView",
                                    frameIn(*t.button()->bottomBadgeContainerView.lock()),
                                    "stiloraDarkGray"));
       }},
      {"translate-bar-writing",
       [](Scene& s, double w) { translateBar(s, w, TranslateLook::writing); }},
      {"translate-bar-enabled",
       [](Scene& s, double w) { translateBar(s, w, TranslateLook::enabled); }},
      {"translate-bar-loading",
       [](Scene& s, double w) { translateBar(s, w, TranslateLook::loading); }},
      {"translate-bar-translated",
       [](Scene& s, double w) { translateBar(s, w, TranslateLook::translated); }},
      {"translate-bar-error", [](Scene& s, double w) { translateBar(s, w, TranslateLook::error); }},
      {"wave-view",
       [](Scene& s, double w) {
         // Centred in the 54 point strip: 7 above, 40 for the wave, 7 below. No controller is
         // involved, and the window holds the view, so nothing goes into scene.keep.
         auto wave = std::make_shared<stilora::WaveFormView>(Rect((w - 100) / 2, 7, 100, 40));
         wave->soundLevel = 0.5;
         s.window->addSubview(wave);
         wave->layoutIfNeeded();
         // The level was set before this, so the view draws with it; the probe at 2.5 from the
         // left and half height, 27, meets the first part of the wave.
         wave->setNeedsDisplay();
         s.probes.push_back(probeAt("waveFormView", frameIn(*wave), "quorvexBlue",
                                    platform::ui::Point((w - 100) / 2 + 2.5, 27)));
       }},
      {"panel-tooltip",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         t.predictions();
         stilora::registerKeyboardLanguageTooltipStoryboard();
         auto panel = initial<stilora::KeyboardLanguageTooltipViewController>(
             stilora::KeyboardLanguageTooltipViewController::storyboardName);
         present(s, w, panel, panel->containerStyle());
       }},
      {"panel-full-access",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         stilora::registerFullAccessInterstitialStoryboard();
         auto panel = initial<stilora::FullAccessInterstitialViewController>(
             stilora::FullAccessInterstitialViewController::storyboardName);
         present(s, w, panel, panel->containerStyle());
         // Read after present, which loads and lays out the view this outlet belongs to.
         s.probes.push_back(probeAt("lockContainer", frameIn(*panel->lockContainer.lock()), ""));
       }},
      {"panel-tutorial-first",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         stilora::registerTutorialStoryboard();
         auto panel = initial<stilora::TutorialViewController>(
             stilora::TutorialViewController::storyboardName);
         present(s, w, panel, panel->containerStyle());
       }},
      {"panel-tutorial-finish",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         stilora::registerTutorialStoryboard();
         auto panel = initial<stilora::TutorialViewController>(
             stilora::TutorialViewController::storyboardName);
         present(s, w, panel, panel->containerStyle());
         // The outlet exists once present has loaded the view. Seven steps forward lead from the
         // first page to the finishing one, so the number depends on how many pages the tutorial
         // has.
         if (auto tutorial = panel->tutorialView.lock())
           for (int i = 0; i < 7; ++i) tutorial->forwardButtonAction();
         run(1.0);
         // The tutorial is told of the scroll position by hand after the scrolling has had its
         // time, then gets another half second for what that sets off.
         if (auto tutorial = panel->tutorialView.lock())
           tutorial->scrollViewDidScroll(*tutorial->scrollView.lock());
         run(0.5);
       }},
      {"panel-whats-new",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         stilora::registerWhatsNewStoryboard();
         auto panel = stilora::WhatsNewDetailViewController::instantiate();
         present(s, w, panel, panel->containerStyle());
         s.probes.push_back(
             probeAt("learnMoreButton", frameIn(*panel->learnMoreButton.lock()), "StiloraPurple"));
       }},
      {"strip-manage-synonyms", presentSynonymStrip},
      {"panel-mood-empty", [](Scene& s, double w) { presentMood(s, w, "", true); }},
      {"panel-mood-loading",
       [](Scene& s, double w) { presentMood(s, w, "I am so happy today!", false); }},
      {"panel-mood-results",
       [](Scene& s, double w) { presentMood(s, w, "I am so happy today!", true); }},
      {"panel-mood-no-result",
       [](Scene& s, double w) { presentMood(s, w, "I am so happy today!", true, true); }},
      {"mood-rings", presentRings},
      {"panel-language-picker",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         stilora::registerTranslateLanguagePickerStoryboard();
         // Created directly and not through initial, unlike most of the other panels; its
         // languages are set before present loads the view.
         auto panel = std::make_shared<stilora::TranslateLanguagePickerViewController>();
         panel->setViewModel(stilora::TranslateLanguagePickerViewModel(sourceLanguages()));
         present(s, w, panel, panel->containerStyle());
         auto table = panel->languagePickerTableView.lock();
         s.probes.push_back(probeAt("languagePickerTableView", frameIn(*table), ""));
       }},
      {"panel-synonyms-no-text",
       [](Scene& s, double w) { presentSynonyms(s, w, "", PictureSynonyms::Answer::synonyms); }},
      {"panel-synonyms-no-adjectives",
       [](Scene& s, double w) {
         presentSynonyms(s, w, "The house stands by the sea.", PictureSynonyms::Answer::synonyms);
       }},
      {"panel-synonyms-loading",
       [](Scene& s, double w) {
         presentSynonyms(s, w, kSynonymsText, PictureSynonyms::Answer::none);
       }},
      {"panel-synonyms-result",
       [](Scene& s, double w) {
         presentSynonyms(s, w, kSynonymsText, PictureSynonyms::Answer::synonyms);
       }},
      {"panel-synonyms-selected",
       [](Scene& s, double w) {
         presentSynonyms(s, w, kSynonymsText, PictureSynonyms::Answer::synonyms, true);
       }},
      {"panel-synonyms-offline",
       [](Scene& s, double w) {
         presentSynonyms(s, w, kSynonymsText, PictureSynonyms::Answer::failure);
       }},
      {"panel-message-error",
       [](Scene& s, double w) {
         Toolbar t(s, w);
         stilora::registerMessageStoryboard();
         auto panel = initial<stilora::MessageViewController>(
             stilora::MessageViewController::storyboardName);
         // The texts and the close button are set before present, so the first layout already
         // measures the panel with them.
         panel->setTitleString(std::string("Something went wrong"));
         panel->setTextString(std::string("Please check your connection and try again."));
         panel->setButtonTitle(std::string("OK"));
         panel->setHasCloseButton(true);
         present(s, w, panel, panel->containerStyle());
       }},
  };
  return all;
}

}  // namespace

// Taken from the table once, so a new driver appears here without further changes.
const std::vector<std::string>& stateNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, driver] : drivers()) out.push_back(name);
    return out;
  }();
  return names;
}

Scene makeScene(const std::string& state, const std::function<void(double)>& advance) {
  // Holds the address of the caller's function, which is only certain to live during this call;
  // the pointer is therefore cleared before returning.
  advanceClock = &advance;
  const double width = platform::ui::Screen::main().bounds().size.width;
  // True only when the prefix stands at the very start, as rfind may not look beyond position 0.
  const bool panel = state.rfind("panel-", 0) == 0;
  Scene scene;
  // Three heights: the ring grid's own, the strip with the key area for panels, or the 54 of the
  // strip alone.
  const double height =
      state == "mood-rings" ? ringGrid(width).height : 54 + (panel ? kKeyAreaHeight : 0);
  scene.window = std::make_shared<platform::ui::Window>(Rect(0, 0, width, height));
  scene.window->setBackgroundColor(stilora::ColorAsset::named("BackgroundColor").color());
  // A name without a driver is no error: the result is a plain background of strip height, or of
  // panel height with the prefix, and no probes.
  for (const auto& [name, driver] : drivers())
    if (name == state) driver(scene, width);
  scene.window->layoutIfNeeded();
  // Fills in the points the drivers left out, 2.5 in from the left at half height: a frame at (4,
  // 64) that is 42 high is probed at (6.5, 85). The frames stay as recorded, even if the layout
  // just above moved something.
  for (auto& probe : scene.probes)
    if (!probe.point)
      probe.point = platform::ui::Point(probe.frame.origin.x + 2.5, probe.frame.midY());
  advanceClock = nullptr;
  return scene;
}

}  // namespace toolbargallery
