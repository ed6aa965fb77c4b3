/*
 * These tests drive a video view and a rounded button through the shared UI fixture, whose
 * advance() moves playback time by exact amounts. The video tests build a view, start it and
 * compare the player's time, status and end notices around the item's duration. The button tests
 * set the public properties, run setUpSubviews(), and then read the resulting layers and subviews.
 */
#include "SharedAppKit/SharedUI/VideoAndLargeButton.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using VideoTest = platform::ui::testing::UiTest;
using Status = Player::TimeControlStatus;

// configure() has to run before the duration is set, because a view that was never configured has
// no player to take an item from. The duration is given by hand; an item left without one plays on
// without an end notice.
std::shared_ptr<VideoView> videoOf(double duration, bool loop, bool placeholder) {
  auto view = std::make_shared<VideoView>();
  view->setFrame({0, 0, 320, 180});
  view->configure("file:///intro.mp4", loop,
                  placeholder ? std::make_shared<const Image>(4, 4) : nullptr);
  view->player()->currentItem()->setDuration(duration);
  return view;
}

TEST_F(VideoTest, PlaybackEndsAtTheItemsDurationAndLoopsWhenAsked) {
  int ends = 0;
  auto view = videoOf(3, /*loop=*/true, false);
  // The observer is tied to this one item. Its closure holds a reference to the local counter, so
  // the token is removed before the test returns.
  auto token = platform::dispatch::NotificationCenter::defaultCenter()->addObserver(
      kPlayerItemDidPlayToEndTime, view->player()->currentItem().get(),
      [&ends](const platform::dispatch::Notification&) { ++ends; });
  EXPECT_EQ(view->playerLayer()->videoGravity, "resizeAspectFill");
  EXPECT_EQ(view->playerLayer()->player, view->player());
  view->play();
  // The two advances add up to exactly 3 seconds, so the notice is checked just below the limit
  // and then on it.
  advance(2.999);
  EXPECT_EQ(ends, 0);
  advance(0.001);
  EXPECT_EQ(ends, 1) << "the end notice at exactly the duration";
  EXPECT_EQ(view->player()->timeControlStatus(), Status::playing) << "looped";
  // The rewind to 0 happens at the same instant as the end notice, which is why exactly 3 more
  // seconds produce the second one.
  EXPECT_EQ(view->player()->currentTime(), 0);
  advance(3);
  EXPECT_EQ(ends, 2);
  platform::dispatch::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(VideoTest, WithoutLoopTheEndLeavesThePlayerAtTheEnd) {
  auto view = videoOf(2, false, false);
  view->play();
  // Playing 5 seconds of a 2-second item shows that the time stops at 2 instead of running past
  // the end.
  advance(5);
  EXPECT_EQ(view->player()->timeControlStatus(), Status::paused);
  EXPECT_EQ(view->player()->currentTime(), 2);
}

TEST_F(VideoTest, StopThenPlayStartsOverAndThePlaceholderGoesOnlyWhenPlaybackStarts) {
  auto view = videoOf(10, false, true);
  auto placeholder = view->placeholderImageView();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->superview(), view);
  view->player()->play();  // already playing when the view is asked
  view->play();
  EXPECT_EQ(placeholder->superview(), view) << "kept while already playing";
  // Pausing first makes the next play() a real start, and that start takes the placeholder out of
  // its superview.
  view->pause();
  view->play();
  EXPECT_EQ(placeholder->superview(), nullptr);
  advance(4);
  view->stop();
  EXPECT_EQ(view->player()->currentTime(), 0);
  EXPECT_EQ(view->player()->timeControlStatus(), Status::paused);
  view->play();
  advance(1);
  // The time was 4 before stop(). Resuming from there would give 5, so 1 proves the rewind.
  EXPECT_EQ(view->player()->currentTime(), 1) << "from the start";

  VideoView empty;
  empty.play();  // no player: nothing to do, nothing breaks
  empty.stop();
}

TEST_F(VideoTest, AnItemOfUnknownLengthNeverEnds) {
  auto view = std::make_shared<VideoView>();
  view->configure("file:///loop.mp4", true, nullptr);
  int ends = 0;
  // A null object listens to end notices from whichever item sends them, so a count of zero can't
  // come from a filter that misses.
  auto token = platform::dispatch::NotificationCenter::defaultCenter()->addObserver(
      kPlayerItemDidPlayToEndTime, nullptr,
      [&ends](const platform::dispatch::Notification&) { ++ends; });
  view->play();
  advance(3600);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(view->player()->timeControlStatus(), Status::playing);
  platform::dispatch::NotificationCenter::defaultCenter()->removeObserver(token);
  view->setFrame({0, 0, 200, 100});
  view->layoutIfNeeded();
  EXPECT_EQ(view->playerLayer()->frame(), (Rect{0, 0, 200, 100}));
}

TEST_F(VideoTest, LargeRoundedButtonCornersAndColours) {
  struct Case {
    bool left, right;
    unsigned corners;
  };
  for (const Case& c :
       {Case{true, true, allCorners},
        Case{true, false, RectCorner::topLeft | RectCorner::bottomLeft}, Case{false, false, 0}}) {
    auto button = std::make_shared<LargeRoundedButton>(Rect{0, 0, 120, 80});
    button->roundedLeft = c.left;
    button->roundedRight = c.right;
    button->setUpSubviews();
    button->layoutIfNeeded();
    EXPECT_EQ(button->borderLayer()->path(),
              Path::roundedRect({0, 0, 120, 80}, c.corners, {14, 14}));
  }

  // Selection changes the colours only while the button is enabled. A disabled button has the same
  // colours whether selected or not, and differs from the plain enabled one only by its alpha of
  // 0.5.
  struct ColourCase {
    bool enabled, selected;
    double alpha;
    Color fill, content;
  };
  for (const ColourCase& c : {ColourCase{true, false, 1, Color::whiteColor(), Color::black()},
                              ColourCase{true, true, 1, Color::lightGray(), Color::darkGray()},
                              ColourCase{false, true, 0.5, Color::whiteColor(), Color::black()},
                              ColourCase{false, false, 0.5, Color::whiteColor(), Color::black()}}) {
    auto button = std::make_shared<LargeRoundedButton>(Rect{0, 0, 120, 80});
    button->setUpSubviews();
    button->setEnabled(c.enabled);
    button->setSelected(c.selected);
    button->updateAppearance();
    EXPECT_EQ(button->alpha(), c.alpha);
    EXPECT_EQ(button->borderLayer()->fillColor, c.fill);
    EXPECT_EQ(button->iconView()->tintColor(), c.content);
    EXPECT_EQ(button->textLabel()->textColor(), c.content);
  }

  auto button = std::make_shared<LargeRoundedButton>(Rect{0, 0, 120, 80});
  button->buttonText = "Scan";
  button->setUpSubviews();
  button->buttonText = "Later";
  button->layoutIfNeeded();
  EXPECT_EQ(button->textLabel()->text(), "Scan") << "the caption is set only at set-up";
  // No icon: the caption sits 2 points below the middle.
  EXPECT_GT(button->textLabel()->frame().width(), 0);
  // Half of the 80-point height is 40, and the 2-point offset makes 42; across, half of 120 is 60.
  EXPECT_DOUBLE_EQ(button->textLabel()->center().y, 42);
  EXPECT_DOUBLE_EQ(button->textLabel()->center().x, 60);
  EXPECT_EQ(button->textLabel()->superview(), button);
  EXPECT_EQ(button->textLabel()->font(), Font::systemFont(12, FontWeight::semibold));
}

}  // namespace
}  // namespace sharedappkit
