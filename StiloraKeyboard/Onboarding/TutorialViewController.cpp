/*
 * Shows the keyboard tutorial as a card of swipeable pages and hosts that card in a panel. The
 * panel creates the card on its first layout pass; waking from the nib, the card queues the
 * building of its slides on the main loop, and each slide gets its content from the slides
 * manager. Swipes, the Back and Next buttons and the page control all move one scroll view, whose
 * callbacks switch the picture and buttons to the page in view. Skip and Finish travel upwards
 * through weak delegates, from slide to card to panel to the panel's own delegate.
 * registerTutorialStoryboard() must run first, because the layouts are nibs registered in code.
 */
#include "StiloraKeyboard/Onboarding/TutorialViewController.h"

#include <cmath>

#include "SharedAppKit/SharedUI/XibLoadable.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/Context.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::AffineTransform;
using platform::ui::Color;
using platform::ui::FontWeight;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;
using platform::ui::ControlState::normal;

namespace {

constexpr const char* kView = "KeyboardTutorialView";
constexpr const char* kSlide = "KeyboardTutorialSlide";
// Size of the unscaled card. The frames in both nibs are worked out from it, so a change here
// moves the controls along.
constexpr double kCardWidth = 343;
constexpr double kCardHeight = 230;

// Looks at the whole screen, not at the panel, and a screen exactly at the limit counts as narrow.
bool narrowScreen() {
  return platform::ui::Screen::main().bounds().size.width <= kTutorialNarrowScreen;
}

// The first top-level object of a nib when it is of the wanted class.
template <typename T>
std::shared_ptr<T> firstOfNib(const char* name) {
  // An unregistered name, an empty nib and a first object of another class all end as null, which
  // the instantiate functions pass on to their callers.
  if (!platform::ui::Nib::contains(name)) return nullptr;
  auto objects = platform::ui::Nib::instantiate(name);
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<T>(objects.front());
}

// Runs a member function of the owner when the control fires. The handler holds the owner weakly:
// the controls wired here sit inside their owner's view tree, so a strong capture would keep both
// alive for good. The events argument decides what fires it; the page control passes valueChanged.
template <typename T>
void onTouchUp(const std::shared_ptr<platform::ui::Control>& control,
               const std::shared_ptr<T>& owner, void (T::*action)(),
               uint64_t events = platform::ui::ControlEvents::touchUpInside) {
  std::weak_ptr<T> weak = owner;
  control->addTarget(
      owner,
      [weak, action](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) ((*self).*action)();
      },
      events);
}

}  // namespace

// MARK: Slide

std::shared_ptr<KeyboardTutorialSlide> KeyboardTutorialSlide::instantiate(
    const TutorialSlideContent& content, std::weak_ptr<KeyboardTutorialSlideDelegate> delegate) {
  auto slide = firstOfNib<KeyboardTutorialSlide>(xibName);
  if (!slide) return nullptr;
  // The content has to be in place before setupView(), which reads from it whether this is the
  // finish slide.
  slide->slideContent = content;
  slide->delegate = std::move(delegate);
  slide->setupView();
  requiredOutlet(slide->descriptionLabel, kSlide, "descriptionLabel")
      ->setAttributedText(content.attributedString);
  return slide;
}

// Meant to run once per slide: on a narrow screen it multiplies the current frame, so a second
// call would shrink the slide again.
void KeyboardTutorialSlide::setupView() {
  setBackgroundColor(Color::clear());
  const bool finish = slideContent && slideContent->isFinishSlide;
  // Ordinary slides sit 10 below the centre, the finish slide exactly on it. On a 230 high page
  // the 120 high box then starts at 65 or at 55, and in the second case the finish button spans
  // 131 to 175.
  requiredOutlet(containerViewCenterYConstraint, kSlide, "containerViewCenterYConstraint")
      ->setConstant(finish ? 0 : 10);
  auto button = requiredOutlet(finishTutorialButton, kSlide, "finishTutorialButton");
  auto buttonContainer =
      requiredOutlet(finishTutorialContainerView, kSlide, "finishTutorialContainerView");
  if (finish) {
    button->titleLabel()->setFont(roundedSystemFont(17, FontWeight::medium));
    button->setTitle(L10n::text("Finish Tutorial"), normal);
    // Half the nib's button height of 44, which makes the ends fully round.
    button->layer()->setCornerRadius(22);
    // With clipping on, the shadow set below would be cut off at the button's edge.
    button->setClipsToBounds(false);
    button->layer()->setShadowColor(
        ColorAsset::named("StiloraPurple").color().withAlphaComponent(0.4));
    button->layer()->setShadowOffset({0, 5});
    // Full opacity, because the shadow colour already carries the alpha of 0.4; a lower value
    // would weaken it twice.
    button->layer()->setShadowOpacity(1);
    button->layer()->setShadowRadius(10);
    button->contentEdgeInsets = {0, 10, 0, 10};
    button->titleLabel()->minimumScaleFactor = 0.5;
  } else {
    // Hiding the container takes the button with it, so an ordinary slide cannot be finished by a
    // tap there. The box keeps its fixed height, so the text does not move.
    buttonContainer->setHidden(true);
  }
  // layoutSlides() takes the page size from the first slide's frame, so this scaling also sets the
  // width of a page in the scroll view.
  if (narrowScreen()) {
    const Rect f = frame();
    setFrame(Rect(f.origin.x, f.origin.y, f.size.width * kTutorialSmallScreenProportion,
                  f.size.height * kTutorialSmallScreenProportion));
  }
}

void KeyboardTutorialSlide::finishTutorialAction() {
  if (auto d = delegate.lock()) d->keyboardTutorialSlideDidTapFinish(*this);
}

// MARK: Tutorial view

std::shared_ptr<KeyboardTutorialView> KeyboardTutorialView::instantiate(
    bool showSkipButton, std::weak_ptr<KeyboardTutorialDelegate> delegate) {
  // The result is null when the nib is not registered. Otherwise the card comes back without
  // pages; those follow from the block queued in awakeFromNib().
  auto view = firstOfNib<KeyboardTutorialView>(xibName);
  if (!view) return nullptr;
  view->delegate = std::move(delegate);
  view->setupAppearance(showSkipButton);
  requiredOutlet(view->skipTutorialButton, kView, "skipTutorialButton")
      ->setTitle(L10n::text("Skip"), normal);
  requiredOutlet(view->forwardButton, kView, "forwardButton")->setTitle(L10n::text("Next"), normal);
  requiredOutlet(view->backwardButton, kView, "backwardButton")
      ->setTitle(L10n::text("Back"), normal);
  return view;
}

void KeyboardTutorialView::setupAppearance(bool showSkipButton) {
  // Kept as a field because updateControls() decides anew on every page change whether Skip is
  // shown.
  skipButtonHidden = !showSkipButton;
  auto skip = requiredOutlet(skipTutorialButton, kView, "skipTutorialButton");
  skip->setHidden(skipButtonHidden);
  const Color purple = ColorAsset::named("StiloraPurple").color();
  for (const auto& button : {skip, requiredOutlet(forwardButton, kView, "forwardButton"),
                             requiredOutlet(backwardButton, kView, "backwardButton")}) {
    button->titleLabel()->setFont(roundedSystemFont(15, FontWeight::semibold));
    button->setTitleColor(purple, normal);
    button->setBackgroundColor(Color::clear());
  }
  auto pages = requiredOutlet(pageControl, kView, "pageControl");
  const Color grey = ColorAsset::named("stiloraMediumGray").color();
  pages->pageIndicatorTintColor = grey.withAlphaComponent(0.3);
  pages->currentPageIndicatorTintColor = grey;
  if (narrowScreen()) {
    // Stored as well as applied, since scrollViewDidScroll() rebuilds the picture's transform from
    // scratch and has to start from the same scale.
    smallScreenProportion = kTutorialSmallScreenProportion;
    requiredOutlet(imageView, kView, "imageView")
        ->setTransform(AffineTransform::makeScale(smallScreenProportion, smallScreenProportion));
  }
}

// Building waits for a later turn of the main loop, so instantiate() can first store the delegate
// and the Skip setting, which updateControls(0) reads. The weak pointer drops the work if the card
// is gone by then.
void KeyboardTutorialView::awakeFromNib() {
  View::awakeFromNib();
  std::weak_ptr<KeyboardTutorialView> weak =
      std::static_pointer_cast<KeyboardTutorialView>(sharedView());
  platform::dispatch::RunLoop::main().async([weak] {
    if (auto self = weak.lock()) self->buildSlides();
  });
}

void KeyboardTutorialView::buildSlides() {
  auto style = std::make_shared<platform::ui::ParagraphStyle>();
  KeyboardTutorialSlidesManager manager(style, traitCollection());
  manager.buildSlides();
  // Spacing and alignment are set after the manager has built from this style, so they reach the
  // slides purely through the shared style object. Handing the manager a copy would lose them.
  style->lineSpacing = 2.5;
  style->alignment = platform::ui::TextAlignment::center;
  auto self = std::static_pointer_cast<KeyboardTutorialView>(sharedView());
  for (const auto& content : manager.tutorialSlides) {
    // The card owns its slides, while each slide refers back to the card weakly, so no ownership
    // cycle arises.
    auto slide = KeyboardTutorialSlide::instantiate(content, self);
    // Slides made so far are kept. If there are none, layoutSlides() and updateControls() return
    // early and the page control gets zero pages.
    if (!slide) break;
    slides.push_back(slide);
  }
  layoutSlides(slides);
  setupPageControl();
  updateControls(0);
}

// Serves both the first placement and a later change of size. Every page takes the size of the
// first one: three pages of 343 give a content width of 1029, with pages at 0, 343 and 686.
void KeyboardTutorialView::layoutSlides(
    const std::vector<std::shared_ptr<KeyboardTutorialSlide>>& pages) {
  if (pages.empty()) return;
  auto scroller = requiredOutlet(scrollView, kView, "scrollView");
  const platform::ui::Size page = pages.front()->frame().size;
  scroller->setFrame(Rect(0, 0, page.width, page.height));
  scroller->setContentSize({page.width * static_cast<double>(pages.size()), page.height});
  scroller->isPagingEnabled = true;
  // Asked once before the loop, because adding the first page would change the answer and the
  // remaining pages would then never be added.
  const bool placed = pages.front()->superview().get() == scroller.get();
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i]->setFrame(Rect(page.width * static_cast<double>(i), 0, page.width, page.height));
    if (!placed) scroller->addSubview(pages[i]);
  }
  // After a change of width the old offset could lie between two pages, so the current page is
  // scrolled into place again.
  if (placed) scrollToPage(requiredOutlet(pageControl, kView, "pageControl")->currentPage());
}

void KeyboardTutorialView::setupPageControl() {
  auto pages = requiredOutlet(pageControl, kView, "pageControl");
  pages->setNumberOfPages(static_cast<int>(slides.size()));
  pages->setCurrentPage(0);
  // A tap on the page control changes its page and reports valueChanged, hence the event other
  // than the default.
  onTouchUp<KeyboardTutorialView>(
      pages, std::static_pointer_cast<KeyboardTutorialView>(sharedView()),
      &KeyboardTutorialView::changePage, platform::ui::ControlEvents::valueChanged);
  bringSubviewToFront(pages.get());
}

// Sets picture and buttons for one page; an index outside the slides is ignored, which also covers
// an empty card. With four slides, the last being the finish slide, page 0 shows Skip and Next,
// pages 1 and 2 add Back, and page 3 keeps just Back.
void KeyboardTutorialView::updateControls(int index) {
  if (index < 0 || static_cast<size_t>(index) >= slides.size()) return;
  const auto& content = slides[static_cast<size_t>(index)]->slideContent;
  const bool finish = content && content->isFinishSlide;
  auto picture = requiredOutlet(imageView, kView, "imageView");
  picture->setHidden(finish);
  picture->setImage(content ? ImageAsset::lookup(content->slideImage.name, traitCollection())
                            : nullptr);
  // Two separate reasons hide Skip: the finish slide has its own button, and the creator of the
  // card may not have wanted Skip at all.
  requiredOutlet(skipTutorialButton, kView, "skipTutorialButton")
      ->setHidden(finish || skipButtonHidden);
  requiredOutlet(forwardButton, kView, "forwardButton")->setHidden(finish);
  requiredOutlet(backwardButton, kView, "backwardButton")->setHidden(index == 0);
  setNeedsLayout();
}

// Moves the scroll view, animated, and nothing else: picture and buttons follow from
// scrollViewDidScroll(). There is no range check, so callers pass the page control's current page.
void KeyboardTutorialView::scrollToPage(int page) {
  auto scroller = requiredOutlet(scrollView, kView, "scrollView");
  scroller->setContentOffset(Point(page * scroller->bounds().size.width, 0), true);
}

void KeyboardTutorialView::forwardButtonAction() {
  auto pages = requiredOutlet(pageControl, kView, "pageControl");
  // Also holds for a card without pages, where 0 >= -1 ends the call.
  if (pages->currentPage() >= pages->numberOfPages() - 1) return;
  pages->setCurrentPage(pages->currentPage() + 1);
  scrollToPage(pages->currentPage());
}

void KeyboardTutorialView::backwardButtonAction() {
  auto pages = requiredOutlet(pageControl, kView, "pageControl");
  if (pages->currentPage() <= 0) return;
  // The page control is moved first and the scroll view follows it. After a swipe it is the other
  // way round, and settlePage() brings the control up to date.
  pages->setCurrentPage(pages->currentPage() - 1);
  scrollToPage(pages->currentPage());
}

void KeyboardTutorialView::changePage() {
  scrollToPage(requiredOutlet(pageControl, kView, "pageControl")->currentPage());
}

// Between pages the picture fades and sinks, from the second page on. A
// view without width has no pages to tell apart.
void KeyboardTutorialView::scrollViewDidScroll(platform::ui::ScrollView& scroller) {
  const double width = bounds().size.width;
  if (!(width > 0)) return;
  // Position counted in pages: at a width of 343, an offset of 514.5 gives 1.5.
  const double r = scroller.contentOffset().x / width;
  // Drops the bounce to the left of the first page. On the way back, the first page's controls
  // appear while r is between 0 and 0.5, before it reaches this limit.
  if (!std::isfinite(r) || r <= 0) return;
  const double rounded = std::round(r);
  // The switch happens halfway: 1.4 still belongs to page 1, 1.5 to page 2. Pulling past the last
  // page can round up to a page that does not exist, and the bound then leaves the controls alone.
  if (rounded < static_cast<double>(slides.size())) {
    const int n = static_cast<int>(rounded);
    // This callback arrives over and over during one swipe, so the controls are touched just when
    // the page number changes.
    if (n != currentSlideNumber) {
      updateControls(n);
      currentSlideNumber = n;
    }
  }
  if (r > 1) {
    // Distance to the nearest page, from 0 to 0.5. At r = 1.25 the alpha is 0.5 and the shift 5;
    // at 1.5 the alpha is 0, exactly where updateControls() swaps the image, so the swap is not
    // seen.
    const double d = std::fabs(r - rounded);
    auto picture = requiredOutlet(imageView, kView, "imageView");
    picture->setAlpha(1 - 2 * d);
    picture->setTransform(AffineTransform::makeScale(smallScreenProportion, smallScreenProportion)
                              .translatedBy(0, 20 * d));
  }
}

// Brings the page control in line with the scroll view after a swipe. Positions that round to a
// page outside the slides are ignored, and nothing happens if the page is already the current one.
void KeyboardTutorialView::settlePage() {
  auto scroller = requiredOutlet(scrollView, kView, "scrollView");
  const double width = bounds().size.width;
  if (!(width > 0)) return;
  const double rounded = std::round(scroller->contentOffset().x / width);
  if (!std::isfinite(rounded) || rounded < 0 || rounded >= static_cast<double>(slides.size()))
    return;
  auto pages = requiredOutlet(pageControl, kView, "pageControl");
  const int n = static_cast<int>(rounded);
  if (n == pages->currentPage()) return;
  pages->setCurrentPage(n);
  // The last scroll callback may have left the picture slightly faded; the settled page shows it
  // in full.
  requiredOutlet(imageView, kView, "imageView")->setAlpha(1);
}

void KeyboardTutorialView::scrollViewDidEndDragging(platform::ui::ScrollView&, bool decelerate) {
  // If the view is still gliding, the offset is not final yet, and scrollViewDidEndDecelerating()
  // settles the page instead.
  if (!decelerate) settlePage();
}

void KeyboardTutorialView::scrollViewDidEndDecelerating(platform::ui::ScrollView&) { settlePage(); }

void KeyboardTutorialView::skipTutorialButtonAction() {
  if (auto d = delegate.lock()) d->keyboardTutorialDidSkip(*this);
}

// Middle step of the finish chain: the slide reports here, and the card passes it on as its own
// event. If the delegate is gone, the tap has no effect.
void KeyboardTutorialView::keyboardTutorialSlideDidTapFinish(KeyboardTutorialSlide&) {
  if (auto d = delegate.lock()) d->keyboardTutorialDidFinish(*this);
}

// MARK: Tutorial panel

void TutorialViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  view()->setBackgroundColor(Color::clear());
}

void TutorialViewController::viewDidLayoutSubviews() {
  ViewController::viewDidLayoutSubviews();
  if (!tutorialViewNeedsToBeSet) return;
  // Layout passes repeat, and adding the card asks for another one. Clearing the flag first keeps
  // a second card from being made, and it also means that a failed setup is not tried again.
  tutorialViewNeedsToBeSet = false;
  setupTutorialView();
}

void TutorialViewController::setupTutorialView() {
  auto self = std::static_pointer_cast<TutorialViewController>(sharedController());
  // Passes true so that Skip is offered. The panel becomes the card's delegate through a weak
  // pointer.
  auto tutorial = KeyboardTutorialView::instantiate(true, self);
  if (!tutorial) return;
  if (narrowScreen()) {
    const Rect f = tutorial->frame();
    tutorial->setFrame(Rect(f.origin.x, f.origin.y, 288, 193));
  }
  tutorial->setBackgroundColor(Color::clear());
  auto root = view();
  // Has to be off, or constraints derived from the frame would compete with the four edge
  // constraints below.
  tutorial->translatesAutoresizingMaskIntoConstraints = false;
  root->addSubview(tutorial);
  auto pin = [&](LayoutAttribute attribute) {
    return LayoutConstraint::make(tutorial, attribute, LayoutRelation::equal, root, attribute);
  };
  LayoutConstraint::activate({pin(LayoutAttribute::top), pin(LayoutAttribute::bottom),
                              pin(LayoutAttribute::leading), pin(LayoutAttribute::trailing)});
  root->setNeedsLayout();
  tutorialView = tutorial;
}

// The panel does not close itself on Skip or Finish; it reports to its delegate, which has to act.
void TutorialViewController::keyboardTutorialDidSkip(KeyboardTutorialView&) {
  if (auto d = delegate.lock()) d->tutorialViewControllerDidSkip(*this);
}

void TutorialViewController::keyboardTutorialDidFinish(KeyboardTutorialView&) {
  if (auto d = delegate.lock()) d->tutorialViewControllerDidFinish(*this);
}

// MARK: Scenes

// The nibs in code. The tutorial card (343 × 230) holds the picture at the
// top, the pages' scroll view over the whole card, Skip at the top right,
// and Back, the page control and Next along the bottom. A page holds its
// description and the finish button in a box centred on the page.
void registerTutorialStoryboard() {
  // This stores just the builders; they do their work when a nib is instantiated. Both nibs and
  // the scene belong together, as the scene's controller creates the card and the card creates the
  // slides.
  platform::ui::Nib::registerNib(
      KeyboardTutorialView::xibName, [](platform::ui::NibLoadContext& nib) {
        auto tutorial = nib.make<KeyboardTutorialView>();
        tutorial->setFrame(Rect(0, 0, kCardWidth, kCardHeight));
        auto container = nib.make<View>();
        // Together with the flexible width and height this keeps the container filling the card
        // when the panel's constraints resize it.
        container->setFrame(tutorial->bounds());
        container->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                                      platform::ui::AutoresizingMask::flexibleHeight;
        // The card itself: the panel's own backgrounds stay clear around it.
        container->setBackgroundColor(ColorAsset::named("DetailViewBackgroundColor").color());
        container->layer()->setCornerRadius(15);
        container->setClipsToBounds(true);
        auto picture = nib.make<platform::ui::ImageView>();
        // (343 - 120) / 2 = 111.5 is left on both sides, and the flexible side margins keep the
        // picture centred at other widths.
        picture->setFrame(Rect((kCardWidth - 120) / 2, 12, 120, 80));
        picture->contentMode = platform::ui::ContentMode::scaleAspectFit;
        picture->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                                    platform::ui::AutoresizingMask::flexibleRightMargin;
        auto scroller = nib.make<platform::ui::ScrollView>();
        scroller->setFrame(tutorial->bounds());
        scroller->showsHorizontalScrollIndicator = false;
        auto skip = nib.make<platform::ui::Button>();
        skip->setFrame(Rect(kCardWidth - 68, 4, 60, 32));
        skip->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin;
        auto back = nib.make<platform::ui::Button>();
        back->setFrame(Rect(8, kCardHeight - 36, 60, 32));
        back->autoresizingMask = platform::ui::AutoresizingMask::flexibleTopMargin;
        auto next = nib.make<platform::ui::Button>();
        next->setFrame(Rect(kCardWidth - 68, kCardHeight - 36, 60, 32));
        next->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                                 platform::ui::AutoresizingMask::flexibleTopMargin;
        auto pages = nib.make<platform::ui::PageControl>();
        // The vertical centre is 198 + 12 = 210, the same as that of Back and Next (194 + 16), so
        // the bottom row lines up.
        pages->setFrame(Rect((kCardWidth - 160) / 2, kCardHeight - 32, 160, 24));
        pages->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                                  platform::ui::AutoresizingMask::flexibleRightMargin |
                                  platform::ui::AutoresizingMask::flexibleTopMargin;
        tutorial->addSubview(container);
        // Later subviews lie on top. The picture shows through the clear pages of the scroll view
        // above it, and the buttons come last, because the scroll view covers the whole card and
        // would otherwise take their touches.
        container->addSubview(picture);
        container->addSubview(scroller);
        for (const std::shared_ptr<View>& v :
             std::vector<std::shared_ptr<View>>{skip, back, next, pages})
          container->addSubview(v);
        onTouchUp<KeyboardTutorialView>(skip, tutorial,
                                        &KeyboardTutorialView::skipTutorialButtonAction);
        onTouchUp<KeyboardTutorialView>(back, tutorial,
                                        &KeyboardTutorialView::backwardButtonAction);
        onTouchUp<KeyboardTutorialView>(next, tutorial, &KeyboardTutorialView::forwardButtonAction);
        // The card's methods fetch their parts through requiredOutlet(), so each part they use has
        // to be assigned here before the builder returns.
        tutorial->pageControl = pages;
        tutorial->skipTutorialButton = skip;
        tutorial->backwardButton = back;
        tutorial->forwardButton = next;
        tutorial->containerView = container;
        tutorial->imageView = picture;
        tutorial->scrollView = scroller;
        // Without this link, swiping would move the pages, but picture, buttons and page control
        // would stay where they were.
        scroller->delegate = std::static_pointer_cast<platform::ui::ScrollViewDelegate>(tutorial);
        // firstOfNib() looks at the first object alone, so the card itself has to lead the list.
        return std::vector<std::shared_ptr<platform::ui::Responder>>{tutorial};
      });
  platform::ui::Nib::registerNib(
      KeyboardTutorialSlide::xibName, [](platform::ui::NibLoadContext& nib) {
        auto slide = nib.make<KeyboardTutorialSlide>();
        slide->setFrame(Rect(0, 0, kCardWidth, kCardHeight));
        auto box = nib.make<View>();
        // Starts at (230 - 120) / 2 + 10 = 65, which agrees with the constraint's offset of 10
        // below.
        box->setFrame(Rect(16, (kCardHeight - 120) / 2 + 10, kCardWidth - 32, 120));
        box->translatesAutoresizingMaskIntoConstraints = false;
        auto text = nib.make<platform::ui::Label>();
        text->setFrame(Rect(0, 0, kCardWidth - 32, 72));
        text->numberOfLines = 0;
        text->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
        text->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth;
        auto buttonBox = nib.make<View>();
        // The text takes 0 to 72, a gap of 4 follows, and the button area from 76 to 120 fills the
        // rest of the box.
        buttonBox->setFrame(Rect(0, 76, kCardWidth - 32, 44));
        buttonBox->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth;
        auto finish = nib.make<platform::ui::Button>();
        finish->setFrame(Rect((kCardWidth - 32 - 200) / 2, 0, 200, 44));
        finish->autoresizingMask = platform::ui::AutoresizingMask::flexibleLeftMargin |
                                   platform::ui::AutoresizingMask::flexibleRightMargin;
        finish->setBackgroundColor(ColorAsset::named("StiloraPurple").color());
        finish->setTitleColor(Color::whiteColor(), normal);
        slide->addSubview(box);
        box->addSubview(text);
        box->addSubview(buttonBox);
        buttonBox->addSubview(finish);
        // Kept in a variable because setupView() changes its constant later; the other constraints
        // stay as they are.
        auto centerY = LayoutConstraint::make(box, LayoutAttribute::centerY, LayoutRelation::equal,
                                              slide, LayoutAttribute::centerY, 1, 10);
        // Centred and 32 narrower than the page, the box keeps 16 free on each side: 311 on a page
        // of 343. Its height is a fixed 120, so it does not shrink with a smaller page.
        LayoutConstraint::activate(
            {centerY,
             LayoutConstraint::make(box, LayoutAttribute::centerX, LayoutRelation::equal, slide,
                                    LayoutAttribute::centerX),
             LayoutConstraint::make(box, LayoutAttribute::width, LayoutRelation::equal, slide,
                                    LayoutAttribute::width, 1, -32),
             LayoutConstraint::make(box, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                                    LayoutAttribute::notAnAttribute, 1, 120)});
        onTouchUp<KeyboardTutorialSlide>(finish, slide,
                                         &KeyboardTutorialSlide::finishTutorialAction);
        slide->containerView = box;
        slide->containerViewCenterYConstraint = centerY;
        slide->descriptionLabel = text;
        slide->finishTutorialButton = finish;
        slide->finishTutorialContainerView = buttonBox;
        return std::vector<std::shared_ptr<platform::ui::Responder>>{slide};
      });
  // The scene is a bare controller without a card. The card comes from its nib at the first layout
  // pass.
  platform::ui::Storyboard::registerStoryboard(
      TutorialViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        return std::make_shared<TutorialViewController>();
      });
}

}  // namespace stilora
