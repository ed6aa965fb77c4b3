#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Window.h"

namespace platform::ui::render {

// The body of a program that draws one window in the light and the dark
// appearance to PNG:
//   <program> [--profile NAME|FILE.json] --out DIR
// The window is made once the profile's context is installed. Prints the
// paths written; gives the exit status.
int runSnapshotProgram(int argc, char** argv, const std::string& program,
                       const std::function<std::shared_ptr<Window>()>& makeWindow,
                       const std::string& lightName, const std::string& darkName);

}  // namespace platform::ui::render
