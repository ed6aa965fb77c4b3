#pragma once

#include <functional>
#include <string>

// The system log, syslog(3). Everything goes through one replaceable sink so
// that tests can read what would have reached the system.
namespace platform::systemlog {

// `priority` is a syslog priority such as LOG_ERR.
using Sink = std::function<void(int priority, const std::string& message)>;

void write(int priority, const std::string& message);
// At LOG_ERR.
void error(const std::string& message);

// Null puts syslog(3) back.
void setSink(Sink sink);

}  // namespace platform::systemlog
