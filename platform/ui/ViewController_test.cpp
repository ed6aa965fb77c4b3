/*
 * Checks the order of controller hooks by having test classes append each call to a shared vector
 * of strings and comparing whole logs. Most cases put a controller in a window, clear the log
 * after the setup so that one phase is judged at a time, and then step the loop with advance() or
 * runUntilIdle(), since completions arrive there and not inside the call. Other cases cover the
 * nib and storyboard registries, alerts, navigation stacks, opened URLs and per-device defaults.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::ui {
namespace {

using ControllerTest = testing::UiTest;

// Records each hook as "name.hook", so several controllers can share one log and their relative
// order shows. The vector is not owned and must outlive every hook call.
class Logged : public ViewController {
 public:
  Logged(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  // Calls the base version because that creates the view; the other hooks are empty in the base
  // class and need no forwarding.
  void loadView() override {
    note("loadView");
    ViewController::loadView();
  }
  void viewDidLoad() override { note("viewDidLoad"); }
  void viewWillAppear(bool) override { note("viewWillAppear"); }
  void viewDidAppear(bool) override { note("viewDidAppear"); }
  void viewWillDisappear(bool) override { note("viewWillDisappear"); }
  void viewDidDisappear(bool) override { note("viewDidDisappear"); }
  void willMove(ViewController* p) override { note(p ? "willMove(parent)" : "willMove(nil)"); }
  void didMove(ViewController* p) override { note(p ? "didMove(parent)" : "didMove(nil)"); }
  void prepare(const StoryboardSegue& segue, Responder*) override {
    note("prepare(" + segue.identifier + ")");
  }
  void note(const std::string& what) { log_->push_back(name_ + "." + what); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// The container block attaches its view to the parent's view, which works because embeds run after
// loadView has set that view.
TEST_F(ControllerTest, EmbedSeguesPrepareAndLoadTheChildBeforeTheParentsViewDidLoad) {
  std::vector<std::string> log;
  auto parent = std::make_shared<Logged>("parent", &log);
  auto container = std::make_shared<View>(Rect{0, 0, 100, 40});
  parent->addEmbedSegue({"toolbar", [&] { return std::make_shared<Logged>("child", &log); },
                         [&] {
                           parent->viewIfLoaded()->addSubview(container);
                           return container;
                         }});
  EXPECT_FALSE(parent->isViewLoaded());
  parent->loadViewIfNeeded();
  // The child is prepared before it loads, and its didMove closes the embed before the parent's
  // viewDidLoad, which can therefore rely on the child being in place.
  EXPECT_EQ(log, (std::vector<std::string>{"parent.loadView", "parent.prepare(toolbar)",
                                           "child.willMove(parent)", "child.loadView",
                                           "child.viewDidLoad", "child.didMove(parent)",
                                           "parent.viewDidLoad"}));
  ASSERT_EQ(parent->children().size(), 1u);
  EXPECT_EQ(parent->children()[0]->view()->superview(), container);
  // The child's view started out with screen bounds; it now has the 100 by 40 size of the
  // container.
  EXPECT_EQ(parent->children()[0]->view()->frame(), container->bounds());
  log.clear();
  // The view exists and the segue has been used up, so a second request must trigger no hook at
  // all.
  parent->loadViewIfNeeded();
  EXPECT_TRUE(log.empty());
}

TEST_F(ControllerTest, ContainmentAndAppearanceForwarding) {
  std::vector<std::string> log;
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<Logged>("root", &log);
  auto child = std::make_shared<Logged>("child", &log);
  root->addChild(child);
  root->view()->addSubview(child->view());
  // addChild sends only willMove, so a child added by hand needs this call once its view is in the
  // hierarchy.
  child->didMove(root.get());
  EXPECT_EQ(child->parent(), root.get());
  log.clear();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  // Each half runs from parent to child, and both will- calls come before the first did- call.
  EXPECT_EQ(log, (std::vector<std::string>{"root.viewWillAppear", "child.viewWillAppear",
                                           "root.viewDidAppear", "child.viewDidAppear"}));
  log.clear();
  // removeFromParent sends didMove(nil) but not willMove(nil), so the caller announces the move
  // itself. The log below also shows that taking the view out sends no disappear hooks.
  child->willMove(nullptr);
  child->view()->removeFromSuperview();
  child->removeFromParent();
  EXPECT_EQ(log, (std::vector<std::string>{"child.willMove(nil)", "child.didMove(nil)"}));
  EXPECT_TRUE(root->children().empty());
  EXPECT_EQ(child->parent(), nullptr);
  // The responder chain runs view → controller → superview → window → app.
  EXPECT_EQ(root->view()->next(), root.get());
  // The root view sits directly in the window, so the step from controller to superview already
  // lands on the window.
  EXPECT_EQ(root->next(), window.get());
  EXPECT_EQ(window->next(), &Application::shared());
}

TEST_F(ControllerTest, PresentAndDismissCompleteOnTheLoopWithAppearanceCalls) {
  std::vector<std::string> log;
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<Logged>("root", &log);
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto sheet = std::make_shared<Logged>("sheet", &log);
  // A form sheet leaves the presenter visible, which is why no root entries are expected in either
  // log below.
  sheet->modalPresentationStyle = ModalPresentationStyle::formSheet;
  log.clear();
  bool presented = false;
  root->present(sheet, true, [&] { presented = true; });
  // Only the completion waits for the loop; the links between the controllers and the view's place
  // in the window are set up within the call.
  EXPECT_FALSE(presented);
  EXPECT_EQ(root->presentedViewController(), sheet);
  EXPECT_EQ(sheet->presentingViewController(), root.get());
  EXPECT_TRUE(sheet->view()->window());
  // With no animator the presentation lasts the default 0.3.
  advance(0.3);
  EXPECT_TRUE(presented);
  EXPECT_EQ(log, (std::vector<std::string>{"sheet.loadView", "sheet.viewDidLoad",
                                           "sheet.viewWillAppear", "sheet.viewDidAppear"}));
  log.clear();
  bool dismissed = false;
  // The sheet presents nothing itself, so the request is handed to root. Even unanimated, with a
  // duration of 0, it finishes on the loop, so the flag is still false right after the call.
  sheet->dismiss(false, [&] { dismissed = true; });
  EXPECT_FALSE(dismissed);
  runUntilIdle();
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(log, (std::vector<std::string>{"sheet.viewWillDisappear", "sheet.viewDidDisappear"}));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  EXPECT_FALSE(sheet->view()->window());
}

// Logs the four transition callbacks. The log pointer is used without a check, so it must be set
// before a presentation begins. The fixed frame starts at y 500 and ends at 500 + 344 = 844, which
// tells it apart from a view that fills its container from the top.
class Sheet : public PresentationController {
 public:
  using PresentationController::PresentationController;
  std::vector<std::string>* log = nullptr;
  Rect frameOfPresentedViewInContainerView() const override { return {0, 500, 390, 344}; }
  void presentationTransitionWillBegin() override {
    log->push_back("willBegin");
    // The coordinator is reached through the presented controller, where present() stored it just
    // before this callback.
    if (auto c = presentedViewController()->transitionCoordinator())
      c->animateAlongsideTransition(
          [this](TransitionCoordinator&) { log->push_back("alongside"); },
          [this](TransitionCoordinator&) { log->push_back("alongsideDone"); });
  }
  void presentationTransitionDidEnd(bool) override { log->push_back("didEnd"); }
  void dismissalTransitionWillBegin() override { log->push_back("dismissWillBegin"); }
  void dismissalTransitionDidEnd(bool) override { log->push_back("dismissDidEnd"); }
};

// Supplies only the presentation controller and hands it the log before present() can call into
// it.
class SheetDelegate : public ViewControllerTransitioningDelegate {
 public:
  std::vector<std::string>* log = nullptr;
  std::shared_ptr<PresentationController> presentationController(
      const std::shared_ptr<ViewController>& presented,
      const std::shared_ptr<ViewController>& presenting,
      const std::shared_ptr<ViewController>&) override {
    auto pc = std::make_shared<Sheet>(presented, presenting);
    pc->log = log;
    return pc;
  }
};

TEST_F(ControllerTest, CustomPresentationUsesTheDelegatesControllerAndCoordinator) {
  std::vector<std::string> log;
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto presented = std::make_shared<ViewController>();
  // The controller refers to its delegate weakly, so this local variable keeps it alive for the
  // dismissal too.
  auto delegate = std::make_shared<SheetDelegate>();
  delegate->log = &log;
  presented->modalPresentationStyle = ModalPresentationStyle::custom;
  presented->transitioningDelegate = delegate;
  root->present(presented, true);
  // The alongside block has already run by the time present() returns; only its completion is
  // still to come.
  EXPECT_EQ(log, (std::vector<std::string>{"willBegin", "alongside"}));
  EXPECT_EQ(animationLog().back().kind, AnimationKind::alongsideTransition);
  EXPECT_EQ(presented->view()->frame(), (Rect{0, 500, 390, 344}));
  advance(0.3);
  // The presentation controller hears of the end before the coordinator releases its completions,
  // so didEnd precedes alongsideDone.
  EXPECT_EQ(log, (std::vector<std::string>{"willBegin", "alongside", "didEnd", "alongsideDone"}));
  presented->dismiss(true);
  advance(0.3);
  EXPECT_EQ(log.back(), "dismissDidEnd");
}

// Counts its wake-up calls, so a missing or doubled one shows as a number other than 1. The outlet
// is weak, as the view hierarchy owns the view it points to.
class Owner : public View {
 public:
  std::weak_ptr<View> outlet;
  int awakened = 0;
  void awakeFromNib() override { ++awakened; }
};

TEST_F(ControllerTest, NibRegistryWakesOnlyWhatItMakesAndWiresTheOwner) {
  Nib::registerNib("KeyOptionsView", [](NibLoadContext& nib) {
    auto top = nib.make<Owner>();
    auto inner = nib.make<Owner>();
    top->addSubview(inner);
    // The cast gives null for a missing owner or one of another type, and the outlet then stays
    // unset.
    if (auto owner = std::dynamic_pointer_cast<Owner>(nib.owner())) owner->outlet = inner;
    return std::vector<std::shared_ptr<Responder>>{top};
  });
  EXPECT_TRUE(Nib::contains("KeyOptionsView"));
  EXPECT_FALSE(Nib::contains("Missing"));
  auto owner = std::make_shared<Owner>();
  auto objects = Nib::instantiate("KeyOptionsView", owner);
  ASSERT_EQ(objects.size(), 1u);
  auto top = std::dynamic_pointer_cast<Owner>(objects[0]);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->awakened, 1);
  // The builder returned only the top object, so the inner one is reached through the hierarchy.
  auto inner = std::dynamic_pointer_cast<Owner>(top->subviews()[0]);
  EXPECT_EQ(inner->awakened, 1);
  // The owner was made by the test and passed in, so the nib wires it without waking it.
  EXPECT_EQ(owner->awakened, 0);
  EXPECT_EQ(owner->outlet.lock(), inner);
}

// The builder puts the identifier it receives into the title, which shows what each request passed
// on.
TEST_F(ControllerTest, StoryboardRegistryBuildsInitialAndIdentifiedControllers) {
  Storyboard::registerStoryboard("EmojiViewController", [](const std::string& id) {
    auto c = std::make_shared<ViewController>();
    c->title = id.empty() ? "initial" : id;
    return id == "unknown" ? nullptr : c;
  });
  auto board = Storyboard::named("EmojiViewController");
  EXPECT_EQ(board.instantiateInitialViewController()->title, "initial");
  EXPECT_EQ(board.instantiateViewController("search")->title, "search");
}

// EXPECT_DEATH runs the statement in a child process and matches the text against its error
// output, so the process must both stop and print the missing name.
TEST(RegistryDeathTest, UnknownNamesStopTheProcessWithTheName) {
  EXPECT_DEATH(Nib::instantiate("FeatureButtonView"), "FeatureButtonView");
  EXPECT_DEATH(Storyboard::named("MainInterface"), "MainInterface");
}

TEST_F(ControllerTest, AlertActionsRunAfterTheDismissalAndNavigationStacksControllers) {
  auto window = std::make_shared<Window>();
  auto root = std::make_shared<ViewController>();
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto alert = std::make_shared<AlertController>("Title", "Message", AlertController::Style::alert);
  std::vector<std::string> handled;
  alert->addAction(std::make_shared<AlertAction>(
      "OK", AlertAction::Style::defaultStyle, [&](AlertAction& a) { handled.push_back(a.title); }));
  alert->addTextField([](TextField& f) { f.placeholder = "Name"; });
  EXPECT_EQ(alert->textFields()[0]->placeholder, "Name");
  root->present(alert, false);
  runUntilIdle();
  // A title with no matching action reports false and leaves the alert up, so the next tap still
  // works.
  EXPECT_FALSE(alert->tapAction("Missing"));
  EXPECT_TRUE(alert->tapAction("OK"));
  // The handler waits for the dismissal to end, so at this point it has not run although the tap
  // was accepted.
  EXPECT_TRUE(handled.empty());
  advance(0.3);
  EXPECT_EQ(handled, std::vector<std::string>{"OK"});
  EXPECT_EQ(root->presentedViewController(), nullptr);

  std::vector<std::string> log;
  auto first = std::make_shared<Logged>("first", &log);
  auto second = std::make_shared<Logged>("second", &log);
  auto nav = std::make_shared<NavigationController>(first);
  window->setRootViewController(nav);
  EXPECT_EQ(nav->topViewController(), first);
  EXPECT_EQ(first->navigationController(), nav.get());
  nav->pushViewController(second, true);
  EXPECT_EQ(nav->viewControllers().size(), 2u);
  // Only the top controller's view is in the window; pushing takes the previous one out but keeps
  // that controller on the stack.
  EXPECT_TRUE(second->view()->window());
  EXPECT_FALSE(first->view()->window());
  EXPECT_EQ(nav->popViewController(true), second);
  EXPECT_EQ(nav->topViewController(), first);
  // The last controller cannot be popped, so the stack keeps first and the call returns null.
  EXPECT_EQ(nav->popViewController(true), nullptr);
}

TEST_F(ControllerTest, ApplicationHandsOpenedUrlsToTheOpenerOnTheNextTurn) {
  auto& app = Application::shared();
  std::vector<std::string> opened;
  app.setOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  // Optional, so a completion that has not run differs from one that reported false.
  std::optional<bool> result;
  app.openURL("stilora://keyboardFullAccess", [&](bool ok) { result = ok; });
  // The URL is listed at once, while the opener and the completion wait for the next turn.
  EXPECT_EQ(app.openedURLs(), std::vector<std::string>{"stilora://keyboardFullAccess"});
  EXPECT_TRUE(opened.empty());
  runUntilIdle();
  EXPECT_EQ(opened, std::vector<std::string>{"stilora://keyboardFullAccess"});
  EXPECT_EQ(result, true);
}

// Uses plain TEST because each case installs its own device context. The phone mask is 2 + 8 + 16
// = 26, and the pad adds 4 for upside down, giving 30.
TEST(ControllerDefaults, OrientationsFollowTheIdiomAndTheStatusBarIsDefault) {
  struct Case {
    const char* profile;
    uint64_t orientations;
  };
  for (const Case c : {Case{"390x844@3", 26}, Case{"pad-810x1080@2", 30}}) {
    auto context = std::make_shared<Context>(*DeviceProfile::builtin(c.profile));
    auto previous = Context::install(context);
    // A controller on the stack is enough here, since neither call needs a shared pointer to it.
    ViewController controller;
    EXPECT_EQ(controller.supportedInterfaceOrientations(), c.orientations) << c.profile;
    EXPECT_EQ(controller.preferredStatusBarStyle(), StatusBarStyle::defaultStyle);
    // Puts the earlier context back, so neither the next case nor a later test sees this device.
    Context::install(previous);
  }
}

}  // namespace
}  // namespace platform::ui
