#pragma once
// The browser page, built into the program from page.html.
#include <string_view>

namespace stilorakeyboard {

// The page; "SESSION_TOKEN" in it stands for the session's token.
std::string_view webPage();
// What a second browser sees while one holds the simulator.
std::string_view webInUsePage();

}  // namespace stilorakeyboard
