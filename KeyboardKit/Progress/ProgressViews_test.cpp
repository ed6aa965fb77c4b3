/*
 * Checks that the progress views start with the same animation parameters whichever constructor
 * built them, and that the container does not keep its image view alive.
 */
#include "KeyboardKit/Progress/ProgressViews.h"

#include <gtest/gtest.h>

#include "platform/ui/Image.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;

class ProgressViewsTest : public platform::ui::testing::UiTest {};

TEST_F(ProgressViewsTest, EveryInitialiserSetsTheStatedValues) {
  auto image = std::make_shared<Image>(4, 4);
  auto other = std::make_shared<Image>(8, 8);
  // The order matters: the checks below pick out index 2 for its two images and index 3 for its
  // frame.
  const ProgressImageView views[] = {ProgressImageView(), ProgressImageView(image),
                                     ProgressImageView(image, other),
                                     ProgressImageView(Rect{1, 2, 30, 40})};
  for (const auto& view : views) {
    EXPECT_EQ(view.myAnimationDuration, 0.3);
    EXPECT_EQ(view.scaleFactor, 0.3);
    EXPECT_EQ(view.dampingFactor, 0.4);
    EXPECT_EQ(view.initialVelocity, 0);
  }
  EXPECT_EQ(views[2].image(), image);
  EXPECT_EQ(views[2].highlightedImage, other);
  EXPECT_EQ(views[3].frame(), (Rect{1, 2, 30, 40}));

  for (const ProgressView& view : {ProgressView(), ProgressView(Rect{0, 0, 10, 10})}) {
    EXPECT_EQ(view.animationDuration, 0.3);
    EXPECT_FALSE(view.animating);
    EXPECT_TRUE(view.imageView.expired());
  }
  ProgressView holder;
  {
    // The only strong owner of the image view, so the end of this block destroys it and the
    // holder's pointer must expire.
    auto shown = std::make_shared<ProgressImageView>(image);
    holder.imageView = shown;
    EXPECT_EQ(holder.imageView.lock(), shown);
  }
  EXPECT_TRUE(holder.imageView.expired()) << "the outlet is weak";
}

}  // namespace
}  // namespace keyboardkit
