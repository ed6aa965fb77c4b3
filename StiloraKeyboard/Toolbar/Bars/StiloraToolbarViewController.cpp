/*
 * Lays out and moves the strip above the keys, where a single number, the constant of the main
 * button's trailing constraint, sets how far the corrections bar has replaced the predictions.
 * loadView builds the views and fills the outlets, and prepare connects the three embedded
 * children. Drag steps write the constant directly; finishExpansion then settles toolbarExpanded
 * and animates the rest of the way. toolbarExpanded is only a flag: setting it moves nothing until
 * setToolbarExpanded or the end of a drag applies it. The predictions' mask is computed from the
 * same constant, so code that changes the constant has to lay out the mask as well.
 */
#include "StiloraKeyboard/Toolbar/Bars/StiloraToolbarViewController.h"

#include <algorithm>
#include <cmath>

#include "SharedAppKit/Extensions/ControlExtensions.h"
#include "SharedAppKit/Extensions/StringExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/HostText/ScanningTextProxyState.h"
#include "StiloraKeyboard/Localization/L10n.h"
#include "StiloraKeyboard/Toolbar/MainButtonAnimations.h"
#include "StiloraKeyboard/Toolbar/Outlet.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"

namespace stilora {

using platform::ui::Color;
using platform::ui::FontWeight;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::View;
using MainContentState = StiloraButtonViewController::MainContentState;
namespace ControlState = platform::ui::ControlState;

namespace {

constexpr const char* kClass = "StiloraToolbarViewController";

}  // namespace

StiloraToolbarViewController::StiloraToolbarViewController()
    : gradientMiddle(std::make_shared<View>()),
      gradientRight(std::make_shared<sharedappkit::GradientView>(
          Color::clear(), Color::black(), sharedappkit::GradientView::Orientation::horizontal())) {}

// Each child keeps a weak pointer of its own, typed to the interface it knows, so a new delegate
// must be passed on to all three. A child not embedded yet is skipped and gets the delegate in
// prepare instead. An empty delegate is passed on too, which disconnects the children.
void StiloraToolbarViewController::setDelegate(
    std::weak_ptr<StiloraToolbarViewControllerDelegate> delegate) {
  delegate_ = std::move(delegate);
  const auto d = delegate_.lock();
  if (corrections) corrections->delegate = std::weak_ptr<CorrectionsStackViewControllerDelegate>(d);
  if (predictions) predictions->delegate = std::weak_ptr<PredictionsStackViewControllerDelegate>(d);
  if (stiloraButton)
    stiloraButton->delegate = std::weak_ptr<StiloraButtonViewControllerDelegate>(d);
}

// The children are told apart by the type of their controller; the segue's name plays no part. The
// two bars also get a link back to this toolbar, the main button does not.
void StiloraToolbarViewController::prepare(const platform::ui::StoryboardSegue& segue,
                                           platform::ui::Responder*) {
  const auto d = delegate_.lock();
  auto self = std::static_pointer_cast<StiloraToolbarViewController>(sharedController());
  if (auto button = std::dynamic_pointer_cast<StiloraButtonViewController>(segue.destination)) {
    stiloraButton = button;
    button->delegate = std::weak_ptr<StiloraButtonViewControllerDelegate>(d);
  } else if (auto bar =
                 std::dynamic_pointer_cast<CorrectionsStackViewController>(segue.destination)) {
    corrections = bar;
    bar->delegate = std::weak_ptr<CorrectionsStackViewControllerDelegate>(d);
    bar->toolbarView = self;
  } else if (auto bar =
                 std::dynamic_pointer_cast<PredictionsStackViewController>(segue.destination)) {
    predictions = bar;
    bar->delegate = std::weak_ptr<PredictionsStackViewControllerDelegate>(d);
    bar->toolbarView = self;
  }
}

void StiloraToolbarViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  // Relies on the outlets set in loadView: the mask is hung on the predictions container and sized
  // from the trailing constraint and the main button's container.
  setupPredictionMask();

  const Color purple = ColorAsset::named("StiloraPurple").color();
  auto button = requiredOutlet(fullAccessButton, kClass, "fullAccessButton");
  button->setBackgroundColor(purple);
  button->setTitle(L10n::text("Allow Full Access"), ControlState::normal);
  button->setTitleColor(Color::whiteColor(), ControlState::normal);
  button->layer()->setCornerRadius(16);
  button->layer()->setShadowColor(purple);
  button->layer()->setShadowRadius(8);
  button->layer()->setShadowOpacity(0.4);
  button->layer()->setShadowOffset({0, 1});

  auto info = requiredOutlet(fullAccessInfoButton, kClass, "fullAccessInfoButton");
  info->setBackgroundColor(Color::clear());
  platform::ui::TextAttributes regular;
  regular.font = platform::ui::Font::systemFont(15, FontWeight::regular);
  regular.foregroundColor = ColorAsset::named("CorrectionTitleColor").color();
  platform::ui::TextAttributes bold;
  bold.font = platform::ui::Font::systemFont(15, FontWeight::semibold);
  bold.foregroundColor = purple;
  info->setAttributedTitle(
      sharedappkit::attributedStringFromMarkdown(
          L10n::text("Scribora needs full access to check your writing. Learn more."), regular,
          bold),
      ControlState::normal);
  info->titleLabel()->numberOfLines = 0;
  info->titleLabel()->lineBreakMode = platform::ui::LineBreakMode::byWordWrapping;
  info->titleLabel()->setTextAlignment(platform::ui::TextAlignment::center);
}

// Layout states ----------------------------------------------------------------

void StiloraToolbarViewController::layoutRootNow() { view()->layoutIfNeeded(); }

// The access button, the note and the predictions occupy the same area, so showing the button
// hides the other two. The false branch brings back the predictions and leaves the note and
// toolbarExpanded as they are.
void StiloraToolbarViewController::updateFullAccessState(bool showButton) {
  auto buttonContainer =
      requiredOutlet(fullAccessButtonContainer, kClass, "fullAccessButtonContainer");
  auto predictionsView =
      requiredOutlet(predictionsContainerView, kClass, "predictionsContainerView");
  if (showButton) {
    // Only the flag drops here. If the toolbar was expanded, the trailing constraint keeps its
    // constant, 321 on a 375-point strip, until setToolbarExpanded applies the new state.
    toolbarExpanded = false;
    buttonContainer->setHidden(false);
    requiredOutlet(fullAccessInfoContainer, kClass, "fullAccessInfoContainer")->setHidden(true);
    predictionsView->setHidden(true);
  } else {
    buttonContainer->setHidden(true);
    predictionsView->setHidden(false);
  }
  layoutRootNow();
}

void StiloraToolbarViewController::showFullAccessInfo(bool show) {
  auto infoContainer = requiredOutlet(fullAccessInfoContainer, kClass, "fullAccessInfoContainer");
  auto predictionsView =
      requiredOutlet(predictionsContainerView, kClass, "predictionsContainerView");
  // The note can only take the place of visible predictions. Asked for while they are hidden, it
  // stays hidden, the predictions come back and toolbarExpanded keeps its value.
  if (show && !predictionsView->isHidden()) {
    toolbarExpanded = false;
    infoContainer->setHidden(false);
    predictionsView->setHidden(true);
  } else {
    infoContainer->setHidden(true);
    predictionsView->setHidden(false);
  }
  layoutRootNow();
}

// Hides or shows the predictions and the main button together, without touching the access button
// or the note. Hiding drops the expanded flag and showing does not restore it, so a caller that
// wants the expanded layout back has to set the flag again.
void StiloraToolbarViewController::updateExpandedState(bool hideContent) {
  auto predictionsView =
      requiredOutlet(predictionsContainerView, kClass, "predictionsContainerView");
  auto buttonContainer = requiredOutlet(stiloraButtonContainer, kClass, "stiloraButtonContainer");
  if (hideContent) toolbarExpanded = false;
  predictionsView->setHidden(hideContent);
  buttonContainer->setHidden(hideContent);
  layoutRootNow();
}

// Expansion -------------------------------------------------------------------

double StiloraToolbarViewController::predictionsWidth() {
  // The container is pinned to the strip's leading edge and ends 54 points before its trailing
  // edge, so its width does not change while the button slides: 375 − 54 = 321. That width is the
  // button's full travel, and it is current only after a layout pass.
  return requiredOutlet(predictionsContainerView, kClass, "predictionsContainerView")
      ->bounds()
      .size.width;
}

void StiloraToolbarViewController::setMainContentState(MainContentState state) {
  if (stiloraButton) stiloraButton->setMainContentState(state);
}

// The scroll position and the bar's remembered offset, count and page go back to zero together, so
// that none of them still describes the earlier position.
void StiloraToolbarViewController::resetCorrectionsRow(bool animated) {
  if (!corrections) return;
  requiredOutlet(corrections->scrollview, "CorrectionsStackViewController", "scrollview")
      ->setContentOffset(Point(0, 0), animated);
  corrections->lastScrollviewOffset = Point(0, 0);
  corrections->lastCount = 0;
  corrections->lastElementsPerPage = 0;
  corrections->lastShownPage = 0;
}

// Brings the constraint, the main button and the delegate in line with toolbarExpanded, which the
// caller sets first. The two directions report differently: expanding starts a full text scan if
// there is a proxy, while collapsing tells the delegate false, even when the toolbar was collapsed
// already.
void StiloraToolbarViewController::setToolbarExpanded(bool animated, bool resetCorrectionsScroll) {
  auto constraint =
      requiredOutlet(stiloraButtonTrailingConstraint, kClass, "stiloraButtonTrailingConstraint");
  const auto d = delegate_.lock();
  MainContentState target;
  if (toolbarExpanded) {
    constraint->setConstant(predictionsWidth());
    if (d)
      if (auto proxy = d->scanningTextProxy()) proxy->startFullTextScan();
    target = MainContentState::opened;
  } else {
    constraint->setConstant(0);
    if (d) d->toolbarExpansionChanged(false);
    target = MainContentState::closed;
  }
  setMainContentState(target);
  auto self = std::static_pointer_cast<StiloraToolbarViewController>(sharedController());
  // The constant has its new value by now, but the frames follow in the layout pass inside the
  // block, and that pass is what gets animated. Both closures hold a strong pointer, so the
  // toolbar lives until the completion has run.
  View::animate(
      animated ? kExpandDuration : 0, 0, platform::ui::AnimationOptions::none,
      [self] {
        self->layoutPredictionMask();
        self->view()->layoutIfNeeded();
      },
      [self, resetCorrectionsScroll](bool) {
        if (!resetCorrectionsScroll || !self->corrections) return;
        // The jump to offset 0 has to come before the scroll to the right end, which happens only
        // while the translate container is visible. In the other order the reset would undo the
        // scroll.
        self->resetCorrectionsRow(false);
        auto bar = self->corrections;
        auto container = requiredOutlet(bar->translateViewContainer,
                                        "CorrectionsStackViewController", "translateViewContainer");
        if (!container->isHidden())
          sharedappkit::scrollToRight(
              *requiredOutlet(bar->scrollview, "CorrectionsStackViewController", "scrollview"),
              true);
      });
}

// Rebuilds the row and lays it out at once outside any animation, so that the new chips are in
// place before the caller moves the constraint.
void StiloraToolbarViewController::refreshChipsWithoutAnimation() {
  View::performWithoutAnimation([this] {
    if (corrections) corrections->reloadCorrectionButtons();
    view()->setNeedsLayout();
    view()->layoutIfNeeded();
  });
}

// Distances add up in expandingAdjustment with a floor of 0. On a 321-point area, steps of 100 and
// −150 store 100 and then 0, not −50, and the constant goes to 221 and back to 321.
void StiloraToolbarViewController::adjustExpansion(double distance) {
  if (!hasFullAccess) {
    toolbarExpanded = false;
    return;
  }
  double base = 0;
  // An absent value also means that the chips still need a refresh. Once a value is stored, this
  // class resets it to 0 and not to absent, so later drags start from base 0 without another
  // rebuild.
  if (!expandingAdjustment)
    refreshChipsWithoutAnimation();
  else
    base = *expandingAdjustment;
  expandingAdjustment = std::max(0.0, base + distance);
  requiredOutlet(stiloraButtonTrailingConstraint, kClass, "stiloraButtonTrailingConstraint")
      ->setConstant(predictionsWidth() - *expandingAdjustment);
  layoutPredictionMask();
  view()->layoutIfNeeded();
}

// The position follows from the progress alone, so nothing adds up between steps: 0.25 of 321
// points gives a constant of 80.25. With full access, toolbarExpanded is left for finishExpansion
// to decide.
void StiloraToolbarViewController::updateExpansion(double progress) {
  if (!hasFullAccess) {
    toolbarExpanded = false;
    return;
  }
  // Not recorded: until a drag has ended, every step refreshes the chips.
  if (!expandingAdjustment) refreshChipsWithoutAnimation();
  requiredOutlet(stiloraButtonTrailingConstraint, kClass, "stiloraButtonTrailingConstraint")
      ->setConstant(predictionsWidth() * progress);
  layoutPredictionMask();
  view()->layoutIfNeeded();
}

// The caller must have set the constant already. Mask and button are laid out in the same block,
// so the fade keeps pace with the button.
void StiloraToolbarViewController::animateMainButton(double duration) {
  auto self = std::static_pointer_cast<StiloraToolbarViewController>(sharedController());
  View::animate(duration, 0, platform::ui::AnimationOptions::none, [self] {
    self->layoutPredictionMask();
    self->view()->layoutIfNeeded();
  });
}

// Picks the state in which the released button comes to rest and then applies it. A fast release
// goes by direction, right to collapse and left to expand; a slow one flips the state if it
// covered more than half the way. In each case the duration is the distance divided by a speed.
void StiloraToolbarViewController::finishExpansion(double translation, double velocity) {
  if (!hasFullAccess) {
    toolbarExpanded = false;
    return;
  }
  const auto d = delegate_.lock();
  // What a corrections drag has stored counts as distance already covered: 170 stored and a
  // translation of −5 give 165. The floor at 0 keeps a backward drag from producing a negative
  // duration.
  const double distance = std::max(0.0, expandingAdjustment.value_or(0) + translation);
  double duration;
  if (velocity > kFastVelocity) {
    // Also when already collapsed: the delegate hears false again.
    toolbarExpanded = false;
    if (d) d->toolbarExpansionChanged(false);
    // The divisor is above 500 in both fast branches, so it cannot be zero: 100 points at 800
    // points per second take 0.125 s.
    duration = distance / velocity;
  } else if (velocity < -kFastVelocity) {
    toolbarExpanded = true;
    if (d)
      if (auto proxy = d->scanningTextProxy())
        proxy->appendStatesInOrder({ScanningTextProxyStates::DetectLaggingHost{},
                                    ScanningTextProxyStates::MoveToEndOfText{},
                                    ScanningTextProxyStates::ScanBackward{}});
    duration = distance / -velocity;
  } else {
    // The comparison is strict: with 321 points of travel, 160.5 keeps the state and 161.5 flips
    // it. If the state is kept, the constant below returns to the value that belongs to it.
    if (distance > predictionsWidth() / 2) {
      toolbarExpanded = !toolbarExpanded;
      if (d) d->toolbarExpansionChanged(toolbarExpanded);
    }
    duration = distance / kFastVelocity;
  }
  // Cleared only after distance has used it, and before the next drag, which would otherwise start
  // from this one's total.
  expandingAdjustment = 0;
  resetCorrectionsRow(true);
  auto constraint =
      requiredOutlet(stiloraButtonTrailingConstraint, kClass, "stiloraButtonTrailingConstraint");
  if (toolbarExpanded) {
    if (corrections) {
      auto container = requiredOutlet(corrections->translateViewContainer,
                                      "CorrectionsStackViewController", "translateViewContainer");
      if (!container->isHidden())
        sharedappkit::scrollToRight(*requiredOutlet(corrections->scrollview,
                                                    "CorrectionsStackViewController", "scrollview"),
                                    true);
    }
    constraint->setConstant(predictionsWidth());
    setMainContentState(MainContentState::opened);
  } else {
    constraint->setConstant(0);
    setMainContentState(MainContentState::closed);
  }
  animateMainButton(duration);
}

void StiloraToolbarViewController::cancelExpansion() {
  // Read before it is cleared because it sets the pace: 250 stored points give 250 / 500 = 0.5 s.
  // If only the predictions bar has been dragged so far, nothing is stored and the duration is 0.
  const double adjustment = expandingAdjustment.value_or(0);
  expandingAdjustment = 0;
  requiredOutlet(stiloraButtonTrailingConstraint, kClass, "stiloraButtonTrailingConstraint")
      ->setConstant(0);
  animateMainButton(std::max(0.0, adjustment) / kFastVelocity);
}

void StiloraToolbarViewController::viewWillTransition(
    platform::ui::Size size,
    const std::shared_ptr<platform::ui::TransitionCoordinator>& coordinator) {
  ViewController::viewWillTransition(size, coordinator);
  if (!coordinator) return;
  std::weak_ptr<StiloraToolbarViewController> weak =
      std::static_pointer_cast<StiloraToolbarViewController>(sharedController());
  // The open position equals the width of the predictions container, so it is computed again once
  // the transition has ended and that width is the new one. The weak pointer lets the toolbar go
  // away in the meantime.
  coordinator->animateAlongsideTransition(nullptr, [weak](platform::ui::TransitionCoordinator&) {
    auto self = weak.lock();
    if (!self) return;
    self->setToolbarExpanded(true, false);
    self->layoutPredictionMask();
  });
}

// Mask --------------------------------------------------------------------------

void StiloraToolbarViewController::setupPredictionMask() {
  // The two gradient views are members, so building a second mask would take them out of the
  // first.
  if (predictionMaskView) return;
  predictionMaskView = std::make_shared<View>();
  predictionMaskView->addSubview(gradientRight);
  predictionMaskView->addSubview(gradientMiddle);
  gradientMiddle->setBackgroundColor(Color::black());
  requiredOutlet(predictionsContainerView, kClass, "predictionsContainerView")
      ->setMask(predictionMaskView);
  layoutPredictionMask();
}

void StiloraToolbarViewController::layoutPredictionMask() {
  auto predictionsView =
      requiredOutlet(predictionsContainerView, kClass, "predictionsContainerView");
  predictionsView->layoutIfNeeded();
  const double c =
      requiredOutlet(stiloraButtonTrailingConstraint, kClass, "stiloraButtonTrailingConstraint")
          ->constant();
  const double b =
      requiredOutlet(stiloraButtonContainer, kClass, "stiloraButtonContainer")->frame().size.width;
  const double w = predictionsView->frame().size.width;
  const double h = predictionsView->frame().size.height;
  // The visible part ends half a button before the moving button, never
  // right of the container's own start.
  const double x = std::min(b * 0.5 - c, 0.0);
  // With b = 54 and w = 321, a constant of 100 gives x = 27 − 100 = −73. The solid part then ends
  // at 240 and the 8-point fade at 248, under the middle of the button, which spans 221 to 275. Up
  // to a constant of 27, x stays 0 and the mask covers the whole container.
  gradientMiddle->setFrame(Rect(x, 0, w - kMaskFadeWidth, h));
  gradientRight->setFrame(Rect(x + w - kMaskFadeWidth, 0, kMaskFadeWidth, h));
}

// Actions -----------------------------------------------------------------------

void StiloraToolbarViewController::didTapFullAccess() {
  if (auto d = delegate_.lock()) d->toolbarDidTapFullAccess();
}

void StiloraToolbarViewController::didTapFullAccessInfo() {
  if (auto d = delegate_.lock()) d->toolbarDidTapFullAccessInfo();
}

// Scene ---------------------------------------------------------------------------

// The storyboard's scene in code: a strip 54 points high (as wide as the
// screen until the keyboard sizes it) whose container clips what slides out.
// The predictions, the full-access button and the full-access note share
// the strip left of the 54-point main button; the corrections bar sits
// right of the main button, as wide as the strip less the button, so that
// it slides in as the button moves left. The button's trailing constraint
// (strip trailing = button trailing + constant) is the only one that moves.
void StiloraToolbarViewController::loadView() {
  const double width = platform::ui::Screen::main().bounds().size.width;
  auto root = std::make_shared<View>(Rect(0, 0, width, kToolbarHeight));
  auto strip = std::make_shared<View>(Rect(0, 0, width, kToolbarHeight));
  strip->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                            platform::ui::AutoresizingMask::flexibleHeight;
  strip->setClipsToBounds(true);
  root->addSubview(strip);

  auto predictionsView = std::make_shared<View>();
  auto buttonAccessContainer = std::make_shared<View>();
  auto infoContainer = std::make_shared<View>();
  auto correctionsView = std::make_shared<View>();
  auto buttonContainer = std::make_shared<View>();
  // Later subviews lie on top, so the main button's container comes last and slides over the
  // predictions instead of beneath them.
  for (const auto& v :
       {predictionsView, buttonAccessContainer, infoContainer, correctionsView, buttonContainer}) {
    v->translatesAutoresizingMaskIntoConstraints = false;
    strip->addSubview(v);
  }
  buttonAccessContainer->setHidden(true);
  infoContainer->setHidden(true);

  const double b = kMainButtonWidth;
  const double sideWidth = std::max(0.0, width - b);
  auto access = std::make_shared<platform::ui::Button>(
      platform::ui::Button::ButtonType::custom, Rect(8, 7, std::max(0.0, sideWidth - 16), 40));
  access->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth;
  buttonAccessContainer->addSubview(access);
  auto info = std::make_shared<platform::ui::Button>(
      platform::ui::Button::ButtonType::custom,
      Rect(8, 0, std::max(0.0, sideWidth - 16), kToolbarHeight));
  info->autoresizingMask = platform::ui::AutoresizingMask::flexibleWidth |
                           platform::ui::AutoresizingMask::flexibleHeight;
  infoContainer->addSubview(info);

  auto edge = [&](const std::shared_ptr<View>& v, LayoutAttribute a, double constant = 0) {
    return LayoutConstraint::make(v, a, LayoutRelation::equal, strip, a, 1, constant);
  };
  std::vector<std::shared_ptr<LayoutConstraint>> constraints;
  for (const auto& v : {predictionsView, buttonAccessContainer, infoContainer}) {
    constraints.push_back(edge(v, LayoutAttribute::leading));
    constraints.push_back(edge(v, LayoutAttribute::trailing, -b));
  }
  for (const auto& v :
       {predictionsView, buttonAccessContainer, infoContainer, correctionsView, buttonContainer}) {
    constraints.push_back(edge(v, LayoutAttribute::top));
    constraints.push_back(edge(v, LayoutAttribute::bottom));
  }
  constraints.push_back(LayoutConstraint::make(buttonContainer, LayoutAttribute::width,
                                               LayoutRelation::equal, nullptr,
                                               LayoutAttribute::notAnAttribute, 1, b));
  // With the strip as the first item, a positive constant moves the button left: button trailing =
  // strip trailing − constant.
  auto trailing = LayoutConstraint::make(strip, LayoutAttribute::trailing, LayoutRelation::equal,
                                         buttonContainer, LayoutAttribute::trailing);
  constraints.push_back(trailing);
  // Tied to the button's trailing edge, the bar needs no moving constraint of its own. On a
  // 375-point strip it starts at 375 when collapsed, out of sight, and at 54 when expanded.
  constraints.push_back(LayoutConstraint::make(correctionsView, LayoutAttribute::leading,
                                               LayoutRelation::equal, buttonContainer,
                                               LayoutAttribute::trailing));
  constraints.push_back(LayoutConstraint::make(correctionsView, LayoutAttribute::width,
                                               LayoutRelation::equal, strip, LayoutAttribute::width,
                                               1, -b));
  LayoutConstraint::activate(constraints);

  // The toolbar holds these controls through its view, so handlers with a strong pointer would
  // keep it alive in a cycle.
  std::weak_ptr<StiloraToolbarViewController> weak =
      std::static_pointer_cast<StiloraToolbarViewController>(sharedController());
  access->addTarget(
      sharedController(), "didTapFullAccess:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->didTapFullAccess();
      },
      platform::ui::ControlEvents::touchUpInside);
  info->addTarget(
      sharedController(), "didTapFullAccessInfo:",
      [weak](platform::ui::Control&, const platform::ui::Event*) {
        if (auto self = weak.lock()) self->didTapFullAccessInfo();
      },
      platform::ui::ControlEvents::touchUpInside);

  toolbarContainer = strip;
  correctionsContainerView = correctionsView;
  stiloraButtonContainer = buttonContainer;
  predictionsContainerView = predictionsView;
  fullAccessButtonContainer = buttonAccessContainer;
  fullAccessButton = access;
  fullAccessInfoContainer = infoContainer;
  fullAccessInfoButton = info;
  stiloraButtonTrailingConstraint = trailing;
  setView(root);
  root->layoutIfNeeded();
}

// Has to run before the toolbar's storyboard is instantiated. The children's storyboards are
// registered here as well, because the embed segues look them up by name.
void registerToolbarStoryboard() {
  registerToolbarButtonNibs();
  registerToolbarSeparatorNib();
  registerStiloraButtonStoryboard();
  registerPredictionsStackStoryboard();
  registerCorrectionsStackStoryboard();
  platform::ui::Storyboard::registerStoryboard(
      StiloraToolbarViewController::storyboardName,
      [](const std::string&) -> std::shared_ptr<platform::ui::ViewController> {
        auto toolbar = std::make_shared<StiloraToolbarViewController>();
        std::weak_ptr<StiloraToolbarViewController> weak = toolbar;
        auto scene = [](const char* name) {
          return [name] {
            return platform::ui::Storyboard::named(name).instantiateInitialViewController();
          };
        };
        // Takes a pointer to the outlet member and not its value, because the outlets are empty
        // until loadView has run. The member is read when the closure is called, and the result is
        // null if the toolbar or the view is gone.
        auto container = [weak](std::weak_ptr<View> StiloraToolbarViewController::*outlet) {
          return [weak, outlet]() -> std::shared_ptr<View> {
            auto self = weak.lock();
            return self ? ((*self).*outlet).lock() : nullptr;
          };
        };
        toolbar->addEmbedSegue(
            {"embedCorrections", scene(CorrectionsStackViewController::storyboardName),
             container(&StiloraToolbarViewController::correctionsContainerView)});
        toolbar->addEmbedSegue(
            {"embedPredictions", scene(PredictionsStackViewController::storyboardName),
             container(&StiloraToolbarViewController::predictionsContainerView)});
        toolbar->addEmbedSegue({"embedMainButton",
                                scene(StiloraButtonViewController::storyboardName),
                                container(&StiloraToolbarViewController::stiloraButtonContainer)});
        return toolbar;
      });
}

}  // namespace stilora
