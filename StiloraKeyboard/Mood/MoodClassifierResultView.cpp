/*
 * Shows a detected mood in two forms: a badge with the mood's icon inside a ring that is filled as
 * far as the confidence, and a list row with an optional icon, the mood's name and the percentage.
 * Both views create their subviews on first use and keep them, while setupView can run repeatedly
 * and only rebuilds the hierarchy and its constraints. For the ring, a new result is drawn at once
 * and again on each layout pass, because its shapes depend on the current bounds. The row has no
 * such drawing step and is filled by configure alone.
 */
#include "StiloraKeyboard/Mood/MoodClassifierResultView.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "SharedAppKit/Extensions/LayerExtensions.h"
#include "StiloraKeyboard/Assets/Assets.h"
#include "StiloraKeyboard/Mood/MoodDetectionClassifier.h"
#include "StiloraKeyboard/Toolbar/PredictionToolbarButton.h"
#include "platform/text/CaseMap.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"

namespace stilora {
namespace {

using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::View;
using Constraints = std::vector<std::shared_ptr<LayoutConstraint>>;

std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& view, LayoutAttribute attribute,
                                      const std::shared_ptr<View>& to, LayoutAttribute toAttribute,
                                      double constant = 0) {
  return LayoutConstraint::make(view, attribute, LayoutRelation::equal, to, toAttribute, 1,
                                constant);
}

// Pins the same attribute on both views.
std::shared_ptr<LayoutConstraint> pin(const std::shared_ptr<View>& view, LayoutAttribute attribute,
                                      const std::shared_ptr<View>& to, double constant = 0) {
  return pin(view, attribute, to, attribute, constant);
}

// A size of its own: with no second view, the constant alone decides.
std::shared_ptr<LayoutConstraint> fixed(const std::shared_ptr<View>& view,
                                        LayoutAttribute attribute, double constant) {
  return LayoutConstraint::make(view, attribute, LayoutRelation::equal, nullptr,
                                LayoutAttribute::notAnAttribute, 1, constant);
}

// The four edges of `view` on those of `to`, `inset` inside.
void pinEdges(Constraints& out, const std::shared_ptr<View>& view, const std::shared_ptr<View>& to,
              double inset = 0) {
  out.push_back(pin(view, LayoutAttribute::top, to, inset));
  out.push_back(pin(view, LayoutAttribute::leading, to, inset));
  // Trailing and bottom take the negative inset because coordinates grow towards them. With an
  // inset of 8 in a view 64 wide, the inner view runs from 8 to 56.
  out.push_back(pin(view, LayoutAttribute::trailing, to, -inset));
  out.push_back(pin(view, LayoutAttribute::bottom, to, -inset));
}

// Centres a square with the given side; unlike pinEdges, its size does not follow the surrounding
// view.
void centre(Constraints& out, const std::shared_ptr<View>& view, const std::shared_ptr<View>& in,
            double side) {
  out.push_back(pin(view, LayoutAttribute::centerX, in));
  out.push_back(pin(view, LayoutAttribute::centerY, in));
  out.push_back(fixed(view, LayoutAttribute::width, side));
  out.push_back(fixed(view, LayoutAttribute::height, side));
}

platform::ui::Color purple() { return ColorAsset::named("StiloraPurple").color(); }

// Fills the slot once and returns a reference to it, so later calls give the same object.
// Autoresizing is switched off because constraints derived from it would compete with the ones set
// here.
template <typename T>
const std::shared_ptr<T>& madeOnFirstUse(std::shared_ptr<T>& slot) {
  if (!slot) {
    slot = std::make_shared<T>();
    slot->translatesAutoresizingMaskIntoConstraints = false;
  }
  return slot;
}

}  // namespace

// A raw value "joy" gives "Mood - Joy"; the image assets have to be named this way.
std::string moodIconName(MoodLabel label) {
  return "Mood - " + platform::text::capitalized(rawValue(label));
}

// Rounds to whole per cent: 0.92 gives "92%" and 0.987 gives "99%". The doubled sign in the format
// prints a single one.
std::string moodPercentage(double confidence) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", confidence * 100);
  return text;
}

// --- The ring -------------------------------------------------------------

std::shared_ptr<MoodClassifierResultView> MoodClassifierResultView::make(
    const platform::ui::Rect& frame) {
  // The setup cannot move into the constructor: it needs a shared pointer to the view itself, and
  // none owns the object until make_shared has returned.
  auto view = std::make_shared<MoodClassifierResultView>(frame);
  view->setupView();
  return view;
}

MoodClassifierResultView::MoodClassifierResultView(const platform::ui::Rect& frame) : View(frame) {}

const std::shared_ptr<View>& MoodClassifierResultView::confidenceBackgroundView() {
  // The alpha is set only on creation. Both rings are stroked in the same purple, and this value
  // turns the rear one into a faint track.
  if (!confidenceBackgroundView_) madeOnFirstUse(confidenceBackgroundView_)->setAlpha(0.2);
  return confidenceBackgroundView_;
}

const std::shared_ptr<View>& MoodClassifierResultView::confidenceView() {
  return madeOnFirstUse(confidenceView_);
}

const std::shared_ptr<View>& MoodClassifierResultView::toneBackgroundView() {
  if (!toneBackgroundView_)
    madeOnFirstUse(toneBackgroundView_)->setBackgroundColor(platform::ui::Color::whiteColor());
  return toneBackgroundView_;
}

const std::shared_ptr<platform::ui::ImageView>& MoodClassifierResultView::toneIconView() {
  if (!toneIconView_)
    madeOnFirstUse(toneIconView_)->contentMode = platform::ui::ContentMode::scaleAspectFill;
  return toneIconView_;
}

// Rebuilds badge and constraints for the new size. The ring's line width is chosen in
// drawConfidence and follows with the next drawing.
void MoodClassifierResultView::setIsLarge(bool isLarge) {
  isLarge_ = isLarge;
  setupView();
}

void MoodClassifierResultView::setDetectionResult(std::optional<MoodDetectionResult> result) {
  detectionResult_ = std::move(result);
  // Only a present result is drawn; an empty one is just stored.
  if (detectionResult_) showResult(*detectionResult_);
}

void MoodClassifierResultView::setupView() {
  translatesAutoresizingMaskIntoConstraints = false;
  setClipsToBounds(false);
  const std::shared_ptr<View> self = sharedView();
  const std::shared_ptr<View> subviews[] = {confidenceBackgroundView(), confidenceView(),
                                            toneBackgroundView(), toneIconView()};
  // Leaving the view drops the constraints between the subviews and this
  // view; their own sizes go with the rest of the previous build's.
  LayoutConstraint::deactivate(constraints_);
  for (const auto& subview : subviews) subview->removeFromSuperview();
  // The order of adding is the stacking order: track, confidence arc, white badge, and the icon on
  // top.
  for (const auto& subview : subviews) addSubview(subview);

  platform::ui::Layer& badge = *toneBackgroundView()->layer();
  badge.setBorderColor(purple().withAlphaComponent(0.15));
  badge.setBorderWidth(isLarge_ ? 1 : 0.5);
  sharedappkit::applySketchShadow(badge, platform::ui::Color::black().withAlphaComponent(0.1), 1, 0,
                                  isLarge_ ? 4 : 2, isLarge_ ? 8 : 4, 0, false);
  Constraints constraints;
  // The large form has fixed sizes, with the 64 icon reaching 12 beyond the 40 badge on each side.
  // In the small form both follow the view: the icon fills it and the badge sits 8 inside.
  if (isLarge_) {
    centre(constraints, toneBackgroundView(), self, 40);
    centre(constraints, toneIconView(), self, 64);
  } else {
    pinEdges(constraints, toneBackgroundView(), self, 8);
    pinEdges(constraints, toneIconView(), self);
  }
  LayoutConstraint::activate(constraints);
  Constraints rings;
  pinEdges(rings, confidenceBackgroundView(), self);
  pinEdges(rings, confidenceView(), self);
  LayoutConstraint::activate(rings);
  // All constraints end up in one list, because the next setupView deactivates exactly what
  // constraints_ holds. One left out would stay active beside its successor.
  constraints.insert(constraints.end(), rings.begin(), rings.end());
  constraints_ = std::move(constraints);
}

// Replaces the shapes of both rings with new ones for the current bounds, size and appearance.
// Confidence is a fraction of the full circle, from 0 to 1.
void MoodClassifierResultView::drawConfidence(double confidence) {
  for (const auto& ring : {confidenceBackgroundView(), confidenceView()}) {
    platform::ui::Layer& layer = *ring->layer();
    // A copy of the list, since removing a layer changes the original during the loop.
    const auto old = layer.sublayers();
    for (const auto& sublayer : old) sublayer->removeFromSuperlayer();
    auto shape = std::make_shared<platform::ui::ShapeLayer>();
    shape->lineWidth = isLarge_ ? 6 : 3;
    // Layers keep a resolved colour: resolved here, with the view's
    // appearance, on every draw (and so on every layout pass).
    shape->strokeColor = purple().resolvedColor(traitCollection());
    shape->fillColor = platform::ui::Color::clear();
    const platform::ui::Rect bounds = ring->bounds();
    // The circle starts at the top and runs once round, from -π/2 to 3π/2, so a stroke end of 0.25
    // stops a quarter of the way. The radius is 1.5 less than half the height, which is half the
    // small line width: at height 40 it is 18.5, and the stroke ends at 20, on the view's edge.
    shape->setPath(platform::ui::Path::arc({bounds.midX(), bounds.midY()},
                                           bounds.size.height * 0.5 - 1.5, -std::numbers::pi / 2,
                                           3 * std::numbers::pi / 2, true));
    // Only the front ring is cut off at the confidence; the track stays a full circle.
    if (ring == confidenceView()) {
      shape->lineCap = platform::ui::LineCap::round;
      shape->setStrokeEnd(confidence);
    }
    layer.addSublayer(shape);
  }
}

void MoodClassifierResultView::layoutSubviews() {
  View::layoutSubviews();
  // Radii can be worked out only now that the base class has laid out the subviews. Half the
  // height makes a square view round.
  const double radius = bounds().size.height / 2;
  confidenceBackgroundView()->layer()->setCornerRadius(radius);
  confidenceView()->layer()->setCornerRadius(radius);
  toneBackgroundView()->layer()->setCornerRadius(toneBackgroundView()->bounds().size.height / 2);
  // A result set before the first layout was drawn with the bounds of that moment; this redraws it
  // with the final ones.
  if (detectionResult_) showResult(*detectionResult_);
}

void MoodClassifierResultView::traitCollectionDidChange(
    const std::optional<platform::ui::TraitCollection>& previous) {
  View::traitCollectionDidChange(previous);
  // The layout pass leads through showResult to drawConfidence, which resolves the stroke colour
  // for the new appearance.
  setNeedsLayout();
}

// Redraws the ring each time but changes the icon only with the label, so a new confidence for the
// same mood still shows.
void MoodClassifierResultView::showResult(const MoodDetectionResult& result) {
  drawConfidence(result.confidence);
  // Set again on every layout pass, an image would ask for the next one.
  if (iconLabel_ == result.label) return;
  iconLabel_ = result.label;
  toneIconView()->setImage(ImageAsset::lookup(moodIconName(result.label)));
}

// --- The row --------------------------------------------------------------

std::shared_ptr<MoodClassifierResultInfoView> MoodClassifierResultInfoView::make(
    const platform::ui::Rect& frame) {
  auto view = std::make_shared<MoodClassifierResultInfoView>(frame);
  view->setupView();
  return view;
}

MoodClassifierResultInfoView::MoodClassifierResultInfoView(const platform::ui::Rect& frame)
    : View(frame) {}

const std::shared_ptr<platform::ui::ImageView>& MoodClassifierResultInfoView::toneIconView() {
  if (!toneIconView_)
    madeOnFirstUse(toneIconView_)->contentMode = platform::ui::ContentMode::scaleAspectFill;
  return toneIconView_;
}

// The font is set here once; the text colour depends on highlighting and comes from configure.
const std::shared_ptr<platform::ui::Label>& MoodClassifierResultInfoView::moodLabel() {
  if (!moodLabel_)
    madeOnFirstUse(moodLabel_)->setFont(roundedSystemFont(15, platform::ui::FontWeight::semibold));
  return moodLabel_;
}

const std::shared_ptr<platform::ui::Label>& MoodClassifierResultInfoView::confidenceLabel() {
  if (!confidenceLabel_) {
    madeOnFirstUse(confidenceLabel_)->setTextColor(purple());
    // The percentage keeps its width; the name takes the rest.
    confidenceLabel_->setContentHuggingPriority(751, platform::ui::LayoutAxis::horizontal);
    confidenceLabel_->setContentCompressionResistancePriority(751,
                                                              platform::ui::LayoutAxis::horizontal);
  }
  return confidenceLabel_;
}

const std::shared_ptr<View>& MoodClassifierResultInfoView::separatorView() {
  if (!separatorView_)
    madeOnFirstUse(separatorView_)
        ->setBackgroundColor(
            ColorAsset::named("StiloraSeparator").color().withAlphaComponent(0.29));
  return separatorView_;
}

// Builds the row for the current showIcon_, which must be set beforehand. Texts, colours and the
// separator's visibility are left to configure.
void MoodClassifierResultInfoView::setupView() {
  translatesAutoresizingMaskIntoConstraints = false;
  const std::shared_ptr<View> self = sharedView();
  // The icon always leaves: a row set up with it and then without it must
  // not keep the old icon over its flush label.
  LayoutConstraint::deactivate(constraints_);
  // The casts give the list one element type, which the braces need in order to hold labels, an
  // image view and a plain view together.
  for (const std::shared_ptr<View>& subview :
       {std::static_pointer_cast<View>(toneIconView()), std::static_pointer_cast<View>(moodLabel()),
        std::static_pointer_cast<View>(confidenceLabel()), separatorView()})
    subview->removeFromSuperview();
  if (showIcon_) addSubview(toneIconView());
  addSubview(moodLabel());
  addSubview(confidenceLabel());
  addSubview(separatorView());

  Constraints lead;
  // With the icon, the name starts at 26: 24 for the icon and a gap of 2. Without it, the name
  // starts at the row's leading edge.
  if (showIcon_) {
    lead.push_back(pin(toneIconView(), LayoutAttribute::leading, self));
    lead.push_back(fixed(toneIconView(), LayoutAttribute::width, 24));
    lead.push_back(pin(toneIconView(), LayoutAttribute::top, self));
    lead.push_back(pin(toneIconView(), LayoutAttribute::bottom, self));
    lead.push_back(
        pin(moodLabel(), LayoutAttribute::leading, toneIconView(), LayoutAttribute::trailing, 2));
  } else {
    lead.push_back(pin(moodLabel(), LayoutAttribute::leading, self));
  }
  lead.push_back(pin(moodLabel(), LayoutAttribute::top, self));
  lead.push_back(pin(moodLabel(), LayoutAttribute::bottom, self));
  LayoutConstraint::activate(lead);
  const Constraints edges = {fixed(separatorView(), LayoutAttribute::height, 0.5),
                             pin(separatorView(), LayoutAttribute::leading, self),
                             pin(separatorView(), LayoutAttribute::trailing, self),
                             pin(separatorView(), LayoutAttribute::bottom, self),
                             pin(confidenceLabel(), LayoutAttribute::trailing, self),
                             pin(confidenceLabel(), LayoutAttribute::top, self),
                             pin(confidenceLabel(), LayoutAttribute::bottom, self)};
  LayoutConstraint::activate(edges);
  // Kept together with the lead constraints so that the next setup can release both groups.
  lead.insert(lead.end(), edges.begin(), edges.end());
  constraints_ = std::move(lead);
}

void MoodClassifierResultInfoView::configure(MoodLabel label, bool showSeparator,
                                             bool isHighlighted, bool showIcon, double confidence) {
  // Stored before setupView, which reads it to decide on the icon and on where the name starts.
  showIcon_ = showIcon;
  setupView();
  if (showIcon) toneIconView()->setImage(ImageAsset::lookup(moodIconName(label)));
  // Hidden rather than removed, so the constraints are the same with and without a separator.
  separatorView()->setHidden(!showSeparator);
  moodLabel()->setText(MoodDetectionClassifier::displayName(label));
  confidenceLabel()->setText(moodPercentage(confidence));
  // Highlighting makes the percentage semibold and the name purple; the percentage is purple in
  // either case.
  confidenceLabel()->setFont(roundedSystemFont(
      15, isHighlighted ? platform::ui::FontWeight::semibold : platform::ui::FontWeight::regular));
  moodLabel()->setTextColor(isHighlighted ? purple()
                                          : ColorAsset::named("stiloraMediumGray").color());
}

}  // namespace stilora
