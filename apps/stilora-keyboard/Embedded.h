#pragma once
// The files built into the program: the demo script and the default host.
#include <string_view>

namespace stilorakeyboard {

std::string_view embeddedDemoScript();
std::string_view embeddedDefaultHost();

}  // namespace stilorakeyboard
