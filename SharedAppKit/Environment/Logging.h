#pragma once

namespace sharedappkit {

// Registers the one file logger of the keyboard: "log.txt" in the logs
// folder, rotated past 512 KiB with 3 old files kept, at level info. No
// console logger. When the file logger cannot be made, says so on standard
// output and registers nothing.
void setupConsoleAndFileLogging();

}  // namespace sharedappkit
