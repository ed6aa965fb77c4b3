/*
 * Lays the two mood result views out in a container of fixed size and reads back frames, layers,
 * fonts, colours and texts. Expectations sit in tables of cases, each run under a trace naming the
 * case or printed with its value. Views that rebuild themselves are checked by counting active
 * constraints before and after, so the comparison needs no fixed number. The icon test also runs
 * the image generator through the shell and compares what it writes byte for byte.
 */
#include "StiloraKeyboard/Mood/MoodClassifierResultView.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "StiloraKeyboard/Assets/Assets.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Path.h"

namespace stilora {
namespace {

using platform::ui::Color;
using platform::ui::LayoutAttribute;
using platform::ui::LayoutConstraint;
using platform::ui::LayoutRelation;
using platform::ui::Rect;
using platform::ui::View;

// The view sized `side` × `side` in a container, laid out.
template <typename V>
std::shared_ptr<View> host(const std::shared_ptr<V>& view, double width, double height) {
  // The four constraints fix the frame completely: origin (10, 10) in the container and the given
  // width and height. The two sizes have no second item, so only their constant counts.
  auto container = std::make_shared<View>(Rect{0, 0, 300, 300});
  container->addSubview(view);
  LayoutConstraint::activate(
      {LayoutConstraint::make(view, LayoutAttribute::width, LayoutRelation::equal, nullptr,
                              LayoutAttribute::notAnAttribute, 1, width),
       LayoutConstraint::make(view, LayoutAttribute::height, LayoutRelation::equal, nullptr,
                              LayoutAttribute::notAnAttribute, 1, height),
       LayoutConstraint::make(view, LayoutAttribute::leading, LayoutRelation::equal, container,
                              LayoutAttribute::leading, 1, 10),
       LayoutConstraint::make(view, LayoutAttribute::top, LayoutRelation::equal, container,
                              LayoutAttribute::top, 1, 10)});
  // Runs the layout pass now, because the tests read frames and corner radii straight after this
  // call. A test that changes a view later has to lay it out again.
  container->layoutIfNeeded();
  return container;
}

// Active constraints installed anywhere in the subtree of `view`.
std::size_t activeConstraints(const View& view) {
  // Adds the active constraints held by this view to those of its whole subtree. Inactive ones are
  // left out, so constraints that a rebuild has switched off do not count as piled up.
  std::size_t count = 0;
  for (const auto& constraint : view.constraints()) count += constraint->isActive() ? 1 : 0;
  for (const auto& subview : view.subviews()) count += activeConstraints(*subview);
  return count;
}

// Returns a reference to a layer the ring owns. drawConfidence replaces the layers, so fetch it
// again after each drawing instead of keeping it. A wrong count is only reported by EXPECT_EQ;
// with no layer at all, at(0) throws, and so does the cast for a layer of another class.
const platform::ui::ShapeLayer& onlyShape(const View& ring) {
  EXPECT_EQ(ring.layer()->sublayers().size(), 1u);
  return dynamic_cast<const platform::ui::ShapeLayer&>(*ring.layer()->sublayers().at(0));
}

Color purple() { return ColorAsset::named("StiloraPurple").color(); }

TEST(MoodClassifierResultViewTest, LargeAndSmallLooks) {
  struct Case {
    bool large;
    double border;
    double shadowY, shadowRadius;
    Rect badge;  // in the 100 × 100 view
    Rect icon;
    double lineWidth;
  };
  // Both badges are centred: 30 + 40 + 30 and 8 + 84 + 8 make 100. The large icon is centred too,
  // 18 + 64 + 18, and reaches 12 points past its badge on each side, while the small icon fills
  // the whole view.
  const Case cases[] = {
      {true, 1, 4, 4, {30, 30, 40, 40}, {18, 18, 64, 64}, 6},
      {false, 0.5, 2, 2, {8, 8, 84, 84}, {0, 0, 100, 100}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.large ? "large" : "small");
    auto view = MoodClassifierResultView::make();
    view->setIsLarge(c.large);
    auto container = host(view, 100, 100);
    const platform::ui::Layer& badge = *view->toneBackgroundView()->layer();
    EXPECT_EQ(badge.borderWidth(), c.border);
    EXPECT_EQ(badge.borderColor()->cgColor(), purple().withAlphaComponent(0.15).cgColor());
    EXPECT_EQ(badge.shadowOffset(), (platform::ui::Size{0, c.shadowY}));
    EXPECT_EQ(badge.shadowRadius(), c.shadowRadius);
    EXPECT_EQ(badge.shadowOpacity(), 1);
    EXPECT_EQ(badge.shadowColor()->cgColor(), Color::black().withAlphaComponent(0.1).cgColor());
    EXPECT_EQ(view->toneBackgroundView()->frame(), c.badge);
    EXPECT_EQ(view->toneIconView()->frame(), c.icon);
    EXPECT_EQ(view->confidenceView()->frame(), (Rect{0, 0, 100, 100}));
    EXPECT_EQ(view->confidenceBackgroundView()->frame(), (Rect{0, 0, 100, 100}));
    // The icon lies on top of the badge, the rings under both.
    ASSERT_EQ(view->subviews().size(), 4u);
    EXPECT_EQ(view->subviews().back(), view->toneIconView());
    EXPECT_EQ(view->subviews().front(), view->confidenceBackgroundView());
    EXPECT_EQ(view->toneIconView()->contentMode, platform::ui::ContentMode::scaleAspectFill);
    // Corner radii after layout: circles.
    EXPECT_EQ(view->confidenceView()->layer()->cornerRadius(), 50);
    EXPECT_EQ(view->confidenceBackgroundView()->layer()->cornerRadius(), 50);
    // Half the badge's height makes it a circle: 20 for the large look and 42 for the small one.
    EXPECT_EQ(badge.cornerRadius(), c.badge.size.height / 2);

    view->drawConfidence(0.25);
    const auto& arc = onlyShape(*view->confidenceView());
    const auto& full = onlyShape(*view->confidenceBackgroundView());
    for (const platform::ui::ShapeLayer* shape : {&arc, &full}) {
      EXPECT_EQ(shape->lineWidth, c.lineWidth);
      EXPECT_EQ(shape->strokeColor->cgColor(), purple().cgColor());
      ASSERT_TRUE(shape->path());
      const auto elements = shape->path()->elements();
      // This has to be an ASSERT: it leaves the test before elements[0] is read from an empty
      // list.
      ASSERT_EQ(elements.size(), 1u);
      const auto& circle = std::get<platform::ui::Path::Arc>(elements[0]);
      EXPECT_EQ(circle.center, (platform::ui::Point{50, 50}));
      EXPECT_EQ(circle.radius, 100 * 0.5 - 1.5);
      EXPECT_EQ(circle.startAngle, -std::numbers::pi / 2);
      EXPECT_EQ(circle.endAngle, 3 * std::numbers::pi / 2);
      EXPECT_TRUE(circle.clockwise);
    }
    EXPECT_EQ(arc.lineCap, platform::ui::LineCap::round);
    EXPECT_EQ(arc.strokeEnd(), 0.25);
    EXPECT_EQ(full.lineCap, platform::ui::LineCap::butt);
    EXPECT_EQ(full.strokeEnd(), 1);
    // The faintness of the full circle comes from its view's alpha, since its stroke colour is the
    // same purple as the arc's.
    EXPECT_EQ(view->confidenceBackgroundView()->alpha(), 0.2);
  }
}

TEST(MoodClassifierResultViewTest, ResultsRedrawInPlaceAndRebuildsDoNotPileUp) {
  auto view = MoodClassifierResultView::make();
  auto container = host(view, 80, 80);
  // No result: the badge, rings without layers, no icon.
  EXPECT_TRUE(view->confidenceView()->layer()->sublayers().empty());
  EXPECT_TRUE(view->confidenceBackgroundView()->layer()->sublayers().empty());
  EXPECT_EQ(view->toneIconView()->image(), nullptr);
  EXPECT_FALSE(view->toneBackgroundView()->isHidden());

  // No layout pass is requested between setting the result and reading the arc, so the setter
  // itself must draw. The arc takes the exact 0.856, not the rounded 86%.
  view->setDetectionResult(MoodDetectionResult{MoodLabel::joy, 0.856});
  EXPECT_EQ(onlyShape(*view->confidenceView()).strokeEnd(), 0.856);
  for (int i = 0; i < 5; ++i) {
    // Every round forces a layout pass, which draws the stored 0.856 again, and then draws 0.5 by
    // hand. The last call wins, so one layer with 0.5 must remain in the ring.
    view->setNeedsLayout();
    view->layoutIfNeeded();
    view->drawConfidence(0.5);
  }
  EXPECT_EQ(onlyShape(*view->confidenceView()).strokeEnd(), 0.5);
  // The call is itself the check: onlyShape expects exactly one layer in the background ring.
  onlyShape(*view->confidenceBackgroundView());

  const std::size_t constraints = activeConstraints(*view);
  // The view starts small, and the last round, i = 9, passes false, so the count is compared in
  // the same look as the one taken before the loop.
  for (int i = 0; i < 10; ++i) view->setIsLarge(i % 2 == 0);
  EXPECT_EQ(activeConstraints(*view), constraints);
}

TEST(MoodClassifierResultViewTest, NamesAndPercentages) {
  struct Case {
    double confidence;
    const char* text;
  };
  // 0.856 is 85.6 percent and must round up to 86, which cutting off the decimals would miss.
  // 0.845 sits at the half and must give 84, where rounding halves up would give 85.
  const Case cases[] = {{0.856, "86%"}, {0.7, "70%"}, {0.845, "84%"}, {0.7349, "73%"},
                        {1.0, "100%"},  {0.0, "0%"},  {0.95, "95%"}};
  for (const Case& c : cases) EXPECT_EQ(moodPercentage(c.confidence), c.text) << c.confidence;
  EXPECT_EQ(moodIconName(MoodLabel::joy), "Mood - Joy");
  EXPECT_EQ(moodIconName(MoodLabel::unknown), "Mood - Unknown");
  EXPECT_EQ(moodIconName(MoodLabel::anticipation), "Mood - Anticipation");
}

TEST(MoodIconsTest, EveryMoodHasItsIconAndTheDrawingRepeats) {
  for (MoodLabel label : allMoodLabels()) {
    SCOPED_TRACE(moodIconName(label));
    const auto icon = ImageAsset::lookup(moodIconName(label));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), (platform::ui::Size{64, 64}));
  }
  auto view = MoodClassifierResultView::make();
  auto container = host(view, 100, 100);
  view->setDetectionResult(MoodDetectionResult{MoodLabel::love, 0.9});
  ASSERT_TRUE(view->toneIconView()->image());
  EXPECT_EQ(view->toneIconView()->image()->name(), "Mood - Love");

  // Two drawings into fresh folders give the same bytes.
  const auto folder =
      std::filesystem::temp_directory_path() / ("mood-icons-" + std::to_string(::getpid()));
  // The process id in the folder name keeps test runs at the same time apart, and each drawing
  // gets a subfolder of its own.
  std::vector<std::string> drawings;
  for (const char* run : {"a", "b"}) {
    const auto out = folder / run;
    // The single quotes keep paths with spaces in one piece for the shell, so none of the paths
    // may contain a single quote.
    const std::string command = std::string("'") + STILORA_GEN_FLAG_IMAGES + "' --pairs '" +
                                STILORA_MOOD_ICONS + "' 64 '" + out.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out / "Mood - Joy@3x.png", std::ios::binary);
    drawings.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(folder);
  // A file that could not be opened reads as an empty string, and two of those would compare
  // equal. This check rules that out.
  EXPECT_FALSE(drawings[0].empty());
  EXPECT_EQ(drawings[0], drawings[1]);
}

TEST(MoodClassifierResultInfoViewTest, RowsAsConfigured) {
  struct Case {
    MoodLabel label;
    bool separator, highlighted, icon;
    double confidence;
    const char* name;
    const char* percent;
    const char* colour;
  };
  // The name shown differs from the one in the icon ("Joyful" beside "Mood - Joy"). Highlighting
  // turns the name purple and the percentage semibold; the percentage is purple and the name
  // semibold in every row.
  const Case cases[] = {
      {MoodLabel::joy, true, true, true, 0.856, "Joyful", "86%", "StiloraPurple"},
      {MoodLabel::anger, false, false, false, 0.7, "Angry", "70%", "stiloraMediumGray"},
      {MoodLabel::neutral, true, false, true, 0.845, "Neutral", "84%", "stiloraMediumGray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = MoodClassifierResultInfoView::make();
    auto container = host(row, 200, 28);
    row->configure(c.label, c.separator, c.highlighted, c.icon, c.confidence);
    // configure ran after host had laid the row out, so the frames below need another pass.
    container->layoutIfNeeded();
    EXPECT_EQ(row->moodLabel()->text(), c.name);
    EXPECT_EQ(row->confidenceLabel()->text(), c.percent);
    EXPECT_EQ(row->moodLabel()->textColor().cgColor(),
              ColorAsset::named(c.colour).color().cgColor());
    EXPECT_EQ(row->confidenceLabel()->textColor().cgColor(), purple().cgColor());
    EXPECT_EQ(row->confidenceLabel()->font().weight, c.highlighted
                                                         ? platform::ui::FontWeight::semibold
                                                         : platform::ui::FontWeight::regular);
    EXPECT_EQ(row->confidenceLabel()->font().pointSize, 15);
    EXPECT_EQ(row->moodLabel()->font().weight, platform::ui::FontWeight::semibold);
    EXPECT_EQ(row->separatorView()->isHidden(), !c.separator);
    // The separator lies inside the row at its lower edge: 27.5 + 0.5 = 28.
    EXPECT_EQ(row->separatorView()->frame(), (Rect{0, 27.5, 200, 0.5}));
    EXPECT_EQ(row->separatorView()->backgroundColor()->cgColor(),
              ColorAsset::named("StiloraSeparator").color().withAlphaComponent(0.29).cgColor());
    EXPECT_EQ(row->confidenceLabel()->frame().maxX(), 200);
    // The icon view can be asked for even when the row does not show it, so being shown is judged
    // by its superview.
    const bool iconShown = row->toneIconView()->superviewRaw() == row.get();
    EXPECT_EQ(iconShown, c.icon);
    if (c.icon) {
      EXPECT_EQ(row->toneIconView()->frame(), (Rect{0, 0, 24, 28}));
      // The icon is 24 wide with a gap of 2, so the name starts at 26. Without an icon the name
      // moves to the row's left edge.
      EXPECT_EQ(row->moodLabel()->frame().minX(), 26);
    } else {
      EXPECT_EQ(row->moodLabel()->frame().minX(), 0);
    }
  }
}

TEST(MoodClassifierResultInfoViewTest, AnIconShownBeforeLeavesWhenTheRowHasNone) {
  auto row = MoodClassifierResultInfoView::make();
  auto container = host(row, 200, 28);
  row->configure(MoodLabel::joy, true, true, true, 0.9);
  ASSERT_EQ(row->toneIconView()->superviewRaw(), row.get());
  const std::size_t withIcon = activeConstraints(*row);
  row->configure(MoodLabel::joy, true, true, false, 0.9);
  container->layoutIfNeeded();
  EXPECT_EQ(row->toneIconView()->superviewRaw(), nullptr);
  for (const auto& subview : row->subviews()) EXPECT_NE(subview, row->toneIconView());
  EXPECT_EQ(row->moodLabel()->frame().minX(), 0);
  EXPECT_LT(activeConstraints(*row), withIcon);
  // The last round, i = 9, configures the row without an icon, so the call after the loop has to
  // put it back. The count must then equal the first one, which shows that neither direction
  // leaves constraints behind.
  for (int i = 0; i < 10; ++i) row->configure(MoodLabel::joy, true, true, i % 2 == 0, 0.9);
  row->configure(MoodLabel::joy, true, true, true, 0.9);
  EXPECT_EQ(activeConstraints(*row), withIcon);
}

}  // namespace
}  // namespace stilora
