#include "KeyboardKit/KeyLayoutController/KeyLayoutViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "KeyboardKit/KeyLayoutController/ControllerScript.h"
#include "KeyboardKit/testing/ScopedDeviceProfile.h"
#include "platform/dispatch/VirtualTime.h"
#include "platform/ui/EventSimulator.h"
#include "platform/ui/testing/UiTest.h"

namespace keyboardkit {
namespace {

using namespace platform::ui;
using Lines = std::vector<std::string>;

std::filesystem::path testdata() {
  const char* root = std::getenv("STILORA_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "KeyboardKit/KeyLayoutController/testdata";
}

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One scripted row: the script, and after "#> " and "#= " the delegate log
// it must give and the condition it must leave.
struct Row {
  std::string script;
  Lines log;
  std::string condition;
};

Row readRow(const std::string& text) {
  Row row{text, {}, {}};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#> ", 0) == 0) row.log.push_back(line.substr(3));
    if (line.rfind("#= ", 0) == 0) row.condition = line.substr(3);
  }
  return row;
}

// Every row on a fresh device, clock and keyboard, so that times count
// from 0 and nothing carries over.
TEST(KeyLayoutViewControllerRowsTest, ScriptedRowsGiveTheirLogAndCondition) {
  ASSERT_TRUE(std::filesystem::is_directory(testdata())) << testdata();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(testdata()))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Row row = readRow(readText(file));
    platform::dispatch::ScopedVirtualTime time;
    testing::ScopedDeviceProfile device(*DeviceProfile::builtin("375x667@2"));
    auto scene = makeKeyboardScene("en");
    ASSERT_TRUE(scene);
    EventSimulator events(scene->window);
    auto ran = scene->run(row.script, events);
    ASSERT_TRUE(ran.isSuccess()) << ran.failureError().message();
    EXPECT_EQ(scene->recorder->lines, row.log);
    EXPECT_EQ(conditionName(scene->controller->shiftCondition()), row.condition);
  }
}

}  // namespace
}  // namespace keyboardkit
