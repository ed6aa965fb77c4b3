#pragma once

// The widget framework's bundle entry, standing in for the system that runs
// a widget extension: it answers one request from the command line, draws
// widgets to PNG, or runs the host over placed widgets. All output is JSON;
// dates are ISO-8601 in UTC.
//
//   widgets
//   placeholder|snapshot|timeline --kind K --family small|medium [--interval N]
//   render --kind K --family F [--placeholder] [--profile 390x844@3]
//          [--style light|dark] --out F.png [--layout F.json]
//   render-all --out DIR
//   host --config placed.json --out DIR [--min-reload S] [--virtual-time 3h]
//        [--profile P]

#include <memory>

#include "platform/widgets/Widget.h"

namespace platform::widgets {

// Gives the exit status: 0 done, 1 failed, 2 a usage error.
int runWidgetBundle(std::shared_ptr<const WidgetBundle> bundle, int argc, char** argv);

}  // namespace platform::widgets
