/*
 * Tests the host app from outside, by showing small keyboard controllers in it and reading what
 * they logged, where their views ended up and what the field holds. A test registers a storyboard
 * under a name, makes a HostApp that looks the name up in its configuration, and shows the
 * keyboard. Since the host places views and delivers callbacks on main-loop turns, the tests run a
 * turn or drain the loop between a change and the check of its effect.
 */
#include "platform/host/HostApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/testing/TemporaryHome.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/render/Renderer.h"
#include "platform/ui/testing/KeyboardLikeTree.h"
#include "platform/ui/testing/UiTest.h"

namespace platform::host {
namespace {

// Paired with the plain input view of InputViewController, it lets a test choose whether clicks
// are enabled.
class ClickingInputView : public InputView {
 public:
  bool enableInputClicksWhenVisible() const override { return true; }
};

// A small stand-in for the keyboard controller: it logs its lifecycle and
// the host's callbacks, and asks for a height of its own.
class StandInKeyboard : public InputViewController {
 public:
  explicit StandInKeyboard(bool clicks) : clicks_(clicks) {}
  void loadView() override {
    if (clicks_)
      setInputView(std::make_shared<ClickingInputView>());
    else
      InputViewController::loadView();
  }
  // The constraint is kept in `height`, so that a test can change its constant later and watch the
  // host follow.
  void viewDidLoad() override {
    log.push_back("load");
    height = view()->heightAnchor().constraintEqualToConstant(260);
    height->setActive(true);
  }
  // Naming the parent in the log shows that the controller is already a child of the host when it
  // is told it will appear.
  void viewWillAppear(bool) override {
    log.push_back("will-appear parent=" + std::string(parent() ? parent()->className() : "none"));
  }
  void viewDidLayoutSubviews() override { log.push_back("layout"); }
  // The height at this point proves that the host sized the view before the callback, not after
  // it.
  void viewDidAppear(bool) override {
    log.push_back("did-appear height=" + std::to_string(int(view()->frame().height())));
  }
  void viewWillDisappear(bool) override { log.push_back("will-disappear"); }
  void viewDidDisappear(bool) override { log.push_back("did-disappear"); }
  // "<nil>" keeps a missing context apart from an empty one, which would log as "text ".
  void textDidChange(TextDocumentProxy* proxy) override {
    log.push_back("text " + proxy->documentContextBeforeInput().value_or("<nil>"));
  }

  std::vector<std::string> log;
  std::shared_ptr<ui::LayoutConstraint> height;

 private:
  bool clicks_;
};

class HostAppTest : public ui::testing::UiTest {
 protected:
  // The factory answers the empty identifier, with which the initial controller is asked for, and
  // gives null for others. Each call makes a new controller, on which the check for a fresh one
  // per presentation relies.
  static void registerKeyboard(const std::string& name = "MainInterface", bool clicks = true) {
    ui::Storyboard::registerStoryboard(name, [clicks](const std::string& identifier) {
      return identifier.empty() ? std::make_shared<StandInKeyboard>(clicks) : nullptr;
    });
  }
  // Null when the controller is of another class, which the callers that matter assert against.
  static std::shared_ptr<StandInKeyboard> standIn(const std::shared_ptr<InputViewController>& c) {
    return std::dynamic_pointer_cast<StandInKeyboard>(c);
  }
};

TEST_F(HostAppTest, ShowsTheKeyboardFromItsStoryboardAtTheBottomOfTheWindow) {
  registerKeyboard();
  HostApp app;
  app.setText("hello");
  auto keyboard = standIn(app.showKeyboard());
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(app.showKeyboard(), keyboard) << "showing again keeps the one shown";
  // The number of layout passes between will-appear and did-appear is left open, so the test pins
  // the first two entries and the last.
  ASSERT_GE(keyboard->log.size(), 3u);
  EXPECT_EQ(keyboard->log[0], "load");
  EXPECT_EQ(keyboard->log[1], "will-appear parent=HostViewController");
  EXPECT_EQ(keyboard->log.back(), "did-appear height=260");
  EXPECT_EQ(keyboard->view()->frame(), (ui::Rect{0, 844 - 260, 390, 260}));
  EXPECT_EQ(keyboard->parent(), app.hostViewController().get());
  EXPECT_EQ(keyboard->textDocumentProxy()->documentContextBeforeInput(), "hello");

  // The keyboard changes its height; the host follows after the turn.
  keyboard->height->setConstant(300);
  // Changing the constant alone does not move the view; the turn observer reads it and sets the
  // top to 844 - 300 = 544.
  turn();
  EXPECT_EQ(keyboard->view()->frame(), (ui::Rect{0, 844 - 300, 390, 300}));

  keyboard->log.clear();
  app.hideKeyboard();
  EXPECT_EQ(keyboard->log, (std::vector<std::string>{"will-disappear", "did-disappear"}));
  EXPECT_EQ(keyboard->parent(), nullptr);
  EXPECT_EQ(app.keyboard(), nullptr);
  EXPECT_FALSE(keyboard->isConnected());
  // The old controller is still held here, so the new one cannot have been given the same address
  // by chance.
  EXPECT_NE(standIn(app.showKeyboard()), keyboard) << "each presentation has a new controller";
}

// The plain controller's view has no height constraint and no content to fit, so the search for a
// height runs through to the last fallback, 216.
TEST_F(HostAppTest, AViewWithoutAHeightOfItsOwnGetsTheDefault) {
  ui::Storyboard::registerStoryboard(
      "Plain", [](const std::string&) { return std::make_shared<InputViewController>(); });
  HostConfig config;
  config.keyboardStoryboard = "Plain";
  HostApp app(config);
  auto keyboard = app.showKeyboard();
  EXPECT_EQ(keyboard->view()->frame().height(), HostApp::kDefaultKeyboardHeight);
  EXPECT_NE(keyboard->inputView(), nullptr);
}

TEST_F(HostAppTest, ChangesReachOnlyTheShownKeyboard) {
  registerKeyboard();
  HostApp app;
  auto keyboard = standIn(app.showKeyboard());
  keyboard->log.clear();
  // The caret stands after the "a", so the context before it is "a". Inserting "x" there gives
  // "axb" with the caret at 2, and the next callback reports "ax".
  app.setText("ab", 1);
  runUntilIdle();
  EXPECT_EQ(keyboard->log, (std::vector<std::string>{"text a"}));
  keyboard->textDocumentProxy()->insertText("x");
  EXPECT_EQ(keyboard->log.size(), 1u) << "never inside the call";
  runUntilIdle();
  EXPECT_EQ(keyboard->log, (std::vector<std::string>{"text a", "text ax"}));
  EXPECT_EQ(app.text(), "axb");
  EXPECT_EQ(app.cursor(), 2u);

  app.hideKeyboard();
  keyboard->log.clear();
  // Two calls follow the hiding: a tap by the user and an insert by the old keyboard's proxy. Just
  // one callback is counted as dropped for both, and the text stays as it was.
  app.tapElsewhere(0);
  keyboard->textDocumentProxy()->insertText("lost");
  runUntilIdle();
  EXPECT_TRUE(keyboard->log.empty());
  EXPECT_EQ(app.text(), "axb") << "a hidden keyboard's proxy drops edits";
  EXPECT_EQ(keyboard->textDocumentProxy()->documentContextAfterInput(), std::nullopt);
  EXPECT_EQ(app.counters().callbacksDropped, 1u);
}

TEST_F(HostAppTest, ParentAnswersTheHostBundleIdentifier) {
  struct Case {
    const char* name;
    ui::Value configured;
  };
  // The value must come back as configured, whatever its type: the number is neither turned into a
  // string nor withheld. In the absent case the known key gives the same monostate as an unknown
  // one.
  const Case cases[] = {
      {"present", std::string("com.example.mail")},
      {"absent", std::monostate{}},
      {"not a string", 42.0},
  };
  registerKeyboard();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    config.hostBundleID = c.configured;
    HostApp app(config);
    auto keyboard = app.showKeyboard();
    auto* parent = dynamic_cast<HostViewController*>(keyboard->parent());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->valueForKey("_hostBundleID"), c.configured);
    // The key without the underscore is a different key, and the parent does not know it.
    EXPECT_EQ(parent->valueForKey("hostBundleID"), ui::Value(std::monostate{}));
  }
}

TEST_F(HostAppTest, InputClicksPlayOnlyForAVisibleViewThatEnablesThem) {
  registerKeyboard("Clicking", true);
  registerKeyboard("Silent", false);
  HostConfig config;
  config.keyboardStoryboard = "Clicking";
  {
    // The first app lives in a block of its own because both use the same device. Were it
    // destroyed after the second one is made, its destructor would clear the second one's click
    // sink.
    HostApp app(config);
    ui::Device::current().playInputClick();  // no keyboard yet
    auto keyboard = app.showKeyboard();
    ui::Device::current().playInputClick();
    keyboard->view()->setHidden(true);
    ui::Device::current().playInputClick();
    // Played once with the view visible; dropped twice, before there was a keyboard and after the
    // view was hidden.
    EXPECT_EQ(app.inputClicks(), (InputClickCounts{1, 2}));
  }
  config.keyboardStoryboard = "Silent";
  HostApp silent(config);
  silent.showKeyboard();
  ui::Device::current().playInputClick();
  // The view is visible this time, but the plain input view does not enable clicks, so the one
  // click is dropped.
  EXPECT_EQ(silent.inputClicks(), (InputClickCounts{0, 1}));
}

TEST_F(HostAppTest, ControllerSurfaceRecordsInputModeCallsAndHostAnswers) {
  registerKeyboard();
  HostConfig config;
  config.inputModes = {{"en-US"}, {"de-DE"}};
  // Both answers are the opposite of what an unconnected controller gives at the end of this test,
  // so they can only have come from the host.
  config.hasFullAccess = true;
  config.needsInputModeSwitchKey = false;
  HostApp app(config);
  auto keyboard = app.showKeyboard();
  EXPECT_TRUE(keyboard->hasFullAccess());
  EXPECT_FALSE(keyboard->needsInputModeSwitchKey());

  // Advancing moves from the first configured mode to the second and is counted, but does not hide
  // the keyboard.
  keyboard->advanceToNextInputMode();
  EXPECT_EQ(keyboard->advanceToNextInputModeCount(), 1);
  EXPECT_EQ(keyboard->textDocumentProxy()->documentInputMode(), (InputMode{"de-DE"}));
  EXPECT_EQ(app.keyboard(), keyboard) << "the keyboard stays shown";

  auto globe = std::make_shared<ui::View>();
  ui::Event event;
  event.timestamp = 12.5;
  keyboard->handleInputModeList(*globe, &event);
  // A call without an event is recorded too, with an empty optional in place of the event.
  keyboard->handleInputModeList(*globe, nullptr);
  ASSERT_EQ(keyboard->inputModeListCalls().size(), 2u);
  // The record holds the view weakly, so `globe` has to stay alive up to this check.
  EXPECT_EQ(keyboard->inputModeListCalls()[0].view.lock(), globe);
  EXPECT_EQ(keyboard->inputModeListCalls()[0].event->timestamp, 12.5);
  EXPECT_FALSE(keyboard->inputModeListCalls()[1].event.has_value());

  // A controller that no host has connected.
  InputViewController alone;
  EXPECT_FALSE(alone.hasFullAccess());
  EXPECT_TRUE(alone.needsInputModeSwitchKey());
  EXPECT_FALSE(alone.textDocumentProxy()->hasText());
  EXPECT_EQ(alone.textDocumentProxy()->keyboardType(), std::nullopt);
}

TEST_F(HostAppTest, SupplementaryLexiconArrivesOnALaterTurn) {
  registerKeyboard();
  files::testing::TemporaryHome home;
  const std::string path = (home.path() / "lexicon.txt").string();
  // Binary mode keeps the "\r\n" of the first line as written, and the expected entries show that
  // both line endings are accepted. The temporary stream is closed at the end of the statement,
  // before the file is read.
  std::ofstream(path, std::ios::binary) << "omw\ton my way\r\nbrb\tbe right back\n";

  struct Case {
    const char* name;
    std::optional<std::vector<LexiconEntry>> entries;
    std::optional<std::string> path;
    Lexicon expected;
  };
  const Case cases[] = {
      {"from a list", std::vector<LexiconEntry>{{"ty", "thank you"}}, std::nullopt,
       Lexicon{{{"ty", "thank you"}}}},
      {"from a file", std::nullopt, path,
       Lexicon{{{"omw", "on my way"}, {"brb", "be right back"}}}},
      {"missing file", std::nullopt, path + ".missing", Lexicon{}},
      {"none configured", std::nullopt, std::nullopt, Lexicon{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostConfig config;
    config.lexiconEntries = c.entries;
    config.lexiconPath = c.path;
    HostApp app(config);
    auto keyboard = app.showKeyboard();
    std::optional<Lexicon> got;
    keyboard->requestSupplementaryLexicon([&](const Lexicon& lexicon) { got = lexicon; });
    // The callback must not run inside the request. It writes to `got` by reference, so the loop
    // is drained before `got` goes out of scope.
    EXPECT_FALSE(got.has_value());
    runUntilIdle();
    EXPECT_EQ(got, c.expected);
  }
}

using HostAppDeathTest = HostAppTest;

TEST_F(HostAppDeathTest, AStoryboardWithoutAnInputViewControllerStopsTheProcess) {
  ui::Storyboard::registerStoryboard(
      "Wrong", [](const std::string&) { return std::make_shared<ui::ViewController>(); });
  HostConfig config;
  config.keyboardStoryboard = "Wrong";
  HostApp app(config);
  // The death assertion runs the call in a child process, so the abort does not end the test run,
  // and it matches the text on the error stream.
  EXPECT_DEATH(app.showKeyboard(), "'Wrong' does not start with an input view controller");
}

// The app keeps its own context: installing another one and letting the
// first go leaves the app with a live device and window.
TEST_F(HostAppTest, OutlivesTheContextItWasMadeInBeingReplaced) {
  auto own = std::make_shared<ui::Context>();
  auto previous = ui::Context::install(own);
  auto app = std::make_unique<HostApp>();
  // Registering after the app is made is early enough, as the storyboard is looked up when the
  // keyboard is shown.
  ui::Storyboard::registerStoryboard("MainInterface", [](const std::string& identifier) {
    return identifier.empty() ? std::make_shared<StandInKeyboard>(true) : nullptr;
  });
  // Holding the view past the app's end lets the test see that it was taken out of the window.
  auto view = app->showKeyboard()->view();
  own.reset();
  ui::Context::install(previous);
  EXPECT_EQ(view->window(), &app->window());
  app.reset();  // unhooks its click sink from the device of its own context
  EXPECT_EQ(view->window(), nullptr);
  EXPECT_EQ(view->safeAreaInsets(), ui::EdgeInsets{});
}

// A keyboard whose root has no height of its own takes the height its
// constraints fit.
class ConstrainedKeyboard : public InputViewController {
 public:
  void viewDidLoad() override {
    auto root = view();
    tree.root->translatesAutoresizingMaskIntoConstraints = false;
    root->addSubview(tree.root);
    // Pinned on all four edges, the root can only be as high as the tree, so the tree's fitting
    // height becomes the keyboard's.
    ui::LayoutConstraint::activate(
        {tree.root->topAnchor().constraint(root->topAnchor()),
         tree.root->bottomAnchor().constraint(root->bottomAnchor()),
         tree.root->leadingAnchor().constraint(root->leadingAnchor()),
         tree.root->trailingAnchor().constraint(root->trailingAnchor())});
  }
  ui::testing::KeyboardLikeTree tree;
};

TEST_F(HostAppTest, AKeyboardWithoutAHeightConstraintTakesItsFittingHeight) {
  ui::Storyboard::registerStoryboard("MainInterface", [](const std::string& identifier) {
    return identifier.empty() ? std::make_shared<ConstrainedKeyboard>() : nullptr;
  });
  HostApp app;
  auto keyboard = std::dynamic_pointer_cast<ConstrainedKeyboard>(app.showKeyboard());
  ASSERT_NE(keyboard, nullptr);
  using T = ui::testing::KeyboardLikeTree;
  const ui::Rect window = app.window().bounds();
  const ui::Rect frame = keyboard->view()->frame();
  EXPECT_NEAR(frame.height(), T::kFittingHeight, 1e-6);
  EXPECT_NEAR(frame.maxY(), window.maxY(), 1e-6);
  // A key deep in the tree has the width computed from the window's, so the width the host set
  // went all the way down through layout.
  EXPECT_NEAR(keyboard->tree.keyViews[3][9]->frame().width(), T::keyWidth(window.width()), 1e-6);
  // A new constant changes the height after the next turn.
  keyboard->tree.toolbarHeight->setConstant(40);
  // The toolbar's new constant lowers the total by 14, and the keys move to 42. Without the turn
  // the host would not have measured again.
  turn();
  EXPECT_NEAR(keyboard->view()->frame().height(), T::kFittingHeight - 14, 1e-6);
  EXPECT_NEAR(keyboard->tree.keys->frame().minY(), 42, 1e-6);
}

TEST_F(HostAppTest, TheWindowShowsWhatWasTyped) {
  registerKeyboard();
  HostApp app;
  auto keyboard = app.showKeyboard();
  // Counts the pixels with little red above the keyboard's top edge. At scale 1 a pixel is a
  // point, so the view's minY can serve as the row limit. The turn comes first, as the field
  // follows the text only then.
  auto ink = [&] {
    turn();
    auto image =
        ui::render::Renderer::render(app.window(), {ui::UserInterfaceStyle::light, 1}).resolve();
    // Dark pixels above the keyboard.
    const double top = keyboard->view()->frame().minY();
    int dark = 0;
    for (uint32_t y = 0; y < static_cast<uint32_t>(top); ++y)
      for (uint32_t x = 0; x < image->pixelWidth(); ++x) dark += image->rgbaAt(x, y)[0] < 0.3;
    return dark;
  };
  const int empty = ink();
  app.setText("Typed by the keyboard");
  const int typed = ink();
  // Compared with the empty field, not with zero, as other dark things such as a caret may count
  // in both pictures.
  EXPECT_GT(typed, empty + 50) << "the text shows";
  EXPECT_EQ(app.fieldView()->text(), "Typed by the keyboard");
  // The text has 21 characters, and the caret stands after the last of them with nothing selected.
  EXPECT_EQ(app.fieldView()->selectedRange, (ui::TextRange{21, 0}));
  app.setSelection({0, 5});
  // Called for the turn it runs; the count is not needed.
  ink();
  EXPECT_EQ(app.fieldView()->selectedRange, (ui::TextRange{0, 5}));
  EXPECT_LE(app.fieldView()->frame().maxY(), keyboard->view()->frame().minY());
}

}  // namespace
}  // namespace platform::host
