/*
 * Keeps the current sink in one process-wide, mutex-guarded slot that write() reads and setSink()
 * replaces.
 */
#include "platform/systemlog/SystemLog.h"

#include <syslog.h>

#include <memory>
#include <mutex>

namespace platform::systemlog {
namespace {

void toSyslog(int priority, const std::string& message) {
  // The message is data, never a format.
  ::syslog(priority, "%s", message.c_str());
}

struct Installed {
  std::mutex mutex;
  std::shared_ptr<const Sink> sink = std::make_shared<const Sink>(toSyslog);
};

Installed& installed() {
  static Installed state;
  return state;
}

}  // namespace

void write(int priority, const std::string& message) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(installed().mutex);
    // Only the pointer is copied under the lock. The sink then runs unlocked, so it may itself log
    // or call setSink, and it stays alive even if replaced meanwhile.
    sink = installed().sink;
  }
  (*sink)(priority, message);
}

void error(const std::string& message) { write(LOG_ERR, message); }

void setSink(Sink sink) {
  auto next = std::make_shared<const Sink>(sink ? std::move(sink) : Sink(toSyslog));
  std::lock_guard lock(installed().mutex);
  installed().sink = std::move(next);
}

}  // namespace platform::systemlog
