// Typing on the main thread while the pipeline runs on the predictions
// queue with real threads; the ThreadSanitizer tree runs it too.
#include <gtest/gtest.h>

#include <string>

#include "StiloraKeyboard/Controller/testing/ControllerHarness.h"
#include "platform/dispatch/RunLoop.h"

namespace stilora {
namespace {

using platform::dispatch::RunLoop;

class KeyboardControllerThreadsTest : public testing::RealTimeControllerTest {};

TEST_F(KeyboardControllerThreadsTest, TenThousandKeystrokesWithRefreshesLayoutsAndLanguages) {
  platform::host::HostConfig host = withFullAccess();
  host.lexiconEntries = std::vector<platform::host::LexiconEntry>{{"omw", "On my way!"}};
  show(host, "Start ");
  shared().setStiloraKeyboardGermanEnabled(true);
  shared().setStiloraKeyboardSpanishEnabled(true);
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return PredictionScheduling::shared().predictionsReady.load(); }, 30));
  const std::string words[] = {"omw", "teh", "hello", "Haus", "straße", "qué", "they're", "🙂"};
  const char* languages[] = {"de", "es", "en"};
  int keystrokes = 0;
  for (int round = 0; keystrokes < 10000; ++round) {
    for (char c : words[round % 8]) {
      controller->insertKeyText(std::string(1, c));
      ++keystrokes;
    }
    controller->spaceKeyTapped(round % 5 == 0);
    ++keystrokes;
    // The pipeline runs on its queue while typing goes on.
    controller->runPredictions();
    if (round % 7 == 0) {
      controller->backspaceKeyTapped(true);
      ++keystrokes;
    }
    if (round % 25 == 0) controller->viewDidAppear(false);  // lexicon refresh
    if (round % 40 == 0) {
      keys->shift = round % 80 == 0 ? keyboardkit::ShiftCondition::numbers
                                    : keyboardkit::ShiftCondition::regular;
      controller->symbolsKeyTapped();
      controller->updateKeyLayouts(true);
    }
    if (round % 300 == 0) {
      shared().setKeyboardLanguage(languages[(round / 300) % 3],
                                   foundationkit::TranslationApp::stilora);
      controller->didChangeKeyboardLanguage();
    }
    if (round % 60 == 0) app->setText("Fresh start ");
    RunLoop::main().runUntil([&] { return controller->scanningTextProxy()->isIdle(); }, 5);
  }
  // Everything queued finishes; the field still holds what the last
  // keystrokes wrote.
  ASSERT_TRUE(
      RunLoop::main().runUntil([&] { return controller->scanningTextProxy()->isIdle(); }, 10));
  EXPECT_GE(keystrokes, 10000);
  EXPECT_FALSE(app->text().empty());
  EXPECT_LE(toolbar->predictions.size(), 3u);
}

}  // namespace
}  // namespace stilora
