/*
 * These tests register nib factories in code and check that views load from the right bundle, with
 * the right owner, or stop the process with the nib's name. The factory stamps each view with an
 * origin string, which tells afterwards which registration made it. The last test covers embedding
 * a child controller in a container view.
 */
#include "SharedAppKit/SharedUI/XibLoadable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SharedAppKit/SharedUI/Embed.h"
#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace sharedappkit {
namespace {

using namespace platform::ui;
using platform::files::Bundle;
using XibLoadableTest = platform::ui::testing::UiTest;

class FeatureButtonView : public View, public XibLoadable<FeatureButtonView> {
 public:
  static constexpr const char* xibName = "FeatureButtonView";
  std::string origin;
  std::weak_ptr<View> ownerOutlet;
};

// The outlet is weak: the badge is kept alive by the view it is a subview of, not by the owner.
class OutletOwner : public View {
 public:
  std::weak_ptr<View> badge;
};

// The same nib name is registered once per bundle, nullopt standing for the main one. The origin
// is captured by value because the factory runs later, when a view is loaded.
void registerFeatureButton(const std::string& origin, const std::optional<Bundle>& bundle) {
  Nib::registerNib(
      "FeatureButtonView",
      [origin](NibLoadContext& nib) {
        auto view = nib.make<FeatureButtonView>();
        view->origin = origin;
        auto badge = nib.make<View>();
        view->addSubview(badge);
        // Loads without an owner, or with one of another class, make this cast null, and the
        // outlet is then skipped.
        if (auto owner = std::dynamic_pointer_cast<OutletOwner>(nib.owner())) owner->badge = badge;
        return std::vector<std::shared_ptr<Responder>>{view};
      },
      bundle);
}

TEST_F(XibLoadableTest, LoadsTheFirstTopLevelObjectFromTheBundleAsked) {
  platform::files::testing::TemporaryHome home;
  std::filesystem::create_directories(home.path() / "keys");
  Bundle keys({home.path() / "keys"}, nlohmann::json::object());
  registerFeatureButton("main", std::nullopt);
  registerFeatureButton("keys", keys);

  EXPECT_EQ(FeatureButtonView::loadFromXib()->origin, "main");
  EXPECT_EQ(FeatureButtonView::create()->origin, "main");
  EXPECT_EQ(FeatureButtonView::loadFromXib(keys)->origin, "keys");

  auto owner = std::make_shared<OutletOwner>();
  auto view = FeatureButtonView::loadFromXibAsOwner(owner, keys);
  ASSERT_TRUE(std::dynamic_pointer_cast<FeatureButtonView>(view));
  EXPECT_EQ(std::static_pointer_cast<FeatureButtonView>(view)->origin, "keys");
  EXPECT_EQ(owner->badge.lock(), view->subviews().at(0)) << "the owner's outlet is wired";
  auto fromMain = FeatureButtonView::loadFromXibAsOwner(owner);
  EXPECT_EQ(std::static_pointer_cast<FeatureButtonView>(fromMain)->origin, "main");
  // The second load builds a new badge and the owner's outlet now points to it, replacing the one
  // from the first load.
  EXPECT_EQ(fromMain->subviews().at(0), owner->badge.lock());
}

// Each block runs in a process of its own, so these registrations don't reach other tests. The
// first nib yields a plain View, which fails the cast to the requested class. The second yields
// nothing; loading as owner asks only for a View, so an empty list is what stops it.
TEST(XibLoadableDeathTest, ANibWithoutAnObjectOfTheClassStopsWithItsName) {
  EXPECT_DEATH(
      {
        Nib::registerNib("FeatureButtonView", [](NibLoadContext& nib) {
          return std::vector<std::shared_ptr<Responder>>{nib.make<View>()};
        });
        FeatureButtonView::loadFromXib();
      },
      "Unexpected Logic Error\\. FeatureButtonView not found\\.");
  EXPECT_DEATH(
      {
        Nib::registerNib("FeatureButtonView",
                         [](NibLoadContext&) { return std::vector<std::shared_ptr<Responder>>{}; });
        FeatureButtonView::loadFromXibAsOwner(std::make_shared<View>());
      },
      "Unexpected Logic Error\\. FeatureButtonView not found\\.");
}

// Records the parent callbacks in order and marks those with a null parent, so that attaching and
// detaching can be told apart.
class RecordingChild : public ViewController {
 public:
  std::vector<std::string> calls;
  void willMove(ViewController* parent) override {
    calls.push_back(parent ? "willMove" : "willMove(nil)");
  }
  void didMove(ViewController* parent) override {
    calls.push_back(parent ? "didMove" : "didMove(nil)");
  }
};

TEST_F(XibLoadableTest, EmbedFillsTheContainerAndFollowsItsSize) {
  auto window = std::make_shared<Window>();
  auto parent = std::make_shared<ViewController>();
  window->setRootViewController(parent);
  auto container = std::make_shared<View>(Rect{10, 20, 300, 200});
  parent->view()->addSubview(container);
  auto child = std::make_shared<RecordingChild>();

  embed(*parent, child, container);
  EXPECT_EQ(child->parent(), parent.get());
  EXPECT_EQ(child->view()->superview(), container);
  // The container sits at (10, 20), but the child's frame is in the container's own coordinates
  // and so starts at (0, 0).
  EXPECT_EQ(child->view()->frame(), (Rect{0, 0, 300, 200}));
  EXPECT_EQ(child->view()->autoresizingMask, 18u);
  ASSERT_FALSE(child->calls.empty());
  EXPECT_EQ(child->calls.back(), "didMove");

  // Shrinking the container from 300 by 200 to 250 by 120 checks that the child follows later
  // changes, not just the size at embedding.
  container->setFrame({10, 20, 250, 120});
  container->layoutIfNeeded();
  EXPECT_EQ(child->view()->frame(), (Rect{0, 0, 250, 120}));
}

}  // namespace
}  // namespace sharedappkit
